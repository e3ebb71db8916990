// Components, controls, windowed and windowless controls.
//
// Messages: every window of a windowed control goes through one window procedure, which finds
// the control, builds a TMessage and calls the control's WindowProc (replaceable; by default
// the virtual WndProc). WndProc handles what the framework needs and hands the rest to
// DefaultHandler, the system's procedure of the window class. A windowless (graphic) control
// has no window: its parent paints it after its own Paint and routes mouse messages to it with
// Perform. Notifications that the system sends to a parent (WM_COMMAND, WM_DRAWITEM,
// WM_MEASUREITEM, WM_CTLCOLOR...) come back to the child that caused them as CN_ messages.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/alive.h"
#include "framework/click_rule.h"
#include "framework/events.h"
#include "framework/exceptions.h"
#include "framework/graphics.h"
#include "framework/object.h"
#include "framework/types.h"

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;

  int XPos() const { return static_cast<short>(LOWORD(LParam)); }
  int YPos() const { return static_cast<short>(HIWORD(LParam)); }
  TPoint Pos() const { return TPoint(XPos(), YPos()); }
};

// The framework's own messages.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 0;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 1;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 2;
constexpr UINT CM_FONTCHANGED = CM_BASE + 3;
constexpr UINT CM_COLORCHANGED = CM_BASE + 4;
constexpr UINT CM_MOUSEENTER = CM_BASE + 5;  // to a windowless control the pointer entered
constexpr UINT CM_MOUSELEAVE = CM_BASE + 6;  // ... and left
// Notifications reflected to the child control that caused them.
constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr UINT CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;

using TWndMethod = TEvent<TMessage&>;
using TMouseEvent = TEvent<TObject*, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TEvent<TObject*, TShiftState, int, int>;
using TKeyEvent = TEvent<TObject*, WORD&, TShiftState>;
using TKeyPressEvent = TEvent<TObject*, wchar_t&>;
using TMouseWheelEvent = TEvent<TObject*, TShiftState, int, TPoint, bool&>;

using TControlStyle = uint32_t;
enum : TControlStyle {
  csAcceptsControls = 1u << 0,  // may be a parent; its window clips its children
  csCaptureMouse = 1u << 1,     // takes the mouse capture on a button press
  csClickEvents = 1u << 2,      // gets Click by the click rule
  csOpaque = 1u << 3,           // paints every pixel: nothing is erased under it
  csSetCaption = 1u << 4,
};

// The shift state of mouse key flags (wParam of mouse messages) plus the Alt key.
TShiftState KeysToShiftState(WPARAM keys);
// The shift state of the keyboard now.
TShiftState KeyboardShiftState();

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  // Destroys the components it owns, last created first, and leaves its owner.
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  const std::wstring& Name() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }
  bool Destroying() const { return destroying_; }

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  // Destroys the component once no message handler of it (or of a component it owns or
  // parents) is running any more: the way to destroy a control from its own event handler.
  // A control leaves its parent at once, so it is neither painted nor iterated any more.
  void Release();
  bool Releasing() const { return releasing_; }

  // True while a message handler of this component or of one of its own runs.
  virtual bool Busy() const;

 protected:
  virtual void BeforeRelease() {}
  TAliveList& Alive() { return alive_; }

 private:
  friend class TComponentPin;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::wstring name_;
  intptr_t tag_ = 0;
  bool destroying_ = false;
  bool releasing_ = false;
  int pins_ = 0;
  TAliveList alive_;
};

// Marks a component busy while a frame that dispatches to it is on the stack, and tells that
// frame whether the component still exists.
class TComponentPin {
 public:
  explicit TComponentPin(TComponent* component);
  ~TComponentPin();
  bool Alive() const { return guard_.Alive(); }

 private:
  TComponent* component_;
  TAliveGuard guard_;
};

// Destroys the released components that are no longer busy, when no message is being handled
// (the message loop and the outermost window procedure call it after each message).
void DrainReleasedComponents();

// Marks a message being handled (window and timer procedures): nothing released is destroyed
// until the outermost one ends.
class TDispatchScope {
 public:
  TDispatchScope();
  ~TDispatchScope();
  TDispatchScope(const TDispatchScope&) = delete;
  TDispatchScope& operator=(const TDispatchScope&) = delete;
};

class TWinControl;
class TCustomForm;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  // With AutoSize on, the size is what CanAutoSize proposes.
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return TRect::FromSize(left_, top_, width_, height_); }
  virtual TRect ClientRect() const { return TRect(0, 0, width_, height_); }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int width) { SetWidth(width + width_ - ClientWidth()); }
  void SetClientHeight(int height) { SetHeight(height + height_ - ClientHeight()); }
  // Screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint point) const;
  TPoint ScreenToClient(TPoint point) const;

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and so are all its parents up to a form on the screen.
  virtual bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  std::wstring Caption() const { return GetText(); }
  void SetCaption(const std::wstring& caption) { SetText(caption); }
  std::wstring Text() const { return GetText(); }
  void SetText(const std::wstring& text) { SetTextValue(text); }
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint) { hint_ = hint; }
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool show) { show_hint_ = show; }

  TFont* Font() { return font_.get(); }
  const TFont* Font() const { return font_.get(); }
  void SetFont(const TFont* font) { font_->Assign(font); }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool parent_font);
  // With ParentColor the colour is the parent's.
  TColor Color() const;
  virtual void SetColor(TColor color);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool parent_color);

  TControlStyle ControlStyle() const { return control_style_; }
  void SetControlStyle(TControlStyle style) { control_style_ = style; }
  bool AutoSize() const { return auto_size_; }
  virtual void SetAutoSize(bool auto_size);
  // Proposes a size for AutoSize; answers whether to use it. By default the size stays.
  virtual bool CanAutoSize(int& new_width, int& new_height);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align) { align_ = align; }

  // Puts the control above its siblings (windowless controls stay beneath windowed ones).
  virtual void BringToFront();
  virtual void SendToBack();
  virtual void Invalidate();
  // Invalidates and paints at once.
  virtual void Repaint();
  virtual void Update();

  // Sends a message straight to WindowProc and answers its result.
  LRESULT Perform(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  TWndMethod WindowProc() const { return window_proc_; }
  void SetWindowProc(TWndMethod method);
  virtual void WndProc(TMessage& message);
  virtual void DefaultHandler(TMessage& message);

  bool MouseCapture() const;
  void SetMouseCapture(bool capture);

  // For the control dump: -1 when the control has no checked state, else 0, 1 or 2 (grayed).
  virtual int DumpCheckedState() const { return -1; }
  virtual bool Windowed() const { return false; }

  TNotifyEvent OnClick() const { return on_click_; }
  void SetOnClick(TNotifyEvent handler) { on_click_ = handler; }
  TMouseEvent OnMouseDown() const { return on_mouse_down_; }
  void SetOnMouseDown(TMouseEvent handler) { on_mouse_down_ = handler; }
  TMouseMoveEvent OnMouseMove() const { return on_mouse_move_; }
  void SetOnMouseMove(TMouseMoveEvent handler) { on_mouse_move_ = handler; }
  TMouseEvent OnMouseUp() const { return on_mouse_up_; }
  void SetOnMouseUp(TMouseEvent handler) { on_mouse_up_ = handler; }

 protected:
  virtual void Click();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

  virtual std::wstring GetText() const { return text_; }
  virtual void SetTextValue(const std::wstring& text);
  virtual void TextChanged();
  virtual void FontChanged();
  virtual void ParentFontChanged(const TFont* font);
  virtual void ColorChanged();
  // AutoSize: takes the size CanAutoSize proposes.
  void AdjustSize();
  void BeforeRelease() override;
  // The area the control covers on its parent, repainted (erased unless csOpaque).
  void InvalidateArea(bool erase);

  // Stored state: controls that keep their text elsewhere (an edit's window) use these.
  void StoreVisible(bool visible) { visible_ = visible; }
  const std::wstring& StoredText() const { return text_; }
  void StoreText(const std::wstring& text) { text_ = text; }
  void SetBoundsValues(int left, int top, int width, int height);

 private:
  friend class TWinControl;
  void HandleMouseButton(TMessage& message, TMouseButton button, bool down);
  void FontChangedHandler(TObject*);

  TWinControl* parent_ = nullptr;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::wstring text_;
  std::wstring hint_;
  bool show_hint_ = false;
  std::unique_ptr<TFont> font_;
  bool parent_font_ = true;
  bool adopting_font_ = false;
  TColor color_ = clBtnFace;
  bool parent_color_ = false;
  TControlStyle control_style_ = csCaptureMouse | csClickEvents | csSetCaption;
  bool auto_size_ = false;
  TAlign align_ = alNone;
  TClickRule click_rule_;
  TWndMethod window_proc_;
  TNotifyEvent on_click_;
  TMouseEvent on_mouse_down_;
  TMouseMoveEvent on_mouse_move_;
  TMouseEvent on_mouse_up_;
};

// A windowless control: its parent paints it through Canvas, on the parent's context.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  TCanvas* Canvas() { return canvas_.get(); }
  // Paints on `dc`, whose origin the caller has put at the control's top-left corner.
  void PaintTo(HDC dc);

 protected:
  virtual void Paint() {}

 private:
  std::unique_ptr<TCanvas> canvas_;
};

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

  // Creates the window (and its parent's) when there is none yet.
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
  void RemoveControl(TControl* control);
  void AttachHandle(HWND handle);
  void DetachHandle();
  bool RouteMouseToControl(TMessage& message);
  void PaintHandler(TMessage& message);
  void UpdateBoundsFromWindow();
  TWinControl* ChildWithId(UINT id) const;
  void ReflectNotification(TMessage& message, HWND child);

  HWND handle_ = nullptr;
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
// The form that contains a control (itself for a form), or nullptr.
TCustomForm* GetParentForm(TControl* control);

// Installed by the application: shows the exception in flight (called inside a catch block).
void HandleFrameworkException();

// Installed by the application, which shows hints: called with the control under the pointer
// (nullptr when the pointer left, a button went down or the control is being destroyed).
using THintTargetHook = void (*)(TControl* control, bool destroyed);
void SetHintTargetHook(THintTargetHook hook);
