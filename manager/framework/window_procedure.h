// The one window procedure of every windowed control, and the bookkeeping around it: which
// control a window belongs to, and windows whose destruction waits until their procedure
// returned. Used by the framework's own files only.
#pragma once

#include <windows.h>

class TWinControl;

LRESULT CALLBACK StdWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Ties a window to its control (FindControl answers it) and unties it.
void BindWindow(HWND window, TWinControl* control);
void UnbindWindow(HWND window);

// While it lives, windows created on this thread belong to `control`: their first messages
// arrive before CreateWindowEx returns, so the window procedure binds them to it.
class TCreatingWindow {
 public:
  explicit TCreatingWindow(TWinControl* control);
  ~TCreatingWindow();
  TCreatingWindow(const TCreatingWindow&) = delete;
  TCreatingWindow& operator=(const TCreatingWindow&) = delete;

 private:
  TWinControl* previous_;
};

// Destroys the window now, or hides it and destroys it once no procedure of it (or of a
// child) is running.
void DestroyOrDefer(HWND window);
// Destroys the hidden windows whose procedures have returned since.
void DestroyDoomedWindows();
