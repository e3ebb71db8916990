// The control dump of a running form (format in control_dump_format.h), for tests. A program
// asks with WM_COPYDATA (dwData kControlDumpRequest, wParam its own window); the form answers
// by sending WM_COPYDATA (dwData kControlDumpReply, the UTF-16 text) to that window before the
// request returns. Forms answer once the program called AnswerControlDumps (the manager, the
// demos and the test programs that dump their own forms do): the request only reads.
#pragma once

#include <windows.h>

#include <string>

#include "framework/controls.h"

constexpr ULONG_PTR kControlDumpRequest = 0x4D564344;  // "MVCD"
constexpr ULONG_PTR kControlDumpReply = 0x4D564352;    // "MVCR"

class TCustomForm;

std::wstring DumpControls(TCustomForm* form);
// Answers a dump request; false when the message is not one.
bool AnswerControlDump(TCustomForm* form, const TMessage& message);
// Makes every form of this program answer dump requests (installs the form message hook).
void AnswerControlDumps();
// Asks the form window `form` (of this or another program) for its dump.
bool RequestControlDump(HWND form, std::wstring& text, DWORD timeout_ms = 5000);
