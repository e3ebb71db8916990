// Helpers of the framework's window tests: message pumping with time limits, the X tools of
// the harness (scripts/wine-gui.sh exports MV_GUI_WORK, a Unix folder to write into), real
// input through xdotool and screen pixels through ImageMagick.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/vcl.h"

// Handles messages for `ms` milliseconds.
void PumpFor(DWORD ms);
// Handles messages until `done` answers true or `timeout_ms` passed; answers `done`.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 5000);

// Runs a Linux program (full path and arguments) and waits for it at most `timeout_ms`,
// handling messages meanwhile; answers its exit status, or -1 when it did not run or end.
int RunHostTool(const std::wstring& command_line, DWORD timeout_ms = 20000);
// xdotool with these arguments.
bool Xdotool(const std::wstring& arguments);

// The screen's pixels in a rectangle, read back from the X server.
class TScreenShot {
 public:
  bool Take(const TRect& screen_rect);
  // Red in the low byte, as TColor.
  TColor Pixel(int screen_x, int screen_y) const;

 private:
  TRect rect_;
  std::vector<uint8_t> rgb_;
};

// The harness's folder, Unix form ("" when not run by the harness).
std::string GuiWorkFolder();

// A window the tests can see: shows `form` and waits until it has been painted.
void ShowAndSettle(TCustomForm* form);

// A borderless test form at the screen's corner that hosts a page: `width` x `height`, with a
// background image of one colour as the page's input background; answers that image.
TImage* MakePageHostForm(TForm*& form, const wchar_t* name, const wchar_t* caption, int width, int height,
                         TColor colour);

// Posts a press and a release of the left button at client points of `window`.
void PostClick(HWND window, TPoint down, TPoint up);
