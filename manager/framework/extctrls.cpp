/*
 * Provides an image control, a bevelled panel and timers driven by one hidden message-only window.
 * TImage listens to its picture's change event to resize and repaint, and Paint picks a
 * destination from Stretch and Center. Each TTimer takes a fresh id and joins a shared list.
 * UpdateTimer stops and restarts the system timer whenever enabled, interval or handler change.
 * When WM_TIMER arrives, TimerWindowProc finds the timer by that id and calls its handler.
 */
#include "framework/extctrls.h"

#include <algorithm>
#include <vector>

// ---- TImage

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(new TPicture) {
  picture_->SetOnChange(TNotifyEvent::Of<&TImage::PictureChanged>(this));
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

TCanvas* TImage::Canvas() {
  // Drawing on an empty image first gives it a bitmap the size of the control, so the canvas has
  // pixels to draw on.
  if (picture_->Empty()) picture_->Bitmap()->SetSize(Width(), Height());
  return picture_->Bitmap()->Canvas();
}

void TImage::SetStretch(bool stretch) {
  if (stretch == stretch_) return;
  stretch_ = stretch;
  InvalidateArea(true);
}

void TImage::SetCenter(bool center) {
  if (center == center_) return;
  center_ = center;
  InvalidateArea(true);
}

bool TImage::CanAutoSize(int& new_width, int& new_height) {
  if (picture_->Empty()) return true;
  const TAlign align = Align();
  // Only sides the alignment leaves free follow the picture: with alTop and a 64x32 picture only
  // new_height becomes 32, and alClient changes neither.
  if (align == alNone || align == alLeft || align == alRight) new_width = picture_->Width();
  if (align == alNone || align == alTop || align == alBottom) new_height = picture_->Height();
  return true;
}

void TImage::PictureChanged(TObject*) {
  // A zero-sized picture leaves the bounds alone rather than collapsing the control to nothing.
  if (AutoSize() && picture_->Width() > 0 && picture_->Height() > 0) {
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  }
  InvalidateArea(true);
}

TRect TImage::DestRect() {
  const int w = picture_->Width();
  const int h = picture_->Height();
  // Stretch wins when both Stretch and Center are set.
  if (stretch_) return ClientRect();
  // Centering a 40x20 picture in a 105x105 control gives (65/2, 85/2) = (32, 42); a picture larger
  // than the control gets a negative offset and is clipped.
  if (center_) return TRect::FromSize((Width() - w) / 2, (Height() - h) / 2, w, h);
  return TRect(0, 0, w, h);
}

void TImage::Paint() {
  if (picture_->Empty()) return;
  // Paints on the control's own canvas; TImage::Canvas would return the picture's canvas instead.
  TGraphicControl::Canvas()->StretchDraw(DestRect(), picture_->Bitmap());
}

// ---- TPanel

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

void TPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (border_style_ == bsSingle) params.Style |= WS_BORDER;
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  if (bevel == bevel_outer_) return;
  bevel_outer_ = bevel;
  Invalidate();
}

void TPanel::SetBevelInner(TBevelCut bevel) {
  if (bevel == bevel_inner_) return;
  bevel_inner_ = bevel;
  Invalidate();
}

void TPanel::SetBorderStyle(TBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  RecreateWnd();
}

void TPanel::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Invalidate();
}

void TPanel::Paint() {
  TCanvas* canvas = TCustomControl::Canvas();
  RECT r = {0, 0, ClientWidth(), ClientHeight()};
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(TRect(r.left, r.top, r.right, r.bottom));
  // Outer bevel first, then inner. BF_ADJUST shrinks r by each edge drawn, so the inner edge sits
  // inside the outer and the caption inside both. bvSpace draws nothing but still takes one pixel
  // from each side.
  for (TBevelCut bevel : {bevel_outer_, bevel_inner_}) {
    if (bevel == bvNone) continue;
    UINT edge = bevel == bvRaised ? BDR_RAISEDINNER : bevel == bvLowered ? BDR_SUNKENINNER : 0;
    if (edge != 0) {
      DrawEdge(canvas->Handle(), &r, edge, BF_RECT | BF_ADJUST);
    } else {
      InflateRect(&r, -1, -1);
    }
  }
  const std::wstring caption = Caption();
  if (caption.empty()) return;
  // Indexed by alignment_, so this order must match the TAlignment enumerators.
  static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  TRect text(r.left, r.top, r.right, r.bottom);
  canvas->Brush()->SetStyle(bsClear);
  if (!Enabled()) canvas->Font()->SetColor(clGrayText);
  canvas->DrawText(caption, text, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | alignments[alignment_]);
}

// ---- TTimer

namespace {

const wchar_t kTimerWindowClass[] = L"TTimerWindow";
// Ids start at 1 and only increase, so a late WM_TIMER for a destroyed timer finds no entry in the
// list and is ignored.
UINT_PTR g_next_timer_id = 1;

std::vector<TTimer*>& Timers() {
  static std::vector<TTimer*> timers;
  return timers;
}

}  // namespace

LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg != WM_TIMER) return DefWindowProcW(hwnd, msg, wparam, lparam);
  auto& timers = Timers();
  auto it = std::find_if(timers.begin(), timers.end(), [wparam](const TTimer* t) { return t->id_ == wparam; });
  if (it != timers.end()) {
    TDispatchScope scope;
    // The handler runs inside a dispatch scope with the timer pinned. An exception goes to
    // HandleFrameworkException instead of leaving the window procedure.
    TComponentPin pin(*it);
    try {
      (*it)->Timer();
    } catch (...) {
      HandleFrameworkException();
    }
  }
  // Runs after every WM_TIMER, whether or not a timer matched.
  DrainReleasedComponents();
  return 0;
}

namespace {

HWND TimerWindow() {
  // Created on first need and then shared by every timer.
  static HWND window = nullptr;
  if (window == nullptr) {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = TimerWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kTimerWindowClass;
    RegisterClassExW(&window_class);
    // HWND_MESSAGE gives a message-only window that is never shown and exists only to receive
    // WM_TIMER.
    window = CreateWindowExW(0, kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) throw EOutOfResources(L"Not enough timers available");
  }
  return window;
}

}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner), id_(g_next_timer_id++) { Timers().push_back(this); }

TTimer::~TTimer() {
  // Clearing enabled_ first makes UpdateTimer only stop a running system timer, never start one.
  enabled_ = false;
  UpdateTimer();
  auto& timers = Timers();
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void TTimer::UpdateTimer() {
  // Stopping first means any change, such as a new interval, restarts the count from zero.
  if (running_) {
    KillTimer(TimerWindow(), id_);
    running_ = false;
  }
  // Runs only when enabled, with a nonzero interval and an assigned handler, so Interval 0 keeps
  // it stopped.
  if (enabled_ && interval_ > 0 && on_timer_.Assigned()) {
    if (SetTimer(TimerWindow(), id_, interval_, nullptr) == 0) throw EOutOfResources(L"Not enough timers available");
    running_ = true;
  }
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(UINT interval) {
  if (interval == interval_) return;
  interval_ = interval;
  UpdateTimer();
}

// There is no equality check, so assigning a handler, even the same one, restarts the system
// timer.
void TTimer::SetOnTimer(TNotifyEvent handler) {
  on_timer_ = handler;
  UpdateTimer();
}

void TTimer::Timer() { on_timer_(this); }
