#include "framework/window_procedure.h"

#include <vector>

#include "framework/hooks.h"
#include "framework/win_control.h"

namespace {

const wchar_t kControlProperty[] = L"MemvaultFrameworkControl";

// The control whose window is being created: its first messages arrive before CreateWindowEx
// returns, so the window procedure binds the window to it.
TWinControl* g_creating_control = nullptr;

// Windows whose procedure is running now, innermost last.
std::vector<HWND>& ActiveWindows() {
  static std::vector<HWND> windows;
  return windows;
}

// Windows whose control is gone but whose procedure (or a child's) was still running.
std::vector<HWND>& DoomedWindows() {
  static std::vector<HWND> windows;
  return windows;
}

bool WindowInUse(HWND window) {
  for (HWND active : ActiveWindows()) {
    if (active == window || IsChild(window, active)) return true;
  }
  return false;
}

}  // namespace

void BindWindow(HWND window, TWinControl* control) { SetPropW(window, kControlProperty, control); }

void UnbindWindow(HWND window) { RemovePropW(window, kControlProperty); }

TWinControl* FindControl(HWND handle) {
  if (handle == nullptr) return nullptr;
  return static_cast<TWinControl*>(GetPropW(handle, kControlProperty));
}

TCreatingWindow::TCreatingWindow(TWinControl* control) : previous_(g_creating_control) {
  g_creating_control = control;
}

TCreatingWindow::~TCreatingWindow() { g_creating_control = previous_; }

// A window destroyed inside its own procedure would pull the system's state (an edit's, a
// list box's) from under that procedure: such a window is hidden now and destroyed later.
void DestroyOrDefer(HWND window) {
  if (WindowInUse(window)) {
    ShowWindow(window, SW_HIDE);
    DoomedWindows().push_back(window);
  } else {
    DestroyWindow(window);
  }
}

void DestroyDoomedWindows() {
  auto& doomed = DoomedWindows();
  for (size_t i = 0; i < doomed.size();) {
    if (!IsWindow(doomed[i])) {
      doomed.erase(doomed.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (!WindowInUse(doomed[i])) {
      HWND window = doomed[i];
      doomed.erase(doomed.begin() + static_cast<std::ptrdiff_t>(i));
      DestroyWindow(window);
    } else {
      ++i;
    }
  }
}

LRESULT CALLBACK StdWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  TWinControl* control = static_cast<TWinControl*>(GetPropW(hwnd, kControlProperty));
  if (control == nullptr) {
    control = g_creating_control;
    if (control == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
    g_creating_control = nullptr;
    control->AttachHandle(hwnd);
  }
  TMessage message{msg, wparam, lparam, 0};
  ActiveWindows().push_back(hwnd);
  {
    TDispatchScope scope;
    TComponentPin pin(control);
    try {
      if (control->WindowProc().Assigned()) {
        control->WindowProc()(message);
      } else {
        control->WndProc(message);
      }
    } catch (...) {
      HandleFrameworkException();
    }
    if (msg == WM_NCDESTROY && pin.Alive()) control->DetachHandle();
  }
  ActiveWindows().pop_back();
  DrainReleasedComponents();
  return message.Result;
}
