/*
 * The base control: bounds, visibility, text, font and colour, painting on the parent's window,
 * and the mouse path from WndProc through HandleMouseButton and the click rule to the OnMouseDown,
 * OnClick and OnMouseUp events. A windowless control has no window, so invalidation, capture and
 * Update go through its TWinControl parent, whose controls_, handle_ and capture_control_ it
 * reaches as a friend. Handlers hold a TAliveGuard so that nothing touches the control after an
 * event destroyed it, and Perform pins it so that a Release during the message is deferred.
 */
#include "framework/control.h"

#include <algorithm>

#include "framework/hooks.h"
#include "framework/win_control.h"

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState shift = 0;
  if (keys & MK_SHIFT) shift |= ssShift;
  if (keys & MK_CONTROL) shift |= ssCtrl;
  if (keys & MK_LBUTTON) shift |= ssLeft;
  if (keys & MK_RBUTTON) shift |= ssRight;
  if (keys & MK_MBUTTON) shift |= ssMiddle;
  // The MK_ flags carry no Alt, so Alt is read from the keyboard; GetKeyState is negative while
  // the key is down.
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

TShiftState KeyboardShiftState() {
  TShiftState shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner), font_(new TFont) {
  // The font's change event drives FontChangedHandler, which tells a font set directly from one
  // copied from the parent.
  font_->SetOnChange(TNotifyEvent::Of<&TControl::FontChangedHandler>(this));
  window_proc_ = TWndMethod::Of<&TControl::WndProc>(this);
}

TControl::~TControl() {
  ReportHintTarget(this, true);
  // Leaving the parent takes the control out of the parent's controls_, so the parent never paints
  // or routes messages to a destroyed control.
  if (parent_ != nullptr) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  MV_ASSERT(parent != this);
  // This method never assigns parent_ itself.
  if (parent_ != nullptr) parent_->RemoveControl(this);
  if (parent != nullptr) parent->InsertControl(this);
}

void TControl::SetBoundsValues(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  // Negative sizes clamp to zero; positions may be negative.
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // CanAutoSize gets the requested size and may overwrite it; its answer decides whether the
  // proposal replaces the request. The base version keeps the request.
  if (auto_size_) {
    int w = width;
    int h = height;
    if (CanAutoSize(w, h)) {
      width = w;
      height = h;
    }
  }
  // An unchanged rectangle repaints nothing.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // The old area is invalidated before the move and the new one after, so both the area uncovered
  // and the area covered repaint.
  InvalidateArea(true);
  SetBoundsValues(left, top, width, height);
  InvalidateArea(true);
}

TPoint TControl::ClientOrigin() const {
  // Without a parent, the bounds are taken as screen coordinates. Each parent adds its client
  // origin: a control at (5,7) in a parent whose client origin is (100,200) has origin (105,207).
  if (parent_ == nullptr) return TPoint(left_, top_);
  TPoint origin = parent_->ClientOrigin();
  return TPoint(origin.X + left_, origin.Y + top_);
}

TPoint TControl::ClientToScreen(TPoint point) const {
  TPoint origin = ClientOrigin();
  return TPoint(point.X + origin.X, point.Y + origin.Y);
}

TPoint TControl::ScreenToClient(TPoint point) const {
  TPoint origin = ClientOrigin();
  return TPoint(point.X - origin.X, point.Y - origin.Y);
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  InvalidateArea(true);
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
}

// Walks up the parent chain; a control without a parent counts as not showing.
bool TControl::Showing() const { return visible_ && parent_ != nullptr && parent_->Showing(); }

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // A disabled control drops a pending press, so enabling it again before the release gives no
  // click.
  if (!enabled) click_rule_.Cancel();
  Invalidate();
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetTextValue(const std::wstring& text) {
  if (text == text_) return;
  text_ = text;
  TextChanged();
}

void TControl::TextChanged() {
  // The size is adjusted first so that the invalidation covers the new bounds.
  AdjustSize();
  Invalidate();
  Perform(CM_TEXTCHANGED);
}

void TControl::FontChangedHandler(TObject*) {
  // Only a change not made by ParentFontChanged turns ParentFont off; adopting_font_ marks the
  // copy from the parent.
  if (!adopting_font_) parent_font_ = false;
  FontChanged();
}

void TControl::FontChanged() {
  AdjustSize();
  Invalidate();
  Perform(CM_FONTCHANGED);
}

void TControl::ParentFontChanged(const TFont* font) {
  if (!parent_font_ || font == nullptr) return;
  adopting_font_ = true;
  font_->Assign(font);
  adopting_font_ = false;
}

void TControl::SetParentFont(bool parent_font) {
  parent_font_ = parent_font;
  // Turning ParentFont on copies the parent's font at once; turning it off keeps the current font.
  if (parent_font && parent_ != nullptr) ParentFontChanged(parent_->Font());
}

TColor TControl::Color() const {
  // ParentColor reads through to the parent on each call, so the parent's new colour shows without
  // copying.
  if (parent_color_ && parent_ != nullptr) return parent_->Color();
  return color_;
}

void TControl::SetColor(TColor color) {
  // Setting any colour, even the current one, turns ParentColor off.
  parent_color_ = false;
  if (color == color_) return;
  color_ = color;
  ColorChanged();
}

void TControl::SetParentColor(bool parent_color) {
  if (parent_color == parent_color_) return;
  parent_color_ = parent_color;
  ColorChanged();
}

void TControl::ColorChanged() {
  Invalidate();
  Perform(CM_COLORCHANGED);
}

void TControl::SetAutoSize(bool auto_size) {
  if (auto_size == auto_size_) return;
  auto_size_ = auto_size;
  AdjustSize();
}

bool TControl::CanAutoSize(int&, int&) { return true; }

void TControl::AdjustSize() {
  // Runs SetBounds again with the current rectangle so that CanAutoSize can propose a new size.
  if (auto_size_) SetBounds(left_, top_, width_, height_);
}

void TControl::BringToFront() {
  if (parent_ == nullptr) return;
  auto& list = parent_->controls_;
  // The end of the parent's list is the top of the order, the front its bottom.
  list.erase(std::find(list.begin(), list.end(), this));
  list.push_back(this);
  Invalidate();
}

void TControl::SendToBack() {
  if (parent_ == nullptr) return;
  auto& list = parent_->controls_;
  list.erase(std::find(list.begin(), list.end(), this));
  list.insert(list.begin(), this);
  InvalidateArea(true);
}

void TControl::InvalidateArea(bool erase) {
  if (parent_ == nullptr || !parent_->HandleAllocated()) return;
  // The rectangle is in the parent's client coordinates, since a windowless control draws on the
  // parent's window.
  RECT r = {left_, top_, left_ + width_, top_ + height_};
  InvalidateRect(parent_->handle_, &r, erase ? TRUE : FALSE);
}

void TControl::Invalidate() {
  // A hidden control has nothing to repaint; an opaque one paints every pixel, so nothing is
  // erased under it.
  if (visible_) InvalidateArea(!(control_style_ & csOpaque));
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::Update() {
  if (parent_ != nullptr) parent_->Update();
}

LRESULT TControl::Perform(UINT msg, WPARAM wparam, LPARAM lparam) {
  TMessage message{msg, wparam, lparam, 0};
  // The pin keeps a Release made by the handler from destroying the control before Perform
  // returns; message is local, so Result stays readable in any case.
  TComponentPin pin(this);
  if (window_proc_.Assigned()) {
    window_proc_(message);
  } else {
    WndProc(message);
  }
  return message.Result;
}

void TControl::SetWindowProc(TWndMethod method) {
  // An unassigned method restores the default, so window_proc_ is never empty after construction.
  window_proc_ = method.Assigned() ? method : TWndMethod::Of<&TControl::WndProc>(this);
}

bool TControl::MouseCapture() const {
  if (Windowed()) {
    const TWinControl* self = static_cast<const TWinControl*>(this);
    return self->handle_ != nullptr && GetCapture() == self->handle_;
  }
  // A windowless control holds the capture through its parent's window: it counts as capturing
  // only while the parent names it as capture_control_ and the parent's window holds the system
  // capture.
  return parent_ != nullptr && parent_->capture_control_ == this && parent_->handle_ != nullptr &&
         GetCapture() == parent_->handle_;
}

void TControl::SetMouseCapture(bool capture) {
  if (Windowed()) {
    TWinControl* self = static_cast<TWinControl*>(this);
    if (capture) {
      SetCapture(self->Handle());
    } else if (self->handle_ != nullptr && GetCapture() == self->handle_) {
      ReleaseCapture();
    }
    return;
  }
  if (parent_ == nullptr) return;
  if (capture) {
    parent_->capture_control_ = this;
    SetCapture(parent_->Handle());
  } else if (parent_->capture_control_ == this) {
    parent_->capture_control_ = nullptr;
    // The system capture is released only while the parent's window holds it, so another window's
    // capture is left alone.
    if (parent_->handle_ != nullptr && GetCapture() == parent_->handle_) ReleaseCapture();
  }
}

void TControl::Click() { on_click_(this); }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  on_mouse_down_(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) { on_mouse_move_(this, shift, x, y); }

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  on_mouse_up_(this, button, shift, x, y);
}

void TControl::HandleMouseButton(TMessage& message, TMouseButton button, bool down) {
  TAliveGuard guard(Alive());
  const TShiftState shift = KeysToShiftState(message.WParam);
  if (down) {
    // Capturing on the press makes the release arrive here even when the pointer has left the
    // control.
    if (control_style_ & csCaptureMouse) SetMouseCapture(true);
    if (control_style_ & csClickEvents) click_rule_.ButtonDown(button);
    MouseDown(button, shift, message.XPos(), message.YPos());
    return;
  }
  // Decide the click before the capture goes: losing the capture cancels a press.
  const bool click = click_rule_.ButtonUp(button, message.Pos(), ClientRect());
  if (control_style_ & csCaptureMouse) SetMouseCapture(false);
  // Releasing the capture can dispatch messages to this control, whose handlers may destroy it.
  if (!guard.Alive()) return;
  // Pressed at (3,3) and released at (50,2) in a client 40 wide, ButtonUp answers false, so only
  // MouseUp runs.
  if (click) {
    Click();
    // OnClick may have destroyed the control.
    if (!guard.Alive()) return;
  }
  MouseUp(button, shift, message.XPos(), message.YPos());
}

void TControl::WndProc(TMessage& message) {
  // DefaultHandler runs only when no handler along the way destroyed the control.
  TAliveGuard guard(Alive());
  switch (message.Msg) {
    case WM_LBUTTONDOWN:
    // A double click counts as a press, so the click rule sees its button go down.
    case WM_LBUTTONDBLCLK:
      HandleMouseButton(message, mbLeft, true);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      HandleMouseButton(message, mbRight, true);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      HandleMouseButton(message, mbMiddle, true);
      break;
    case WM_LBUTTONUP:
      HandleMouseButton(message, mbLeft, false);
      break;
    case WM_RBUTTONUP:
      HandleMouseButton(message, mbRight, false);
      break;
    case WM_MBUTTONUP:
      HandleMouseButton(message, mbMiddle, false);
      break;
    case WM_MOUSEMOVE:
      MouseMove(KeysToShiftState(message.WParam), message.XPos(), message.YPos());
      break;
    case WM_CAPTURECHANGED:
      // Losing the capture drops any pending press; after a release ButtonUp has already cleared
      // it, so nothing is lost.
      click_rule_.Cancel();
      break;
    default:
      break;
  }
  if (guard.Alive()) DefaultHandler(message);
}

void TControl::DefaultHandler(TMessage&) {}

void TControl::BeforeRelease() {
  // Hidden first, so that its area is invalidated while the parent still hosts it; then it leaves
  // the parent and is no longer painted or routed to.
  SetVisible(false);
  SetParent(nullptr);
}

// ---- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), canvas_(new TCanvas) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::PaintTo(HDC dc) {
  // Paint runs with the canvas bound to dc, and the canvas is unbound even if Paint throws.
  PaintThroughCanvas(canvas_.get(), dc, this, [this] { Paint(); });
}
