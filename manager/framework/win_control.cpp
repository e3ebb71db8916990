/*
 * Gives a control a system window made on demand, a list of children, and the painting and mouse
 * routing for its windowless children. HandleNeeded makes the parent's window first; CreateWnd
 * makes this one and, when the control and all its parents are visible, MakeShownChildWindows
 * makes the visible windowed children's windows, recursively. A front or back asked for before a
 * window exists is kept in pending_order_ and applied by PlaceLateChild or at the end of the
 * outermost batch. WndProc hands mouse messages to RouteMouseToControl, which tracks hover and
 * capture in fields that DetachHandle clears, and WM_PAINT paints the window and then its
 * windowless children through PaintControls.
 */
#include "framework/win_control.h"

#include <algorithm>

#include "framework/control_order.h"
#include "framework/hooks.h"
#include "framework/window_classes.h"
#include "framework/window_procedure.h"

namespace {

// Each windowed control takes the next id at construction; CreateWnd passes it as a child window's
// menu handle, and ChildWithId finds the child by it again for WM_DRAWITEM and WM_MEASUREITEM.
UINT g_next_control_id = 100;

// The wheel lies inside the mouse message range but carries screen coordinates, and WndProc
// handles it on its own, so it is never routed to a child control.
bool IsMouseMessage(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL; }

// Whether the control and every parent up to its form are visible. Windowed children make
// their windows only then (or when asked for their handle): a form that is built before it
// shows, and a page that may never be opened, cost nothing in windows until they appear.
bool ShownWithParents(const TControl* control) {
  for (const TControl* c = control; c != nullptr; c = c->Parent()) {
    if (!c->Visible()) return false;
  }
  return true;
}

}  // namespace

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(new TBrush) {
  control_id_ = g_next_control_id++;
}

// The loop ends only if each DestroyComponent takes the child out of controls_; the window goes
// after all the children.
TWinControl::~TWinControl() {
  while (!controls_.empty()) DestroyComponent(controls_.back());
  DestroyHandle();
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

void TWinControl::HandleNeeded() {
  if (handle_ != nullptr) return;
  if (parent_ != nullptr) {
    // The parent's window must exist first, because CreateParams reads the parent's handle_ for
    // WndParent.
    parent_->HandleNeeded();
    // The parent's new window made ours with it when we are visible.
    if (handle_ != nullptr) return;
  }
  // Reached when no batch from the parent made this window: it is made now and then moved to the
  // z-order place PlaceLateChild picks.
  CreateWnd();
  if (parent_ != nullptr) parent_->PlaceLateChild(this);
}

void TWinControl::PlacePendingChild(TWinControl* child) {
  // Anything other than kFront goes to the bottom; the pending order is cleared before
  // SetWindowPos so it is applied once.
  const HWND where = child->pending_order_ == TPendingOrder::kFront ? HWND_TOP : HWND_BOTTOM;
  child->pending_order_ = TPendingOrder::kNone;
  SetWindowPos(child->handle_, where, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::PlaceLateChild(TWinControl* child) {
  // Brought to the front or sent to the back before it had a window: it goes there now, or,
  // among siblings made together, once they all have theirs.
  if (child->pending_order_ != TPendingOrder::kNone) {
    // Inside a batch a sibling made later would be put beneath this window, undoing a
    // send-to-back, so the order waits for the end of the outermost MakeShownChildWindows.
    if (!making_children_) PlacePendingChild(child);
    return;
  }
  // Else where the window would lie had it been made with its siblings: the system puts each
  // new child window beneath the ones made before it, in the order of the list. A child with
  // no later sibling's window already lies there.
  HWND above = HWND_TOP;
  bool seen = false;
  bool later_window = false;
  for (TControl* control : controls_) {
    if (control == child) {
      seen = true;
      continue;
    }
    if (!control->Windowed() || static_cast<TWinControl*>(control)->handle_ == nullptr) continue;
    if (seen) {
      later_window = true;
      break;
    }
    above = static_cast<TWinControl*>(control)->handle_;
  }
  if (!later_window) return;
  SetWindowPos(child->handle_, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::CreateParams(TCreateParams& params) {
  // StoredText holds the text set while no window existed, and DestroyHandle saves the window's
  // text there, so a recreated window keeps its caption.
  params.Caption = StoredText();
  // WS_CLIPSIBLINGS keeps overlapping sibling windows from painting over each other;
  // WS_CLIPCHILDREN is only for controls that accept children.
  params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (ControlStyle() & csAcceptsControls) params.Style |= WS_CLIPCHILDREN;
  if (Visible()) params.Style |= WS_VISIBLE;
  if (!Enabled()) params.Style |= WS_DISABLED;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  // Reads the parent's handle_ field rather than Handle(), so no window is made here; a parent
  // with no window gives a null parent handle.
  params.WndParent = parent_ != nullptr ? parent_->handle_ : nullptr;
  params.WinClassName = ClassName();
}

void TWinControl::CreateSubClass(TCreateParams& params, const wchar_t* system_class) {
  params.SystemClass = system_class;
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // The returned procedure is the one DefaultHandler forwards to and the one DestroyHandle puts
  // back before the window is destroyed.
  default_proc_ = RegisterControlClass(params);

  const bool child = (params.Style & WS_CHILD) != 0;
  HWND handle = nullptr;
  {
    TCreatingWindow creating(this);
    handle = CreateWindowExW(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(), params.Style,
                             params.X, params.Y, params.Width, params.Height, params.WndParent,
                             child ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(control_id_)) : nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  if (handle == nullptr) throw EOutOfResources(L"Error creating window " + params.WinClassName);
  // The window may already be attached by the time CreateWindowExW returns, while TCreatingWindow
  // was in scope; otherwise it is attached here.
  if (handle_ == nullptr) AttachHandle(handle);
  // Windows of a system class get the control's font through WM_SETFONT.
  if (params.SystemClass != nullptr) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  // Bounds are read back from the window so they match what the system made.
  UpdateBoundsFromWindow();
  CreateWindowHandleDone();
  // A control not shown with all its parents leaves its children without windows until SetVisible
  // or InsertControl makes them.
  if (ShownWithParents(this)) MakeShownChildWindows();
}

void TWinControl::MakeShownChildWindows() {
  // Nested calls, reached through HandleNeeded and CreateWnd, find making_children_ already set;
  // only the outermost one clears it and applies the pending orders.
  const bool outer = !making_children_;
  making_children_ = true;
  // A window that cannot be made ends the batch too.
  struct TBatchEnd {
    bool& making;
    bool outer;
    // Runs on an exception too, so a window that fails to be made does not leave making_children_
    // set.
    ~TBatchEnd() {
      if (outer) making = false;
    }
  } batch_end{making_children_, outer};
  // By index: a window's first messages may add children.
  for (size_t i = 0; i < controls_.size(); ++i) {
    TControl* control = controls_[i];
    if (!control->Windowed() || !control->Visible()) continue;
    auto* child = static_cast<TWinControl*>(control);
    // HandleNeeded makes the child's window, and its CreateWnd recurses into the child's own
    // children; a child that already has a window may still hold shown children without one.
    if (child->handle_ == nullptr) {
      // Its own children come with it.
      child->HandleNeeded();
    } else {
      child->MakeShownChildWindows();
    }
  }
  if (!outer) return;
  // The fronts and backs asked for before the windows existed, in the order they were asked:
  // each front went to the end of the list, each back to its start.
  for (size_t i = controls_.size(); i-- > 0;) {
    if (!controls_[i]->Windowed()) continue;
    auto* child = static_cast<TWinControl*>(controls_[i]);
    if (child->handle_ != nullptr && child->pending_order_ == TPendingOrder::kBack) PlacePendingChild(child);
  }
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (!controls_[i]->Windowed()) continue;
    auto* child = static_cast<TWinControl*>(controls_[i]);
    if (child->handle_ != nullptr && child->pending_order_ == TPendingOrder::kFront) PlacePendingChild(child);
  }
}

void TWinControl::AttachHandle(HWND handle) {
  handle_ = handle;
  BindWindow(handle, this);
}

void TWinControl::DetachHandle() {
  // Capture, hover and leave tracking belong to the window, so they are dropped with it.
  if (handle_ == nullptr) return;
  UnbindWindow(handle_);
  handle_ = nullptr;
  capture_control_ = nullptr;
  hover_control_ = nullptr;
  tracking_leave_ = false;
}

void TWinControl::DestroyHandle() {
  if (handle_ == nullptr) return;
  // Children go first, so each one saves its text and gets its default procedure back before the
  // parent's window takes theirs with it.
  for (TControl* control : controls_) {
    if (control->Windowed()) static_cast<TWinControl*>(control)->DestroyHandle();
  }
  DestroyWnd();
  // The window's last messages go to the system procedure alone: the control may be half
  // destroyed, and a replaced WindowProc may belong to an object that is gone.
  HWND handle = handle_;
  // The text is saved before the window goes, so CreateParams gives a recreated window the same
  // caption.
  StoreText(GetText());
  DetachHandle();
  SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(default_proc_));
  DestroyOrDefer(handle);
}

void TWinControl::RecreateWnd() {
  // A control with no window is left without one.
  if (handle_ == nullptr) return;
  DestroyHandle();
  HandleNeeded();
}

bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c != nullptr; c = c->Parent()) {
    if (c == this) return true;
  }
  return false;
}

TControl* TWinControl::ControlAtPos(TPoint point, bool allow_disabled) const {
  std::vector<TChildSlot> slots;
  slots.reserve(controls_.size());
  // Takes a snapshot of each child's bounds, visibility, enablement and whether it has a window; a
  // negative index from WindowlessChildAt means no child.
  for (const TControl* c : controls_) slots.push_back({c->BoundsRect(), c->Visible(), c->Enabled(), c->Windowed()});
  const int index = WindowlessChildAt(slots, point, allow_disabled);
  return index < 0 ? nullptr : controls_[index];
}

void TWinControl::InsertControl(TControl* control) {
  // Appended at the end of the list, a new child comes last in paint order, above its earlier
  // siblings.
  controls_.push_back(control);
  control->parent_ = this;
  if (control->parent_font_) control->ParentFontChanged(Font());
  if (control->Windowed()) {
    TWinControl* child = static_cast<TWinControl*>(control);
    if (child->handle_ != nullptr) {
      if (handle_ != nullptr) {
        ::SetParent(child->handle_, handle_);
        SetWindowPos(child->handle_, HWND_TOP, child->Left(), child->Top(), child->Width(), child->Height(),
                     SWP_NOACTIVATE);
        // Its own children may have waited for a shown parent.
        if (child->Visible() && ShownWithParents(this)) child->MakeShownChildWindows();
      } else {
        child->DestroyHandle();
      }
    } else if (handle_ != nullptr && child->Visible() && ShownWithParents(this)) {
      child->HandleNeeded();
    }
  }
  control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  // The area it covered is invalidated before parent_ is cleared.
  control->InvalidateArea(true);
  if (capture_control_ == control) {
    capture_control_ = nullptr;
    // The capture is released only when this window holds it.
    if (handle_ != nullptr && GetCapture() == handle_) ReleaseCapture();
  }
  if (hover_control_ == control) hover_control_ = nullptr;
  controls_.erase(it);
  control->parent_ = nullptr;
  // A windowed child loses its window with its parent; its text stays in StoredText.
  if (control->Windowed()) static_cast<TWinControl*>(control)->DestroyHandle();
}

void TWinControl::SetParent(TWinControl* parent) { TControl::SetParent(parent); }

void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (AutoSize()) {
    int w = width;
    int h = height;
    // The size from CanAutoSize replaces the requested one only when CanAutoSize returns true.
    if (CanAutoSize(w, h)) {
      width = w;
      height = h;
    }
  }
  // Unchanged bounds return here without any call to the window.
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  SetBoundsValues(left, top, width, height);
  if (handle_ != nullptr) {
    // SWP_NOZORDER keeps the stacking order.
    SetWindowPos(handle_, nullptr, left, top, Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TWinControl::UpdateBoundsFromWindow() {
  if (handle_ == nullptr) return;
  RECT r;
  GetWindowRect(handle_, &r);
  if (GetWindowLongW(handle_, GWL_STYLE) & WS_CHILD) {
    // A child window's screen rectangle is mapped into its parent's client coordinates: with the
    // parent's client origin at screen (200, 150), a window at screen (220, 170) gets Left 20 and
    // Top 20.
    MapWindowPoints(nullptr, GetParent(handle_), reinterpret_cast<POINT*>(&r), 2);
  }
  SetBoundsValues(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

TRect TWinControl::ClientRect() const {
  if (handle_ == nullptr) return TControl::ClientRect();
  RECT r;
  GetClientRect(handle_, &r);
  return TRect(r.left, r.top, r.right, r.bottom);
}

TPoint TWinControl::ClientOrigin() const {
  if (handle_ == nullptr) return TControl::ClientOrigin();
  POINT p = {0, 0};
  ::ClientToScreen(handle_, &p);
  return TPoint(p.x, p.y);
}

void TWinControl::SetVisible(bool visible) {
  if (visible == Visible()) return;
  TControl::SetVisible(visible);
  // A window is made or shown only when the parent has a window and the control and all its
  // parents are visible; otherwise only the flag changes.
  if (visible && parent_ != nullptr && parent_->handle_ != nullptr && ShownWithParents(this)) {
    if (handle_ == nullptr) {
      // Made visible, with its shown children.
      HandleNeeded();
      return;
    }
    MakeShownChildWindows();
  }
  // SW_SHOWNA shows without activating; hiding keeps the window.
  if (handle_ != nullptr) ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
}

// IsWindowVisible also requires the parent windows to be visible.
bool TWinControl::Showing() const { return handle_ != nullptr && IsWindowVisible(handle_); }

void TWinControl::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  TControl::SetEnabled(enabled);
  if (handle_ != nullptr) EnableWindow(handle_, enabled ? TRUE : FALSE);
}

void TWinControl::BringToFront() {
  TControl::BringToFront();
  if (handle_ != nullptr) {
    SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    // No window yet: the request is kept and applied when the window is made.
    pending_order_ = TPendingOrder::kFront;
  }
}

void TWinControl::SendToBack() {
  TControl::SendToBack();
  if (handle_ != nullptr) {
    SetWindowPos(handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    pending_order_ = TPendingOrder::kBack;
  }
}

void TWinControl::Invalidate() {
  // Opaque controls are not erased first, since they paint their whole area.
  if (handle_ != nullptr) InvalidateRect(handle_, nullptr, (ControlStyle() & csOpaque) ? FALSE : TRUE);
}

void TWinControl::Update() {
  if (handle_ != nullptr) UpdateWindow(handle_);
}

bool TWinControl::CanFocus() const {
  // Every control up to the top must be both visible and enabled.
  for (const TControl* c = this; c != nullptr; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

void TWinControl::SetFocus() { ::SetFocus(Handle()); }

void TWinControl::ScrollBy(int dx, int dy) {
  if (handle_ != nullptr) ScrollWindow(handle_, dx, dy, nullptr, nullptr);
  // The system moves the child windows; a child yet without one moves by its bounds.
  for (TControl* control : controls_) {
    if (!control->Windowed() || static_cast<TWinControl*>(control)->handle_ == nullptr) {
      control->SetBoundsValues(control->Left() + dx, control->Top() + dy, control->Width(), control->Height());
    }
  }
  if (handle_ != nullptr) InvalidateRect(handle_, nullptr, (ControlStyle() & csOpaque) ? FALSE : TRUE);
}

bool TWinControl::Busy() const {
  if (TComponent::Busy()) return true;
  for (const TControl* control : controls_) {
    if (control->Busy()) return true;
  }
  return false;
}

void TWinControl::DefaultHandler(TMessage& message) {
  // With no window the message is dropped and Result stays as it was.
  if (handle_ == nullptr) return;
  message.Result = CallWindowProcW(default_proc_, handle_, message.Msg, message.WParam, message.LParam);
}

TWinControl* TWinControl::ChildWithId(UINT id) const {
  for (TControl* control : controls_) {
    if (control->Windowed() && static_cast<TWinControl*>(control)->control_id_ == id) {
      return static_cast<TWinControl*>(control);
    }
  }
  return nullptr;
}

void TWinControl::ReflectNotification(TMessage& message, HWND child) {
  TWinControl* control = FindControl(child);
  // A notification from a child window goes back to that child as CN_BASE plus the message; a
  // window not found, or this one, gets the default handling.
  if (control != nullptr && control != this) {
    message.Result = control->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
  } else {
    DefaultHandler(message);
  }
}

bool TWinControl::RouteMouseToControl(TMessage& message) {
  if (!IsMouseMessage(message.Msg) || handle_ == nullptr) return false;
  const TPoint point = message.Pos();
  // While this window holds the capture, hovering is not updated and only the capture control can
  // receive the message.
  const bool own_capture = GetCapture() == handle_;
  // Any mouse message other than a move clears the hint target.
  if (message.Msg != WM_MOUSEMOVE) ReportHintTarget(nullptr);
  if (message.Msg == WM_MOUSEMOVE && !own_capture) {
    TControl* hovered = ControlAtPos(point);
    TControl* under = hovered != nullptr ? hovered : this;
    ReportHintTarget(under);
    if (under->ShowHint() && !under->Hint().empty() && !tracking_leave_) {
      TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, handle_, HOVER_DEFAULT};
      tracking_leave_ = TrackMouseEvent(&track) != FALSE;
    }
    if (hovered != hover_control_) {
      // hover_control_ is set before the handlers run; the check after CM_MOUSELEAVE skips the
      // enter when that handler changed the hover.
      TControl* left = hover_control_;
      hover_control_ = hovered;
      TAliveGuard guard(Alive());
      if (left != nullptr) left->Perform(CM_MOUSELEAVE);
      if (!guard.Alive()) return true;
      if (hovered != nullptr && hover_control_ == hovered) hovered->Perform(CM_MOUSEENTER);
      if (!guard.Alive()) return true;
    }
    // Leave tracking is asked for whenever a child is hovered, so leaving the window altogether
    // still sends that child CM_MOUSELEAVE.
    if (hover_control_ != nullptr && !tracking_leave_) {
      TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, handle_, HOVER_DEFAULT};
      tracking_leave_ = TrackMouseEvent(&track) != FALSE;
    }
  }
  TControl* target = nullptr;
  if (capture_control_ != nullptr) {
    if (own_capture) {
      target = capture_control_;
    } else {
      // The window lost its capture, so the capture control no longer holds it.
      capture_control_ = nullptr;
    }
  }
  // When this window holds the capture with no capture control, the message stays with the window
  // itself.
  if (target == nullptr && !own_capture) target = ControlAtPos(point);
  if (target == nullptr) return false;
  // Coordinates become the child's: a point at (110, 110) over a child at Left 100 and Top 100
  // becomes (10, 10); negative values wrap in the WORD cast.
  const LPARAM moved = MAKELPARAM(static_cast<WORD>(point.X - target->Left()), static_cast<WORD>(point.Y - target->Top()));
  // Returning true makes WndProc skip this control's own handling.
  message.Result = target->Perform(message.Msg, message.WParam, moved);
  return true;
}

void TWinControl::EraseBackground(HDC dc) {
  RECT r;
  GetClientRect(handle_, &r);
  brush_->SetColor(Color());
  ::FillRect(dc, &r, brush_->Handle());
}

void TWinControl::PaintHandler(TMessage& message) {
  TAliveGuard guard(Alive());
  PAINTSTRUCT paint = {};
  // A given device context, as WM_PRINTCLIENT passes, means the whole client area is drawn;
  // without one, BeginPaint supplies the update rectangle.
  HDC dc = reinterpret_cast<HDC>(message.WParam);
  TRect update;
  const bool own_dc = dc == nullptr;
  if (own_dc) {
    dc = BeginPaint(handle_, &paint);
    update = TRect(paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom);
  } else {
    update = ClientRect();
  }
  // EndPaint runs on every exit, including an exception out of PaintWindow.
  struct EndPaintOnExit {
    HWND window;
    PAINTSTRUCT* paint;
    bool active;
    ~EndPaintOnExit() {
      if (active) EndPaint(window, paint);
    }
  } end_paint{handle_, &paint, own_dc};
  // The saved state keeps what PaintWindow did to the context from reaching the children.
  const int saved = SaveDC(dc);
  PaintWindow(dc);
  RestoreDC(dc, saved);
  // PaintWindow may have destroyed this control.
  if (guard.Alive()) PaintControls(dc, update);
  message.Result = 0;
}

void TWinControl::PaintControls(HDC dc, const TRect& update) {
  std::vector<TChildSlot> slots;
  slots.reserve(controls_.size());
  for (const TControl* c : controls_) slots.push_back({c->BoundsRect(), c->Visible(), c->Enabled(), c->Windowed()});
  // Each step names an index into controls_ and the clip rectangle for that child, bottom first.
  const std::vector<TPaintStep> steps = WindowlessPaintOrder(slots, ClientRect(), update);
  // The list may change while children paint; paint the ones that are still here.
  std::vector<TControl*> order;
  // Pointers are taken before painting, since indexes shift if the list changes.
  for (const TPaintStep& step : steps) order.push_back(controls_[step.Index]);
  for (size_t i = 0; i < steps.size(); ++i) {
    TControl* control = order[i];
    if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) continue;
    const TRect& clip = steps[i].Clip;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, clip.Left, clip.Top, clip.Right, clip.Bottom);
    // The clip is set in this window's coordinates, then the origin moves to the child: a child at
    // Left 20 drawing from (-50, -50) lands at (-30, -30), and the clip cuts it back to its
    // bounds.
    OffsetViewportOrgEx(dc, control->Left(), control->Top(), nullptr);
    TComponentPin pin(control);
    static_cast<TGraphicControl*>(control)->PaintTo(dc);
    RestoreDC(dc, saved);
  }
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) { on_key_down_(this, key, shift); }
void TWinControl::KeyUp(WORD& key, TShiftState shift) { on_key_up_(this, key, shift); }
void TWinControl::KeyPress(wchar_t& key) { on_key_press_(this, key); }
void TWinControl::DoEnter() { on_enter_(this); }
void TWinControl::DoExit() { on_exit_(this); }

bool TWinControl::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
  bool handled = false;
  // handled stays false unless a handler sets it, and false lets the default handler see the
  // wheel.
  on_mouse_wheel_(this, shift, wheel_delta, mouse_pos, handled);
  return handled;
}

void TWinControl::TextChanged() {
  if (handle_ != nullptr) SetWindowTextW(handle_, StoredText().c_str());
  TControl::TextChanged();
}

void TWinControl::FontChanged() {
  // No WM_SETFONT is sent when the window's default procedure is DefWindowProcW; the children are
  // told of the font in any case.
  if (handle_ != nullptr && default_proc_ != DefWindowProcW) {
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
  }
  for (TControl* control : controls_) control->ParentFontChanged(Font());
  TControl::FontChanged();
}

void TWinControl::ColorChanged() {
  brush_->SetColor(Color());
  TControl::ColorChanged();
  for (TControl* control : controls_) {
    // Only children with ParentColor follow this control's color.
    if (control->ParentColor()) control->ColorChanged();
  }
}

void TWinControl::WndProc(TMessage& message) {
  TAliveGuard guard(Alive());
  switch (message.Msg) {
    case WM_PAINT:
      // Paint and erase messages are handled here only when OwnPaints says so; otherwise the
      // default procedure gets them.
      if (OwnPaints()) {
        PaintHandler(message);
        return;
      }
      break;
    case WM_PRINTCLIENT:
      if (OwnPaints()) {
        PaintHandler(message);
        return;
      }
      break;
    case WM_ERASEBKGND:
      if (OwnPaints()) {
        EraseBackground(reinterpret_cast<HDC>(message.WParam));
        // A result of 1 tells the system the background has been erased.
        message.Result = 1;
        return;
      }
      break;
    case WM_MOUSELEAVE:
      // The system ends leave tracking when it sends WM_MOUSELEAVE, so the flag is cleared for the
      // next move to ask again.
      tracking_leave_ = false;
      ReportHintTarget(nullptr);
      if (hover_control_ != nullptr) {
        TControl* left = hover_control_;
        hover_control_ = nullptr;
        left->Perform(CM_MOUSELEAVE);
        if (!guard.Alive()) return;
      }
      break;
    case WM_CAPTURECHANGED:
      // LParam names the window gaining the capture; when that is this window, the capture control
      // keeps it.
      if (capture_control_ != nullptr && reinterpret_cast<HWND>(message.LParam) != handle_) {
        TControl* lost = capture_control_;
        capture_control_ = nullptr;
        lost->Perform(WM_CAPTURECHANGED, message.WParam, message.LParam);
        if (!guard.Alive()) return;
      }
      break;
    case WM_COMMAND:
      // A nonzero LParam is the child window sending a notification; zero leaves menu and
      // accelerator commands to the default handling.
      if (message.LParam != 0) {
        ReflectNotification(message, reinterpret_cast<HWND>(message.LParam));
        return;
      }
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      ReflectNotification(message, reinterpret_cast<HWND>(message.LParam));
      return;
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
      // CtlID is the control_id_ that CreateWnd passed as the child window's menu handle.
      const UINT id = message.Msg == WM_DRAWITEM ? reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam)->CtlID
                                                 : reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam)->CtlID;
      TWinControl* child = ChildWithId(id);
      if (child != nullptr) {
        message.Result = child->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
        return;
      }
      break;
    }
    case WM_WINDOWPOSCHANGED:
      // Keeps the bounds in step with moves made by the system or by SetWindowPos.
      UpdateBoundsFromWindow();
      break;
    case WM_SETFOCUS:
      DoEnter();
      if (!guard.Alive()) return;
      break;
    case WM_KILLFOCUS:
      DoExit();
      if (!guard.Alive()) return;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      WORD key = static_cast<WORD>(message.WParam);
      if (message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN) {
        KeyDown(key, KeyboardShiftState());
      } else {
        KeyUp(key, KeyboardShiftState());
      }
      if (!guard.Alive()) return;
      // A handler that sets the key to 0 swallows the message; a changed key is passed on in
      // WParam.
      if (key == 0) return;
      message.WParam = key;
      break;
    }
    case WM_CHAR: {
      wchar_t key = static_cast<wchar_t>(message.WParam);
      KeyPress(key);
      if (!guard.Alive()) return;
      if (key == 0) return;
      message.WParam = key;
      break;
    }
    case WM_MOUSEWHEEL: {
      const TPoint at(static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam)));
      const bool handled = DoMouseWheel(KeysToShiftState(GET_KEYSTATE_WPARAM(message.WParam)),
                                        GET_WHEEL_DELTA_WPARAM(message.WParam), at);
      if (!guard.Alive()) return;
      if (handled) {
        message.Result = 1;
        return;
      }
      break;
    }
    case WM_LBUTTONDOWN:
      // A click on a tab-stop control that can take the focus and does not have it focuses it
      // first.
      if (tab_stop_ && handle_ != nullptr && GetFocus() != handle_ && CanFocus()) {
        SetFocus();
        if (!guard.Alive()) return;
      }
      break;
    default:
      break;
  }
  // A mouse message taken by a windowless child does not reach this control's TControl handling.
  if (RouteMouseToControl(message)) return;
  if (guard.Alive()) TControl::WndProc(message);
}
// ---- TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), canvas_(new TCanvas) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC dc) {
  // Paint draws through canvas_ bound to the given device context.
  PaintThroughCanvas(canvas_.get(), dc, this, [this] { Paint(); });
}
