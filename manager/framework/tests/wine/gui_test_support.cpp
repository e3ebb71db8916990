#include "framework/tests/wine/gui_test_support.h"

#include <stdio.h>
#include <stdlib.h>

void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  Application->ProcessMessages();
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start >= timeout_ms) return done();
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

int RunHostTool(const std::wstring& command_line, DWORD timeout_ms) {
  // Wine starts Linux programs but gives no process handle to wait on: a shell writes the
  // exit status into a file when the program is done.
  static int serial = 0;
  const std::string folder = GuiWorkFolder();
  if (folder.empty()) return -1;
  const std::string done = folder + "/tool-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
  const std::wstring done_wide(done.begin(), done.end());
  std::wstring command = L"/bin/sh -c \"" + command_line + L" >/dev/null 2>&1; echo $? > " + done_wide +
                         L".tmp && mv " + done_wide + L".tmp " + done_wide + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  // For a Linux program Wine makes no Windows process: hProcess stays null and hThread keeps
  // whatever its stack held (seen: the process's cached registry key of the COM classes,
  // whose closing made every later picture decoder fail with REGDB_E_READREGDB). Only the
  // handles of a real process are ours to close.
  if (process.hProcess != nullptr && GetProcessId(process.hProcess) != 0) {
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  const std::string windows_path = "Z:" + done;
  int code = -1;
  PumpUntil([&] { return GetFileAttributesA(windows_path.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeout_ms);
  if (FILE* in = fopen(windows_path.c_str(), "r")) {
    if (fscanf(in, "%d", &code) != 1) code = -1;
    fclose(in);
    remove(windows_path.c_str());
  }
  return code;
}

bool Xdotool(const std::wstring& arguments) {
  const bool ok = RunHostTool(L"/usr/bin/xdotool " + arguments) == 0;
  // Wine takes the X events in with its next message check.
  PumpFor(150);
  return ok;
}

std::string GuiWorkFolder() {
  const char* folder = getenv("MV_GUI_WORK");
  return folder != nullptr ? folder : "";
}

namespace {

bool Capture(const TRect& screen_rect, std::vector<uint8_t>& rgb) {
  const std::string folder = GuiWorkFolder();
  if (folder.empty()) return false;
  const std::string file = folder + "/sample.rgb";
  remove(("Z:" + file).c_str());
  wchar_t geometry[64];
  swprintf(geometry, 64, L"%dx%d+%d+%d", screen_rect.Width(), screen_rect.Height(), screen_rect.Left,
           screen_rect.Top);
  const std::wstring command = L"/usr/bin/import -silent -window root -crop " + std::wstring(geometry) +
                               L" -depth 8 rgb:" + std::wstring(file.begin(), file.end());
  if (RunHostTool(command) != 0) return false;
  FILE* in = fopen(("Z:" + file).c_str(), "rb");
  if (in == nullptr) return false;
  rgb.assign(static_cast<size_t>(screen_rect.Width()) * screen_rect.Height() * 3, 0);
  const size_t got = fread(rgb.data(), 1, rgb.size(), in);
  fclose(in);
  return got == rgb.size();
}

}  // namespace

bool TScreenShot::Take(const TRect& screen_rect) {
  // What Wine drew reaches the X server with its next surface flush: wait until two
  // captures in a row agree.
  std::vector<uint8_t> previous;
  for (int attempt = 0; attempt < 8; ++attempt) {
    PumpFor(200);
    if (!Capture(screen_rect, rgb_)) return false;
    if (rgb_ == previous) break;
    previous = rgb_;
  }
  rect_ = screen_rect;
  return true;
}

TColor TScreenShot::Pixel(int screen_x, int screen_y) const {
  if (!rect_.Contains(TPoint(screen_x, screen_y))) return clNone;
  const size_t at = (static_cast<size_t>(screen_y - rect_.Top) * rect_.Width() + (screen_x - rect_.Left)) * 3;
  return rgb_[at] | (rgb_[at + 1] << 8) | (rgb_[at + 2] << 16);
}

void ShowAndSettle(TCustomForm* form) {
  form->Show();
  SetForegroundWindow(form->Handle());
  UpdateWindow(form->Handle());
  PumpFor(200);
}

void PostClick(HWND window, TPoint down, TPoint up) {
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.X, down.Y));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(up.X), static_cast<WORD>(up.Y)));
}

TImage* MakePageHostForm(TForm*& form, const wchar_t* name, const wchar_t* caption, int width, int height,
                         TColor colour) {
  form = new TForm(nullptr);
  form->SetName(name);
  form->SetCaption(caption);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, width, height);
  TImage* background = new TImage(form);
  background->SetParent(form);
  background->SetBounds(0, 0, width, height);
  TBitmap* picture = background->Picture()->Bitmap();
  picture->SetPixelFormat(pf32bit);
  picture->SetSize(width, height);
  picture->Canvas()->Brush()->SetColor(colour);
  picture->Canvas()->FillRect(TRect(0, 0, width, height));
  return background;
}
