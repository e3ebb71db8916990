// Windowed controls: a window of the system, its child controls, keys and focus.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/control.h"

struct TCreateParams {
  std::wstring Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  HWND WndParent = nullptr;
  std::wstring WinClassName;
  const wchar_t* SystemClass = nullptr;  // a system class to build on (superclass), or own painting
  UINT ClassStyle = CS_HREDRAW | CS_VREDRAW;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  // Destroys its child controls (owned or not) and its window.
  ~TWinControl() override;

  // Creates the window (and its parent's) when there is none yet. Otherwise a windowed
  // control gets its window once it and all its parents are visible, not before.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded();
  void DestroyHandle();
  // Makes the window again, for styles that cannot change on a live window.
  void RecreateWnd();

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  // Bottom first.
  TControl* Controls(int index) const { return controls_.at(index); }
  bool ContainsControl(const TControl* control) const;
  // The topmost visible windowless child under a point of the client area, or nullptr.
  TControl* ControlAtPos(TPoint point, bool allow_disabled = false) const;

  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  void SetVisible(bool visible) override;
  bool Showing() const override;
  void SetEnabled(bool enabled) override;
  void BringToFront() override;
  void SendToBack() override;
  void Invalidate() override;
  void Update() override;
  void DefaultHandler(TMessage& message) override;
  void WndProc(TMessage& message) override;
  bool Windowed() const override { return true; }

  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool tab_stop) { tab_stop_ = tab_stop; }
  bool Focused() const { return handle_ != nullptr && GetFocus() == handle_; }
  bool CanFocus() const;
  void SetFocus();

  // Scrolls the client area, its child windows with it, and moves the windowless children
  // by the same amount.
  void ScrollBy(int dx, int dy);

  // Paints the windowless children that lie in `update` on `dc` (client coordinates).
  void PaintControls(HDC dc, const TRect& update);

  TKeyEvent OnKeyDown() const { return on_key_down_; }
  void SetOnKeyDown(TKeyEvent handler) { on_key_down_ = handler; }
  TKeyEvent OnKeyUp() const { return on_key_up_; }
  void SetOnKeyUp(TKeyEvent handler) { on_key_up_ = handler; }
  TKeyPressEvent OnKeyPress() const { return on_key_press_; }
  void SetOnKeyPress(TKeyPressEvent handler) { on_key_press_ = handler; }
  TNotifyEvent OnEnter() const { return on_enter_; }
  void SetOnEnter(TNotifyEvent handler) { on_enter_ = handler; }
  TNotifyEvent OnExit() const { return on_exit_; }
  void SetOnExit(TNotifyEvent handler) { on_exit_ = handler; }
  TMouseWheelEvent OnMouseWheel() const { return on_mouse_wheel_; }
  void SetOnMouseWheel(TMouseWheelEvent handler) { on_mouse_wheel_ = handler; }

  bool Busy() const override;

 protected:
  virtual void CreateParams(TCreateParams& params);
  // Builds on a system window class: the system's procedure becomes DefaultHandler.
  void CreateSubClass(TCreateParams& params, const wchar_t* system_class);
  virtual void CreateWnd();
  // Makes the windows of the visible children (and theirs) that have none yet; for a control
  // about to be seen.
  void MakeShownChildWindows();
  // Right after the window exists (children are made next).
  virtual void CreateWindowHandleDone() {}
  // Just before the window goes.
  virtual void DestroyWnd() {}
  // Whether the control paints itself (WM_PAINT to Paint and its windowless children).
  virtual bool OwnPaints() const { return false; }
  virtual void PaintWindow(HDC) {}
  // WM_ERASEBKGND of a control that paints itself: fills with Color.
  virtual void EraseBackground(HDC dc);

  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(wchar_t& key);
  virtual void DoEnter();
  virtual void DoExit();
  virtual bool DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos);

  void TextChanged() override;
  void FontChanged() override;
  void ColorChanged() override;
  TBrush* Brush() { return brush_.get(); }

 private:
  friend class TControl;
  friend LRESULT CALLBACK StdWndProc(HWND, UINT, WPARAM, LPARAM);
  void InsertControl(TControl* control);
  // Puts a child window made after its siblings' into their order, or to the front or back
  // when it was brought or sent there before it had a window.
  void PlaceLateChild(TWinControl* child);
  void PlacePendingChild(TWinControl* child);
  void RemoveControl(TControl* control);
  void AttachHandle(HWND handle);
  void DetachHandle();
  bool RouteMouseToControl(TMessage& message);
  void PaintHandler(TMessage& message);
  void UpdateBoundsFromWindow();
  TWinControl* ChildWithId(UINT id) const;
  void ReflectNotification(TMessage& message, HWND child);

  HWND handle_ = nullptr;
  enum class TPendingOrder : unsigned char { kNone, kFront, kBack };
  TPendingOrder pending_order_ = TPendingOrder::kNone;
  // While MakeShownChildWindows makes this control's children's windows.
  bool making_children_ = false;
  WNDPROC default_proc_ = DefWindowProcW;
  UINT control_id_ = 0;
  std::vector<TControl*> controls_;
  TControl* capture_control_ = nullptr;
  TControl* hover_control_ = nullptr;
  bool tracking_leave_ = false;
  bool tab_stop_ = false;
  std::unique_ptr<TBrush> brush_;
  TKeyEvent on_key_down_;
  TKeyEvent on_key_up_;
  TKeyPressEvent on_key_press_;
  TNotifyEvent on_enter_;
  TNotifyEvent on_exit_;
  TMouseWheelEvent on_mouse_wheel_;
};

// A windowed control that paints itself on Canvas.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas* Canvas() { return canvas_.get(); }

 protected:
  virtual void Paint() {}
  bool OwnPaints() const override { return true; }
  void PaintWindow(HDC dc) override;

 private:
  std::unique_ptr<TCanvas> canvas_;
};

// The control of a window handle, or nullptr for a window of no control.
TWinControl* FindControl(HWND handle);
