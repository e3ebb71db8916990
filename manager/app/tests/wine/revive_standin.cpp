// A stand-in for Revive.exe in the Wine tests: notes each start in "revive-starts.txt" beside
// itself, then shows a window of the loader's class "TfrmReviveMain" for MV_STANDIN_MS
// milliseconds (none when 0 or unset) and ends.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  std::wstring log(path);
  log.erase(log.find_last_of(L'\\') + 1);
  log += L"revive-starts.txt";
  if (FILE* out = _wfopen(log.c_str(), L"a")) {
    fprintf(out, "started\n");
    fclose(out);
  }

  const char* shown = getenv("MV_STANDIN_MS");
  const UINT ms = shown != nullptr ? static_cast<UINT>(strtoul(shown, nullptr, 10)) : 0;
  if (ms == 0) return 0;

  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = StandInProc;
  window_class.hInstance = instance;
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = L"TfrmReviveMain";
  if (RegisterClassW(&window_class) == 0) return 1;
  HWND window = CreateWindowExW(0, L"TfrmReviveMain", L"Loading RAM disks", WS_POPUP | WS_VISIBLE | WS_BORDER, 10, 10,
                                200, 60, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  SetTimer(window, 1, ms, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
