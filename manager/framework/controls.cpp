/*
 * Implements the component and control core in three parts: owner-based lifetime with deferred
 * deletion, windowless controls that their windowed parent paints and hit-tests, and windowed
 * controls bound to system windows through a window property. Every system message enters through
 * StdWndProc. It binds or looks up the control and runs its WindowProc under a TDispatchScope and
 * a pin, then drains released components once no dispatch is left on the stack.
 * TWinControl::WndProc handles painting, focus, keys and reflected child notifications, routes
 * mouse input to windowless children, and then falls through to TControl::WndProc and the class's
 * recorded system procedure. Deletion is put off in two ways: released components wait until
 * nothing pins them, and windows whose procedure is still running are hidden now and destroyed
 * later.
 */
#include "framework/controls.h"

#include <algorithm>

#include "framework/control_order.h"

namespace {

// The window property under which each bound window stores its TWinControl; StdWndProc and
// FindControl read it.
const wchar_t kControlProperty[] = L"MemvaultFrameworkControl";

// Components waiting for DrainReleasedComponents to delete them; the queue is a function-local
// static so it exists before any component does.
std::vector<TComponent*>& ReleaseQueue() {
  static std::vector<TComponent*> queue;
  return queue;
}

// The control whose window is being created: its first messages arrive before CreateWindowEx
// returns, so the window procedure binds the window to it.
TWinControl* g_creating_control = nullptr;

// Ids start at 100 and only grow. Child windows get them as their menu id, which is how
// WM_DRAWITEM and WM_MEASUREITEM find the child through ChildWithId.
UINT g_next_control_id = 100;

// Called with false for the control now under the pointer, or null for none, and with true from
// ~TControl so the hook can drop a control that is going away.
THintTargetHook g_hint_hook = nullptr;

void HintTarget(TControl* control) {
  if (g_hint_hook != nullptr) g_hint_hook(control, false);
}

// default_proc is the system class's own procedure for subclassed system classes, else
// DefWindowProcW; it is what DefaultHandler calls.
struct TWindowClassEntry {
  std::wstring name;
  WNDPROC default_proc;
};

std::vector<TWindowClassEntry>& WindowClasses() {
  static std::vector<TWindowClassEntry> classes;
  return classes;
}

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

// IsChild also matches deeper descendants, so a window counts as in use while the procedure of any
// window inside it is on the stack.
bool WindowInUse(HWND window) {
  for (HWND active : ActiveWindows()) {
    if (active == window || IsChild(window, active)) return true;
  }
  return false;
}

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

// The index advances only when an entry stays, because erasing shifts the next entry into slot i.
// Windows that the system already destroyed, for example along with their parent, are dropped
// without DestroyWindow.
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

// WM_MOUSEWHEEL is left out because its lParam holds screen coordinates; TWinControl::WndProc
// handles it on its own.
bool IsMouseMessage(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL; }

}  // namespace

LRESULT CALLBACK StdWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// The MK_ bits come from the message's wParam. Alt has no such bit, so it is read with
// GetKeyState, whose negative result means the key is down.
TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState shift = 0;
  if (keys & MK_SHIFT) shift |= ssShift;
  if (keys & MK_CONTROL) shift |= ssCtrl;
  if (keys & MK_LBUTTON) shift |= ssLeft;
  if (keys & MK_RBUTTON) shift |= ssRight;
  if (keys & MK_MBUTTON) shift |= ssMiddle;
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

// Keyboard messages carry no modifier bits, so all three modifiers are read from the key state.
TShiftState KeyboardShiftState() {
  TShiftState shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

// ---- TComponent

TComponent::TComponent(TComponent* owner) {
  // Registering with the owner means the owner's destructor deletes this component.
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // destroying_ is set first so that Release calls made while children are deleted do nothing.
  // Each child's destructor removes it from components_ through RemoveComponent, which ends the
  // loop.
  destroying_ = true;
  while (!components_.empty()) delete components_.back();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
  // A released component that gets deleted directly, for example by its owner, has to leave the
  // queue, or the drain would delete it a second time.
  if (releasing_) {
    auto& queue = ReleaseQueue();
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
  }
}

void TComponent::InsertComponent(TComponent* component) {
  // A component has at most one owner; it must be removed from the old one before it is inserted
  // again.
  MV_ASSERT(component != nullptr && component->owner_ == nullptr);
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  // Removing a component that is not owned here does nothing.
  if (it == components_.end()) return;
  components_.erase(it);
  component->owner_ = nullptr;
}

// Repeated calls, and calls during destruction, are ignored. BeforeRelease runs right away, while
// the delete waits for DrainReleasedComponents.
void TComponent::Release() {
  if (releasing_ || destroying_) return;
  releasing_ = true;
  BeforeRelease();
  ReleaseQueue().push_back(this);
}

// The check recurses, so a component counts as busy while it or anything it owns, at any depth, is
// pinned.
bool TComponent::Busy() const {
  if (pins_ > 0) return true;
  for (TComponent* component : components_) {
    if (component->Busy()) return true;
  }
  return false;
}

// guard_ shares the component's alive token, so the destructor can tell whether the component was
// deleted while pinned and then leaves its counter alone.
TComponentPin::TComponentPin(TComponent* component) : component_(component), guard_(component->alive_) {
  ++component_->pins_;
}

TComponentPin::~TComponentPin() {
  if (guard_.Alive()) --component_->pins_;
}

namespace {
int g_dispatch_depth = 0;
}  // namespace

// Counts nested StdWndProc dispatches; DrainReleasedComponents does nothing while the count is
// above zero.
TDispatchScope::TDispatchScope() { ++g_dispatch_depth; }
TDispatchScope::~TDispatchScope() { --g_dispatch_depth; }

void DrainReleasedComponents() {
  // The flag stops a destructor that dispatches messages from starting a nested drain.
  static bool draining = false;
  // Only between messages: a handler further up the stack may still use what it released.
  if (draining || g_dispatch_depth > 0) return;
  draining = true;
  auto& queue = ReleaseQueue();
  bool progress = true;
  while (progress) {
    progress = false;
    // After each deletion the scan restarts, because a destructor may remove or release other
    // queued components. When every remaining component is busy, the loop ends and they wait for a
    // later drain.
    for (size_t i = 0; i < queue.size(); ++i) {
      TComponent* component = queue[i];
      if (component->Busy()) continue;
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
      try {
        delete component;
      } catch (...) {
        // An exception from a destructor is reported, and draining goes on with the rest of the
        // queue.
        HandleFrameworkException();
      }
      progress = true;
      break;
    }
  }
  // Deferred windows are retried on each drain, since their procedures may have returned by now.
  DestroyDoomedWindows();
  draining = false;
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner), font_(new TFont) {
  // window_proc_ starts as this control's own WndProc; SetWindowProc can replace it, and restores
  // it when given an unassigned method.
  font_->SetOnChange(TNotifyEvent::Of<&TControl::FontChangedHandler>(this));
  window_proc_ = TWndMethod::Of<&TControl::WndProc>(this);
}

TControl::~TControl() {
  // The hook is told this control is being destroyed so that it stops pointing at it.
  if (g_hint_hook != nullptr) g_hint_hook(this, true);
  if (parent_ != nullptr) parent_->RemoveControl(this);
}

void SetHintTargetHook(THintTargetHook hook) { g_hint_hook = hook; }

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  MV_ASSERT(parent != this);
  // RemoveControl and InsertControl also update parent_, so this method only chooses which of them
  // to call.
  if (parent_ != nullptr) parent_->RemoveControl(this);
  if (parent != nullptr) parent->InsertControl(this);
}

// Negative sizes are clamped to 0. Nothing is invalidated and no window is moved; ScrollBy and
// UpdateBoundsFromWindow rely on that.
void TControl::SetBoundsValues(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (auto_size_) {
    int w = width;
    int h = height;
    // CanAutoSize may change w and h; the change is applied only when it returns true.
    if (CanAutoSize(w, h)) {
      width = w;
      height = h;
    }
  }
  // Unchanged bounds cause no repaint.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // The old area and the new area are both invalidated on the parent, so the spot the control
  // leaves is repainted too.
  InvalidateArea(true);
  SetBoundsValues(left, top, width, height);
  InvalidateArea(true);
}

// For a windowless control the origin is its parent's client origin plus Left and Top. Example:
// parent origin (300,100) and Left 12 give X 312.
TPoint TControl::ClientOrigin() const {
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

// A windowless control without a parent is never showing.
bool TControl::Showing() const { return visible_ && parent_ != nullptr && parent_->Showing(); }

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // A press that is pending when the control is disabled is cancelled, so a later button-up gives
  // no click.
  if (!enabled) click_rule_.Cancel();
  Invalidate();
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetTextValue(const std::wstring& text) {
  // Setting equal text triggers no size, paint or message updates.
  if (text == text_) return;
  text_ = text;
  TextChanged();
}

void TControl::TextChanged() {
  AdjustSize();
  Invalidate();
  Perform(CM_TEXTCHANGED);
}

void TControl::FontChangedHandler(TObject*) {
  // adopting_font_ tells a copy made in ParentFontChanged apart from any other font change; only
  // the other changes stop the control from following its parent's font.
  if (!adopting_font_) parent_font_ = false;
  FontChanged();
}

void TControl::FontChanged() {
  AdjustSize();
  Invalidate();
  Perform(CM_FONTCHANGED);
}

void TControl::ParentFontChanged(const TFont* font) {
  // Does nothing while the control does not follow its parent's font, or when no font is given.
  if (!parent_font_ || font == nullptr) return;
  adopting_font_ = true;
  font_->Assign(font);
  adopting_font_ = false;
}

void TControl::SetParentFont(bool parent_font) {
  parent_font_ = parent_font;
  if (parent_font && parent_ != nullptr) ParentFontChanged(parent_->Font());
}

TColor TControl::Color() const {
  // The parent is asked on every read, so a change of the parent's color shows without being
  // copied.
  if (parent_color_ && parent_ != nullptr) return parent_->Color();
  return color_;
}

void TControl::SetColor(TColor color) {
  // Setting a color always stops following the parent, even when the value is the same.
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

// The base class accepts any requested size as it is.
bool TControl::CanAutoSize(int&, int&) { return true; }

void TControl::AdjustSize() {
  // Re-applies the current bounds so that SetBounds runs CanAutoSize.
  if (auto_size_) SetBounds(left_, top_, width_, height_);
}

void TControl::BringToFront() {
  if (parent_ == nullptr) return;
  // The end of the list is the top. This requires the control to be in its parent's list, which
  // InsertControl ensures.
  auto& list = parent_->controls_;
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

// The rectangle is in the parent's client coordinates. Nothing happens while the parent has no
// window.
void TControl::InvalidateArea(bool erase) {
  if (parent_ == nullptr || !parent_->HandleAllocated()) return;
  RECT r = {left_, top_, left_ + width_, top_ + height_};
  InvalidateRect(parent_->handle_, &r, erase ? TRUE : FALSE);
}

void TControl::Invalidate() {
  // Hidden controls are not invalidated, and opaque ones skip erasing the background. SetVisible
  // calls InvalidateArea directly so that hiding still repaints the spot.
  if (visible_) InvalidateArea(!(control_style_ & csOpaque));
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::Update() {
  // A windowless control has no window of its own, so updating it flushes its parent's window.
  if (parent_ != nullptr) parent_->Update();
}

LRESULT TControl::Perform(UINT msg, WPARAM wparam, LPARAM lparam) {
  TMessage message{msg, wparam, lparam, 0};
  // The pin keeps the drain from deleting this control while its handler runs; Result stays 0
  // unless a handler sets it.
  TComponentPin pin(this);
  if (window_proc_.Assigned()) {
    window_proc_(message);
  } else {
    WndProc(message);
  }
  return message.Result;
}

void TControl::SetWindowProc(TWndMethod method) {
  window_proc_ = method.Assigned() ? method : TWndMethod::Of<&TControl::WndProc>(this);
}

bool TControl::MouseCapture() const {
  // A windowed control holds the system capture itself. A windowless one holds it through its
  // parent's window, with capture_control_ naming which child owns it.
  if (Windowed()) {
    const TWinControl* self = static_cast<const TWinControl*>(this);
    return self->handle_ != nullptr && GetCapture() == self->handle_;
  }
  return parent_ != nullptr && parent_->capture_control_ == this && parent_->handle_ != nullptr &&
         GetCapture() == parent_->handle_;
}

void TControl::SetMouseCapture(bool capture) {
  if (Windowed()) {
    TWinControl* self = static_cast<TWinControl*>(this);
    if (capture) {
      // Handle() creates the window if needed, so capturing also works before the window has been
      // shown.
      SetCapture(self->Handle());
    } else if (self->handle_ != nullptr && GetCapture() == self->handle_) {
      ReleaseCapture();
    }
    return;
  }
  if (parent_ == nullptr) return;
  if (capture) {
    parent_->capture_control_ = this;
    // The parent's window takes the system capture for the child; RouteMouseToControl then sends
    // the child every mouse message.
    SetCapture(parent_->Handle());
  } else if (parent_->capture_control_ == this) {
    parent_->capture_control_ = nullptr;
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
  // The guard lets the steps below stop once a handler has deleted this control.
  TAliveGuard guard(Alive());
  const TShiftState shift = KeysToShiftState(message.WParam);
  if (down) {
    if (control_style_ & csCaptureMouse) SetMouseCapture(true);
    // click_rule_ records the press; the matching button-up later decides whether it becomes a
    // click.
    if (control_style_ & csClickEvents) click_rule_.ButtonDown(button);
    MouseDown(button, shift, message.XPos(), message.YPos());
    return;
  }
  // Decide the click before the capture goes: losing the capture cancels a press.
  const bool click = click_rule_.ButtonUp(button, message.Pos(), ClientRect());
  if (control_style_ & csCaptureMouse) SetMouseCapture(false);
  // Releasing capture can run handlers that delete this control.
  if (!guard.Alive()) return;
  if (click) {
    Click();
    if (!guard.Alive()) return;
  }
  // MouseUp comes after Click, so click handlers run before up handlers.
  MouseUp(button, shift, message.XPos(), message.YPos());
}

void TControl::WndProc(TMessage& message) {
  TAliveGuard guard(Alive());
  switch (message.Msg) {
    case WM_LBUTTONDOWN:
    // Double clicks are handled as presses, so the click rule and MouseDown see them too.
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
      // Losing capture ends any press in progress, so no click follows.
      click_rule_.Cancel();
      break;
    default:
      break;
  }
  // The base DefaultHandler does nothing; TWinControl's version passes the message to the window's
  // system procedure.
  if (guard.Alive()) DefaultHandler(message);
}

void TControl::DefaultHandler(TMessage&) {}

void TControl::BeforeRelease() {
  // A released control disappears and leaves its parent at once, although it is deleted later.
  SetVisible(false);
  SetParent(nullptr);
}

// ---- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), canvas_(new TCanvas) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::PaintTo(HDC dc) {
  // The parent has already clipped the DC and moved its origin to this control, so Paint draws
  // from (0,0). Unbind clears the handle even if Paint throws.
  canvas_->SetHandle(dc);
  canvas_->SetFont(Font());
  canvas_->Brush()->SetColor(Color());
  canvas_->Brush()->SetStyle(bsSolid);
  struct Unbind {
    TCanvas* canvas;
    ~Unbind() { canvas->SetHandle(nullptr); }
  } unbind{canvas_.get()};
  Paint();
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(new TBrush) {
  // The id is fixed at construction and stays the same when the window is recreated.
  control_id_ = g_next_control_id++;
}

TWinControl::~TWinControl() {
  while (!controls_.empty()) delete controls_.back();
  DestroyHandle();
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

void TWinControl::HandleNeeded() {
  if (handle_ != nullptr) return;
  // The parent's window is created first because CreateParams uses it as the parent window.
  if (parent_ != nullptr) parent_->HandleNeeded();
  CreateWnd();
}

void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = StoredText();
  params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  // Only controls that accept children clip them out of their own painting.
  if (ControlStyle() & csAcceptsControls) params.Style |= WS_CLIPCHILDREN;
  if (Visible()) params.Style |= WS_VISIBLE;
  if (!Enabled()) params.Style |= WS_DISABLED;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  params.WndParent = parent_ != nullptr ? parent_->handle_ : nullptr;
  // Windows of one control class share one registered class, named after the control class.
  params.WinClassName = ClassName();
}

void TWinControl::CreateSubClass(TCreateParams& params, const wchar_t* system_class) {
  params.SystemClass = system_class;
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  auto& classes = WindowClasses();
  // Each class name is registered once per process; later windows reuse the procedure found here.
  auto known = std::find_if(classes.begin(), classes.end(),
                            [&](const TWindowClassEntry& e) { return e.name == params.WinClassName; });
  if (known == classes.end()) {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof(window_class);
    WNDPROC default_proc = DefWindowProcW;
    if (params.SystemClass != nullptr) {
      // For a system class, its class info is copied and its procedure kept as the default, while
      // messages are routed through StdWndProc.
      if (!GetClassInfoExW(nullptr, params.SystemClass, &window_class)) {
        throw EOutOfResources(L"No window class " + std::wstring(params.SystemClass));
      }
      default_proc = window_class.lpfnWndProc;
      window_class.cbSize = sizeof(window_class);
      // CS_GLOBALCLASS copied from the system class is cleared, so the new class is local to this
      // module.
      window_class.style &= ~CS_GLOBALCLASS;
    } else {
      window_class.style = params.ClassStyle;
      window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    }
    window_class.lpfnWndProc = StdWndProc;
    window_class.hInstance = instance;
    window_class.lpszClassName = params.WinClassName.c_str();
    // A class that already exists is accepted, since registering it again fails with
    // ERROR_CLASS_ALREADY_EXISTS.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw EOutOfResources(L"Cannot register window class " + params.WinClassName);
    }
    classes.push_back({params.WinClassName, default_proc});
    known = classes.end() - 1;
  }
  default_proc_ = known->default_proc;

  const bool child = (params.Style & WS_CHILD) != 0;
  // The previous value is restored afterwards, so a window created during another window's
  // creation messages binds correctly.
  TWinControl* previous = g_creating_control;
  g_creating_control = this;
  HWND handle = CreateWindowExW(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(), params.Style,
                                params.X, params.Y, params.Width, params.Height, params.WndParent,
                                child ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(control_id_)) : nullptr,
                                instance, nullptr);
  g_creating_control = previous;
  if (handle == nullptr) throw EOutOfResources(L"Error creating window " + params.WinClassName);
  // StdWndProc usually binds the window on its first message; this covers a window that got no
  // message during creation.
  if (handle_ == nullptr) AttachHandle(handle);
  // System controls draw with the font set by WM_SETFONT, so the control's font is sent at once.
  if (params.SystemClass != nullptr) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  // The system may change the requested size, so the bounds are read back from the real window.
  UpdateBoundsFromWindow();
  CreateWindowHandleDone();
  // Child windows are created only after their parent's window exists.
  for (TControl* control : controls_) {
    if (control->Windowed()) static_cast<TWinControl*>(control)->HandleNeeded();
  }
}

void TWinControl::AttachHandle(HWND handle) {
  handle_ = handle;
  SetPropW(handle, kControlProperty, this);
}

void TWinControl::DetachHandle() {
  if (handle_ == nullptr) return;
  // Removing the property stops StdWndProc and FindControl from reaching this control through the
  // old window. Capture, hover and leave tracking belong to that window, so they are cleared too.
  RemovePropW(handle_, kControlProperty);
  handle_ = nullptr;
  capture_control_ = nullptr;
  hover_control_ = nullptr;
  tracking_leave_ = false;
}

void TWinControl::DestroyHandle() {
  if (handle_ == nullptr) return;
  // Child windows are destroyed before this one.
  for (TControl* control : controls_) {
    if (control->Windowed()) static_cast<TWinControl*>(control)->DestroyHandle();
  }
  DestroyWnd();
  // The window's last messages go to the system procedure alone: the control may be half
  // destroyed, and a replaced WindowProc may belong to an object that is gone.
  HWND handle = handle_;
  // The window text is stored so that the text is kept once the window is gone and reused when it
  // is created again.
  StoreText(GetText());
  DetachHandle();
  SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(default_proc_));
  // A window whose procedure is still running is only hidden here; DrainReleasedComponents
  // destroys it later.
  DestroyOrDefer(handle);
}

void TWinControl::RecreateWnd() {
  // Without a window there is nothing to recreate; the window is made later, on demand.
  if (handle_ == nullptr) return;
  DestroyHandle();
  HandleNeeded();
}

bool TWinControl::ContainsControl(const TControl* control) const {
  // The walk starts at the control itself, so a control counts as containing itself.
  for (const TControl* c = control; c != nullptr; c = c->Parent()) {
    if (c == this) return true;
  }
  return false;
}

TControl* TWinControl::ControlAtPos(TPoint point, bool allow_disabled) const {
  std::vector<TChildSlot> slots;
  slots.reserve(controls_.size());
  // The slots are in the same order as controls_, so the index returned maps straight back to a
  // control.
  for (const TControl* c : controls_) slots.push_back({c->BoundsRect(), c->Visible(), c->Enabled(), c->Windowed()});
  const int index = WindowlessChildAt(slots, point, allow_disabled);
  return index < 0 ? nullptr : controls_[index];
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  control->parent_ = this;
  // A control that follows its parent's font takes the new parent's font on insertion.
  if (control->parent_font_) control->ParentFontChanged(Font());
  if (control->Windowed()) {
    TWinControl* child = static_cast<TWinControl*>(control);
    // A windowed child that already has a window moves into this window on top. If this control
    // has no window yet, the child's window is destroyed and made again later through
    // HandleNeeded.
    if (child->handle_ != nullptr) {
      if (handle_ != nullptr) {
        ::SetParent(child->handle_, handle_);
        SetWindowPos(child->handle_, HWND_TOP, child->Left(), child->Top(), child->Width(), child->Height(),
                     SWP_NOACTIVATE);
      } else {
        child->DestroyHandle();
      }
    } else if (handle_ != nullptr) {
      // A child without a window gets one as soon as its new parent has one.
      child->HandleNeeded();
    }
  }
  control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  // The old area is invalidated while parent_ is still set, because InvalidateArea needs it.
  control->InvalidateArea(true);
  // Capture and hover pointers to the child are cleared so they never point at a control that has
  // left.
  if (capture_control_ == control) {
    capture_control_ = nullptr;
    if (handle_ != nullptr && GetCapture() == handle_) ReleaseCapture();
  }
  if (hover_control_ == control) hover_control_ = nullptr;
  controls_.erase(it);
  control->parent_ = nullptr;
  // A windowed child's window is destroyed once it leaves its parent.
  if (control->Windowed()) static_cast<TWinControl*>(control)->DestroyHandle();
}

void TWinControl::SetParent(TWinControl* parent) { TControl::SetParent(parent); }

// Unlike the windowless version, nothing is invalidated here: moving the window makes the system
// repaint it.
void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (AutoSize()) {
    int w = width;
    int h = height;
    if (CanAutoSize(w, h)) {
      width = w;
      height = h;
    }
  }
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  SetBoundsValues(left, top, width, height);
  if (handle_ != nullptr) {
    // Width() and Height() give the clamped sizes, not the raw arguments.
    SetWindowPos(handle_, nullptr, left, top, Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TWinControl::UpdateBoundsFromWindow() {
  if (handle_ == nullptr) return;
  RECT r;
  GetWindowRect(handle_, &r);
  // A child window's screen rectangle is mapped into its parent's client coordinates; a top-level
  // window keeps screen coordinates.
  if (GetWindowLongW(handle_, GWL_STYLE) & WS_CHILD) {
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
  // SW_SHOWNA shows the window without activating it.
  if (handle_ != nullptr) ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
}

// IsWindowVisible also checks every ancestor window.
bool TWinControl::Showing() const { return handle_ != nullptr && IsWindowVisible(handle_); }

void TWinControl::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  TControl::SetEnabled(enabled);
  if (handle_ != nullptr) EnableWindow(handle_, enabled ? TRUE : FALSE);
}

void TWinControl::BringToFront() {
  TControl::BringToFront();
  if (handle_ != nullptr) SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::SendToBack() {
  TControl::SendToBack();
  if (handle_ != nullptr) SetWindowPos(handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::Invalidate() {
  if (handle_ != nullptr) InvalidateRect(handle_, nullptr, (ControlStyle() & csOpaque) ? FALSE : TRUE);
}

void TWinControl::Update() {
  if (handle_ != nullptr) UpdateWindow(handle_);
}

bool TWinControl::CanFocus() const {
  // Every ancestor must be visible and enabled, not only this control.
  for (const TControl* c = this; c != nullptr; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

void TWinControl::SetFocus() { ::SetFocus(Handle()); }

void TWinControl::ScrollBy(int dx, int dy) {
  // With no rectangle given, ScrollWindow also moves child windows. Windowless children are
  // shifted by hand, and the whole client area is then invalidated.
  if (handle_ != nullptr) ScrollWindow(handle_, dx, dy, nullptr, nullptr);
  for (TControl* control : controls_) {
    if (!control->Windowed()) control->SetBoundsValues(control->Left() + dx, control->Top() + dy, control->Width(),
                                                       control->Height());
  }
  if (handle_ != nullptr) InvalidateRect(handle_, nullptr, (ControlStyle() & csOpaque) ? FALSE : TRUE);
}

bool TWinControl::Busy() const {
  if (TComponent::Busy()) return true;
  // Windowless children are checked too; they may not be among the owned components that
  // TComponent::Busy walks.
  for (const TControl* control : controls_) {
    if (control->Busy()) return true;
  }
  return false;
}

void TWinControl::DefaultHandler(TMessage& message) {
  // Without a window, Result keeps what the handlers set.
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
  // Notifications are reflected to the child that sent them as CN_BASE plus the message. Unknown
  // windows, and this control itself, get the default handling.
  TWinControl* control = FindControl(child);
  if (control != nullptr && control != this) {
    message.Result = control->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
  } else {
    DefaultHandler(message);
  }
}

bool TWinControl::RouteMouseToControl(TMessage& message) {
  if (!IsMouseMessage(message.Msg) || handle_ == nullptr) return false;
  const TPoint point = message.Pos();
  const bool own_capture = GetCapture() == handle_;
  // Any mouse message other than a move clears the hint target.
  if (message.Msg != WM_MOUSEMOVE) HintTarget(nullptr);
  // Hover is tracked only while this window does not hold the capture; during a drag, the hover
  // state stays as it was.
  if (message.Msg == WM_MOUSEMOVE && !own_capture) {
    TControl* hovered = ControlAtPos(point);
    TControl* under = hovered != nullptr ? hovered : this;
    HintTarget(under);
    // TME_LEAVE asks for WM_MOUSELEAVE. tracking_leave_ stops the request from being repeated
    // until that message clears it.
    if (under->ShowHint() && !under->Hint().empty() && !tracking_leave_) {
      TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, handle_, HOVER_DEFAULT};
      tracking_leave_ = TrackMouseEvent(&track) != FALSE;
    }
    if (hovered != hover_control_) {
      TControl* left = hover_control_;
      // hover_control_ is updated before the notices; the check on the next lines skips
      // CM_MOUSEENTER if CM_MOUSELEAVE's handler changed the hover.
      hover_control_ = hovered;
      TAliveGuard guard(Alive());
      if (left != nullptr) left->Perform(CM_MOUSELEAVE);
      if (!guard.Alive()) return true;
      if (hovered != nullptr && hover_control_ == hovered) hovered->Perform(CM_MOUSEENTER);
      if (!guard.Alive()) return true;
    }
    if (hover_control_ != nullptr && !tracking_leave_) {
      TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, handle_, HOVER_DEFAULT};
      tracking_leave_ = TrackMouseEvent(&track) != FALSE;
    }
  }
  TControl* target = nullptr;
  if (capture_control_ != nullptr) {
    // If the system capture has moved away, the stored capture child is stale and is dropped.
    if (own_capture) {
      target = capture_control_;
    } else {
      capture_control_ = nullptr;
    }
  }
  // When this window holds the capture with no capture child, mouse messages stay with this
  // window.
  if (target == nullptr && !own_capture) target = ControlAtPos(point);
  if (target == nullptr) return false;
  // Coordinates are moved into the target's own client area. Example: point (50,30) with target
  // Left 40 and Top 20 gives (10,10); negative values wrap into 16 bits.
  const LPARAM moved = MAKELPARAM(static_cast<WORD>(point.X - target->Left()), static_cast<WORD>(point.Y - target->Top()));
  message.Result = target->Perform(message.Msg, message.WParam, moved);
  return true;
}

void TWinControl::EraseBackground(HDC dc) {
  RECT r;
  // The whole client area is filled with the control's current color, whatever the update area.
  GetClientRect(handle_, &r);
  brush_->SetColor(Color());
  ::FillRect(dc, &r, brush_->Handle());
}

void TWinControl::PaintHandler(TMessage& message) {
  TAliveGuard guard(Alive());
  PAINTSTRUCT paint = {};
  HDC dc = reinterpret_cast<HDC>(message.WParam);
  TRect update;
  // WM_PRINTCLIENT passes a DC in wParam, and then the whole client area is painted. WM_PAINT
  // passes none, so BeginPaint supplies the DC and rcPaint the update area.
  const bool own_dc = dc == nullptr;
  if (own_dc) {
    dc = BeginPaint(handle_, &paint);
    update = TRect(paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom);
  } else {
    update = ClientRect();
  }
  struct EndPaintOnExit {
    HWND window;
    PAINTSTRUCT* paint;
    bool active;
    ~EndPaintOnExit() {
      if (active) EndPaint(window, paint);
    }
  } end_paint{handle_, &paint, own_dc};
  // SaveDC and RestoreDC keep PaintWindow's DC changes from reaching the children's painting.
  const int saved = SaveDC(dc);
  PaintWindow(dc);
  RestoreDC(dc, saved);
  // Children are painted only if this control is still alive after its own Paint.
  if (guard.Alive()) PaintControls(dc, update);
  message.Result = 0;
}

void TWinControl::PaintControls(HDC dc, const TRect& update) {
  std::vector<TChildSlot> slots;
  slots.reserve(controls_.size());
  for (const TControl* c : controls_) slots.push_back({c->BoundsRect(), c->Visible(), c->Enabled(), c->Windowed()});
  const std::vector<TPaintStep> steps = WindowlessPaintOrder(slots, ClientRect(), update);
  // The list may change while children paint; paint the ones that are still here.
  std::vector<TControl*> order;
  // Controls are collected before painting because steps hold indexes, and painting may change
  // controls_.
  for (const TPaintStep& step : steps) order.push_back(controls_[step.Index]);
  for (size_t i = 0; i < steps.size(); ++i) {
    TControl* control = order[i];
    if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) continue;
    const TRect& clip = steps[i].Clip;
    const int saved = SaveDC(dc);
    // Each child is clipped to its part of the update area and gets its top-left corner as the
    // origin.
    IntersectClipRect(dc, clip.Left, clip.Top, clip.Right, clip.Bottom);
    OffsetViewportOrgEx(dc, control->Left(), control->Top(), nullptr);
    // The pin keeps the child from being deleted while it paints.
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
  // The handler sets handled to stop the wheel message from going on to the system.
  on_mouse_wheel_(this, shift, wheel_delta, mouse_pos, handled);
  return handled;
}

void TWinControl::TextChanged() {
  // The window's text is set before the size, paint and text-change steps of the base.
  if (handle_ != nullptr) SetWindowTextW(handle_, StoredText().c_str());
  TControl::TextChanged();
}

void TWinControl::FontChanged() {
  // Only windows of subclassed system classes get WM_SETFONT; this framework's own classes use
  // DefWindowProcW.
  if (handle_ != nullptr && default_proc_ != DefWindowProcW) {
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
  }
  // Every child is offered the font; children that do not follow their parent's font ignore it.
  for (TControl* control : controls_) control->ParentFontChanged(Font());
  TControl::FontChanged();
}

void TWinControl::ColorChanged() {
  brush_->SetColor(Color());
  TControl::ColorChanged();
  for (TControl* control : controls_) {
    // Only children that follow this control's color repaint.
    if (control->ParentColor()) control->ColorChanged();
  }
}

void TWinControl::WndProc(TMessage& message) {
  TAliveGuard guard(Alive());
  switch (message.Msg) {
    case WM_PAINT:
      // When OwnPaints is false, painting goes to the system procedure.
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
        // Returning 1 tells the system the background has been erased.
        message.Result = 1;
        return;
      }
      break;
    case WM_MOUSELEAVE:
      tracking_leave_ = false;
      HintTarget(nullptr);
      if (hover_control_ != nullptr) {
        TControl* left = hover_control_;
        hover_control_ = nullptr;
        left->Perform(CM_MOUSELEAVE);
        if (!guard.Alive()) return;
      }
      break;
    case WM_CAPTURECHANGED:
      // LParam names the window that now holds capture. Only when it is another window does the
      // windowless capture child lose it and get told.
      if (capture_control_ != nullptr && reinterpret_cast<HWND>(message.LParam) != handle_) {
        TControl* lost = capture_control_;
        capture_control_ = nullptr;
        lost->Perform(WM_CAPTURECHANGED, message.WParam, message.LParam);
        if (!guard.Alive()) return;
      }
      break;
    case WM_COMMAND:
      // Commands from child controls carry the child window in LParam; menu and accelerator
      // commands carry 0.
      if (message.LParam != 0) {
        ReflectNotification(message, reinterpret_cast<HWND>(message.LParam));
        return;
      }
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      // Color requests go to the child so that it can choose its own colors; if the child is not
      // found, the system default applies.
      ReflectNotification(message, reinterpret_cast<HWND>(message.LParam));
      return;
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
      // CtlID is the menu id given at creation, which is the child's control_id_.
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
      // A handler that sets the key to 0 swallows the message, so the system never sees it.
      if (key == 0) return;
      // A handler may also replace the key passed on.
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
      // The position is in signed screen coordinates, which can be negative on multi-monitor
      // setups.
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
      // Clicking a tab-stop control that is not focused focuses it first.
      if (tab_stop_ && handle_ != nullptr && GetFocus() != handle_ && CanFocus()) {
        SetFocus();
        if (!guard.Alive()) return;
      }
      break;
    default:
      break;
  }
  // A mouse message handed to a windowless child does not reach this control's own mouse handling.
  if (RouteMouseToControl(message)) return;
  if (guard.Alive()) TControl::WndProc(message);
}

LRESULT CALLBACK StdWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  TWinControl* control = static_cast<TWinControl*>(GetPropW(hwnd, kControlProperty));
  // The first messages arrive during CreateWindowEx, before the property exists. They bind to
  // g_creating_control, which is cleared so that only this one window binds.
  if (control == nullptr) {
    control = g_creating_control;
    if (control == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
    g_creating_control = nullptr;
    control->AttachHandle(hwnd);
  }
  TMessage message{msg, wparam, lparam, 0};
  // Marking the window active makes DestroyOrDefer put off destroying it, or any of its ancestors.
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
      // An exception from a handler is reported here, so it never unwinds through the system's
      // dispatch.
      HandleFrameworkException();
    }
    // WM_NCDESTROY is the window's last message, so the control is detached unless it was deleted
    // while handling it.
    if (msg == WM_NCDESTROY && pin.Alive()) control->DetachHandle();
  }
  ActiveWindows().pop_back();
  // The drain runs after the pop, so this window no longer counts as in use; it returns early
  // while an outer dispatch is still running.
  DrainReleasedComponents();
  return message.Result;
}

// ---- TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), canvas_(new TCanvas) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC dc) {
  // Binds the canvas as TGraphicControl::PaintTo does, but on this control's own window DC.
  canvas_->SetHandle(dc);
  canvas_->SetFont(Font());
  canvas_->Brush()->SetColor(Color());
  canvas_->Brush()->SetStyle(bsSolid);
  struct Unbind {
    TCanvas* canvas;
    ~Unbind() { canvas->SetHandle(nullptr); }
  } unbind{canvas_.get()};
  Paint();
}

TWinControl* FindControl(HWND handle) {
  if (handle == nullptr) return nullptr;
  // Returns null for windows this framework did not bind, and for windows already detached.
  return static_cast<TWinControl*>(GetPropW(handle, kControlProperty));
}
