// Controls: the messages they take, and windowless (graphic) controls.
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

#include "framework/click_rule.h"
#include "framework/component.h"
#include "framework/events.h"
#include "framework/exceptions.h"
#include "framework/graphics.h"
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

class TWinControl;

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

// Binds the canvas to the device context with the control's font and a solid brush of its
// colour, runs the paint and unbinds the canvas however the paint ends.
template <typename Paint>
void PaintThroughCanvas(TCanvas* canvas, HDC dc, TControl* control, Paint paint) {
  canvas->SetHandle(dc);
  canvas->SetFont(control->Font());
  canvas->Brush()->SetColor(control->Color());
  canvas->Brush()->SetStyle(bsSolid);
  struct Unbind {
    TCanvas* canvas;
    ~Unbind() { canvas->SetHandle(nullptr); }
  } unbind{canvas};
  paint();
}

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
