// Revive.exe: shows its window at once, then brings back the disks recorded by
// memvault.sys and shows their load progress until it reaches 100, and closes. The
// manager waits while a window of class "TfrmReviveMain" exists.
#include <windows.h>

#include <string>

#include "revive/progress_view.h"
#include "revive/revive_loader.h"
#include "revive/win32_driver_seam.h"

namespace {

constexpr const wchar_t* kWindowClass = L"TfrmReviveMain";
constexpr const wchar_t* kWindowTitle = L"Loading RAM disks";
constexpr int kClientWidth = 380;
constexpr int kClientHeight = 96;
constexpr int kMargin = 16;
constexpr int kBarTop = 48;
constexpr int kBarHeight = 20;
constexpr UINT kStartMessage = WM_APP + 1;
constexpr UINT_PTR kPollTimer = 1;
constexpr COLORREF kBarColour = RGB(0x2F, 0x6F, 0xC8);
constexpr COLORREF kTroughColour = RGB(0xDD, 0xE3, 0xEA);

struct App {
  revive::Win32DriverSeam driver;
  revive::Loader loader{driver};
};

App* g_app = nullptr;

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));

  const std::wstring text = revive::ProgressText(g_app->loader.phase(), g_app->loader.percent(),
                                                g_app->loader.shown_disk(), g_app->loader.disk_count());
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT line = {kMargin, kMargin, client.right - kMargin, kBarTop - 4};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, oldFont);

  RECT bar = {kMargin, kBarTop, client.right - kMargin, kBarTop + kBarHeight};
  HBRUSH trough = CreateSolidBrush(kTroughColour);
  HBRUSH filled = CreateSolidBrush(kBarColour);
  if (trough != nullptr) FillRect(dc, &bar, trough);
  RECT done = bar;
  done.right = bar.left + revive::FilledWidth(bar.right - bar.left, g_app->loader.percent());
  if (filled != nullptr && done.right > done.left) FillRect(dc, &done, filled);
  if (trough != nullptr) DeleteObject(trough);
  if (filled != nullptr) DeleteObject(filled);
  EndPaint(window, &paint);
}

// Shows the last state, then closes; the exit code tells how the run ended.
void Close(HWND window) {
  KillTimer(window, kPollTimer);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  DestroyWindow(window);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kStartMessage:
      // The window is on the screen before the driver is asked anything: a service start
      // blocks this thread for a moment.
      if (g_app->loader.Start(GetTickCount64())) {
        InvalidateRect(window, nullptr, FALSE);
        if (SetTimer(window, kPollTimer, revive::kPollIntervalMs, nullptr) == 0) Close(window);
      } else {
        Close(window);
      }
      return 0;
    case WM_TIMER:
      if (wparam != kPollTimer) break;
      if (g_app->loader.Poll(GetTickCount64())) {
        InvalidateRect(window, nullptr, FALSE);
      } else {
        Close(window);
      }
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole client area
    case WM_DESTROY:
      PostQuitMessage(revive::ExitCode(g_app->loader.outcome()));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND CreateMainWindow(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClass;
  if (RegisterClassExW(&windowClass) == 0) return nullptr;

  // A bordered popup without a caption, shown without activation (wWinMain): Wine's X11
  // driver hands captioned and activated windows to the window manager and then waits up
  // to 2 s for it when the window is destroyed, while the manager waits for this window
  // to be gone. The loader takes no input, so it need not take the focus either.
  constexpr DWORD kStyle = WS_POPUP | WS_BORDER;
  RECT frame = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int left = work.left + (work.right - work.left - width) / 2;
  const int top = work.top + (work.bottom - work.top - height) / 2;
  return CreateWindowExW(0, kWindowClass, kWindowTitle, kStyle, left, top, width, height, nullptr, nullptr, instance,
                         nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  App app;
  g_app = &app;
  HWND window = CreateMainWindow(instance);
  if (window == nullptr) return revive::ExitCode(revive::Outcome::kNone);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  PostMessageW(window, kStartMessage, 0, 0);
  MSG message;
  int result = revive::ExitCode(revive::Outcome::kNone);
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      result = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  g_app = nullptr;
  return result;
}
