// The baseline of the start-up benchmark: the least a Win32 program does to put a painted
// window on the screen. One captioned window, filled with one colour in WM_PAINT, that
// stays until it is closed.
#include <windows.h>
#include <wchar.h>

#include "app/startup_trace.h"

namespace {

bool painted = false;

constexpr const wchar_t* kClass = L"MemvaultPlainWindow";
constexpr const wchar_t* kTitle = L"Plain Window";
// The colour the benchmark looks for at the window's centre (nothing else on the
// display has it).
constexpr COLORREF kFill = RGB(0x1E, 0x90, 0x50);

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      HBRUSH brush = CreateSolidBrush(kFill);
      if (brush != nullptr) {
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
      }
      EndPaint(window, &paint);
      if (!painted) {
        painted = true;
        app::TraceStartup("main window painted");
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int show) {
  if (command_line != nullptr && wcsstr(command_line, L"/hold-desktop") != nullptr) {
    // Keeps Wine's desktop process up for the bench's length, as Windows' desktop always is:
    // otherwise each measured launch waits for it to start (1 to 3 s on a busy machine).
    GetDesktopWindow();
    Sleep(INFINITE);
    return 0;
  }
  // The same trace as Memvault.exe's (MEMVAULT_STARTUP_TRACE), so the bench lines the phases up.
  app::TraceStartup("entry point");
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClass;
  if (RegisterClassExW(&windowClass) == 0) return 1;
  HWND window = CreateWindowExW(0, kClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  app::TraceStartup("main window to show");
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
