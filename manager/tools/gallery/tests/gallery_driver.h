// Drives a running gallery.exe from another process: starts and ends it, reads its control
// dump (the framework's WM_COPYDATA dump), finds a control's window and screen position from
// the dump, and reads the event tallies ("<title>: <key> <value>, ...") from their labels.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/control_dump_format.h"
#include "framework/types.h"

class TGalleryProcess {
 public:
  TGalleryProcess() = default;
  TGalleryProcess(const TGalleryProcess&) = delete;
  TGalleryProcess& operator=(const TGalleryProcess&) = delete;
  ~TGalleryProcess() { Stop(); }

  // Starts the program and waits (at most `timeout_ms`) until its form is shown.
  bool Start(const std::wstring& program, DWORD timeout_ms = 30000);
  // Closes the form and waits for the program to end; ends it by force after a time limit.
  void Stop();
  HWND Form() const { return form_; }

 private:
  PROCESS_INFORMATION process_ = {};
  HWND form_ = nullptr;
};

// The dump of a form window (of any program); false when it did not answer.
bool DumpWindow(HWND form, std::vector<TDumpEntry>& entries);
// The first entry of that name, or null.
const TDumpEntry* FindEntry(const std::vector<TDumpEntry>& entries, const std::wstring& name);
// The screen point of (x, y) in a control's client area; entries[0] is the form.
TPoint ScreenPoint(const std::vector<TDumpEntry>& entries, const TDumpEntry& control, int x, int y);
// The deepest visible child window of `top` under a screen point, disabled ones included.
HWND WindowAt(HWND top, TPoint screen);

// The value of a tally field: "clicks" in "GsButton: clicks 2, enters 1" is "2" ("" when absent).
std::wstring TallyField(const std::wstring& caption, const std::wstring& key);
