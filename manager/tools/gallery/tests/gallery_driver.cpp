/*
 * Runs and inspects a gallery process from outside. Start launches the program and pumps messages
 * until a visible window of the form's class appears, and Stop posts WM_CLOSE and falls back to
 * TerminateProcess, so Form is valid only between them. The free functions work on a control dump
 * whose first entry is the form: ScreenPoint turns an entry into a screen point, WindowAt turns
 * that point into the child window under it, and TallyField reads a value back out of a label
 * caption.
 */
#include "tools/gallery/tests/gallery_driver.h"

#include "framework/control_dump.h"
#include "framework/tests/wine/gui_test_support.h"

namespace {

// Looks the window up by class name only, so a hidden window of that class counts as not yet
// shown.
HWND ShownGallery() {
  HWND form = FindWindowW(L"TfrmGallery", nullptr);
  return form != nullptr && IsWindowVisible(form) ? form : nullptr;
}

}  // namespace

bool TGalleryProcess::Start(const std::wstring& program, DWORD timeout_ms) {
  // Stopping first means a second Start never leaves the earlier process and its handles behind.
  Stop();
  // CreateProcessW may write into its command-line buffer, hence a writable copy; the quotes keep
  // a path with spaces as one argument.
  std::wstring command = L"\"" + program + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process_)) {
    // Cleared so that Stop sees no process to end.
    process_ = {};
    return false;
  }
  // The assignment inside the predicate leaves form_ null when the wait times out, which the next
  // line tests.
  PumpUntil([&] { return (form_ = ShownGallery()) != nullptr; }, timeout_ms);
  if (form_ == nullptr) return false;
  // Its first paint reaches the screen.
  PumpFor(500);
  return true;
}

void TGalleryProcess::Stop() {
  if (process_.hProcess == nullptr) return;
  if (form_ != nullptr) PostMessageW(form_, WM_CLOSE, 0, 0);
  // Pumping instead of a plain wait keeps this process's own windows answering while the gallery
  // shuts down.
  PumpUntil([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }, 10000);
  if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, 5000);
  }
  CloseHandle(process_.hProcess);
  if (process_.hThread != nullptr) CloseHandle(process_.hThread);
  process_ = {};
  form_ = nullptr;
}

// Clearing first means a failed or silent dump leaves entries empty.
bool DumpWindow(HWND form, std::vector<TDumpEntry>& entries) {
  std::wstring text;
  entries.clear();
  return form != nullptr && RequestControlDump(form, text) && ParseDump(text, entries) && !entries.empty();
}

const TDumpEntry* FindEntry(const std::vector<TDumpEntry>& entries, const std::wstring& name) {
  for (const TDumpEntry& entry : entries)
    if (entry.Name == name) return &entry;
  return nullptr;
}

TPoint ScreenPoint(const std::vector<TDumpEntry>& entries, const TDumpEntry& control, int x, int y) {
  // The form's line carries the screen position of its client area.
  const TPoint client = entries.front().FormPos;
  return TPoint(client.X + control.FormPos.X + x, client.Y + control.FormPos.Y + y);
}

HWND WindowAt(HWND top, TPoint screen) {
  HWND window = top;
  for (;;) {
    POINT point = {screen.X, screen.Y};
    ScreenToClient(window, &point);
    // Goes one level deeper per pass; the loop ends when the point lies in no child (the window
    // itself comes back) or outside the window (null).
    HWND child = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE);
    if (child == nullptr || child == window) return window;
    window = child;
  }
}

std::wstring TallyField(const std::wstring& caption, const std::wstring& key) {
  // Example: for "GsButton: clicks 2, enters 1" and key "enters", ": enters " is not found, ",
  // enters " is, and no comma follows, so the value runs to the end and reads "1".
  for (const wchar_t* separator : {L": ", L", "}) {
    const std::wstring marker = separator + key + L" ";
    const size_t at = caption.find(marker);
    if (at == std::wstring::npos) continue;
    const size_t start = at + marker.size();
    const size_t end = caption.find(L',', start);
    return caption.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  }
  return L"";
}
