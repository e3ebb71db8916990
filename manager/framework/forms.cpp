/*
 * Builds forms, the application object and its hint popup on the windowed control layer. A form's
 * window is made when it is first shown, and OnShow runs before the window appears. ShowModal
 * disables the thread's other visible windows and pumps messages through Application until a modal
 * result is set and OnClose accepts it. Run shows the main form and dispatches until WM_QUIT sets
 * terminated_, then destroys components and shuts down GDI+. Exceptions reaching a loop go to
 * OnException or a message box; hover changes reported through a hook drive one timer that shows
 * and hides THintWindow.
 */
#include "framework/forms.h"

#include <vector>

#include "framework/extctrls.h"

// GDI+ flat start-up, declared here so that no C++ GDI+ header is needed.
namespace {
// Laid out field for field like GDI+'s flat start-up input, which GdiplusStartup reads; Initialize
// passes version 1.
struct TGdiplusStartupInput {
  UINT32 GdiplusVersion;
  void* DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
};
}  // namespace
extern "C" int WINAPI GdiplusStartup(ULONG_PTR* token, const TGdiplusStartupInput* input, void* output);
extern "C" void WINAPI GdiplusShutdown(ULONG_PTR token);

// The constructor installs the hint-target and exception hooks, so they exist before any form is
// built.
TApplication* Application = new TApplication;

namespace {

TFormMessageHook g_form_message_hook = nullptr;

struct TDisabledWindows {
  HWND keep;
  std::vector<HWND> windows;
};

// Called for each top-level window of the thread. Only visible, enabled windows other than the
// modal form are disabled and recorded, so windows that were already disabled stay disabled
// afterwards.
BOOL CALLBACK DisableWindow(HWND window, LPARAM data) {
  auto* disabled = reinterpret_cast<TDisabledWindows*>(data);
  if (window != disabled->keep && IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    disabled->windows.push_back(window);
  }
  return TRUE;
}

}  // namespace

// Starts at the control itself, so a form returns itself; nullptr when no ancestor is a form.
TCustomForm* GetParentForm(TControl* control) {
  for (TControl* c = control; c != nullptr; c = c->Parent()) {
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
  }
  return nullptr;
}

// ---- TCustomForm

TCustomForm::TCustomForm(TComponent* owner) : TCustomControl(owner) {
  StoreVisible(false);
  SetControlStyle(ControlStyle() | csAcceptsControls);
  SetBoundsValues(0, 0, 320, 240);
  SetParentFont(false);
}

TCustomForm::~TCustomForm() { Application->FormDestroyed(this); }

// DoCreate runs at most once, even if AfterConstruction is called again.
void TCustomForm::AfterConstruction() {
  if (created_) return;
  created_ = true;
  DoCreate();
}

void TCustomForm::DoCreate() { on_create_(this); }
void TCustomForm::DoShow() { on_show_(this); }
void TCustomForm::DoHide() { on_hide_(this); }
void TCustomForm::Paint() { on_paint_(this); }

void TCustomForm::SetBorderStyle(TBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  // RecreateWnd replaces the window, so it is shown again if the old one was showing.
  const bool shown = Showing();
  RecreateWnd();
  if (shown) ShowWindow(Handle(), SW_SHOW);
}

// Used by both CreateParams and FrameSize, so the window that is made and the frame size computed
// before it exists agree.
void TCustomForm::WindowStyles(DWORD& style, DWORD& ex_style) const {
  style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  ex_style = 0;
  switch (border_style_) {
    case bsNone:
      style |= WS_POPUP;
      break;
    case bsSingle:
      style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
      break;
    case bsSizeable:
      style |= WS_OVERLAPPEDWINDOW;
      break;
    case bsDialog:
      style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
      ex_style |= WS_EX_DLGMODALFRAME;
      break;
    case bsToolWindow:
      style |= WS_CAPTION | WS_SYSMENU;
      ex_style |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      style |= WS_OVERLAPPEDWINDOW;
      ex_style |= WS_EX_TOOLWINDOW;
      break;
  }
}

void TCustomForm::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  WindowStyles(params.Style, params.ExStyle);
  if (!Enabled()) params.Style |= WS_DISABLED;
  TCustomForm* main = Application->MainForm();
  // While no main form is set, the form being created is treated as the main one.
  const bool is_main = main == nullptr || main == this;
  // The main form has the taskbar button; the other forms belong to it.
  if (is_main) {
    params.WndParent = nullptr;
    if (Application->MainFormOnTaskbar()) params.ExStyle |= WS_EX_APPWINDOW;
  } else {
    // An owned window stays above its owner and gets no taskbar button of its own.
    params.WndParent = main->Handle();
  }
}

void TCustomForm::FrameSize(int& extra_width, int& extra_height) const {
  DWORD style = 0;
  DWORD ex_style = 0;
  WindowStyles(style, ex_style);
  RECT r = {0, 0, 0, 0};
  // Adjusting an empty rectangle leaves exactly the frame thickness: both side borders in the
  // width, caption plus borders in the height.
  AdjustWindowRectEx(&r, style, FALSE, ex_style);
  extra_width = r.right - r.left;
  extra_height = r.bottom - r.top;
}

TRect TCustomForm::ClientRect() const {
  // With no window yet, the frame is subtracted from the bounds: 320x240 with a 16x39 frame gives
  // a 304x201 client area.
  if (const_cast<TCustomForm*>(this)->HandleAllocated()) return TCustomControl::ClientRect();
  int extra_width = 0;
  int extra_height = 0;
  FrameSize(extra_width, extra_height);
  return TRect(0, 0, Width() - extra_width, Height() - extra_height);
}

void TCustomForm::MoveToScreenCenter() {
  RECT work;
  // Centers in the work area, which leaves out the taskbar; if that query fails the whole screen
  // is used. For example, a 1920x1040 area and a 320x240 form give (800, 400).
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  SetBounds(work.left + (work.right - work.left - Width()) / 2, work.top + (work.bottom - work.top - Height()) / 2,
            Width(), Height());
}

void TCustomForm::SetVisible(bool visible) {
  if (visible == Visible()) return;
  if (!visible) {
    StoreVisible(false);
    // DoHide may free the form or show it again, so the window is hidden only if the form survives
    // and is still meant to be hidden.
    TAliveGuard guard(Alive());
    DoHide();
    if (guard.Alive() && HandleAllocated() && !Visible()) ShowWindow(Handle(), SW_HIDE);
    return;
  }
  TAliveGuard guard(Alive());
  HandleNeeded();
  if (position_ == poScreenCenter) MoveToScreenCenter();
  StoreVisible(true);
  // OnShow runs before the window appears (it may show another form modally first, and may
  // make the controls' windows meanwhile); the controls that have none yet get them next.
  DoShow();
  // OnShow may have destroyed or hidden the form; then nothing more is shown.
  if (!guard.Alive() || !Visible()) return;
  MakeShownChildWindows();
  // A form with WS_EX_NOACTIVATE appears without taking activation.
  ShowWindow(Handle(), ShowsActivated() ? SW_SHOW : SW_SHOWNA);
  // Paints at once instead of waiting for WM_PAINT from the loop.
  UpdateWindow(Handle());
}

bool TCustomForm::ShowsActivated() {
  return (GetWindowLongPtrW(Handle(), GWL_EXSTYLE) & WS_EX_NOACTIVATE) == 0;
}

bool TCustomForm::Showing() const { return const_cast<TCustomForm*>(this)->HandleAllocated() && TCustomControl::Showing(); }

int TCustomForm::ShowModal() {
  // Also refused while already modal, so calling ShowModal again from within its own loop throws.
  if (Visible() || modal_) throw EInvalidOperation(L"Cannot make a visible window modal");
  TComponentPin pin(this);
  if (GetCapture() != nullptr) ReleaseCapture();
  // Activation goes back to this window when TRestore runs.
  HWND active = GetActiveWindow();
  HandleNeeded();
  // The modal form is the one window left enabled.
  TDisabledWindows disabled{Handle(), {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&disabled));
  // Give the other windows back on every way out, the form itself may be gone by then.
  struct TRestore {
    TDisabledWindows* disabled;
    HWND active;
    ~TRestore() {
      for (HWND window : disabled->windows) {
        if (IsWindow(window)) EnableWindow(window, TRUE);
      }
      if (active != nullptr && IsWindow(active)) SetActiveWindow(active);
    }
  } restore{&disabled, active};

  modal_ = true;
  modal_result_ = mrNone;
  SetVisible(true);
  // Once the form is gone, the result is mrCancel and no member is touched.
  if (!pin.Alive()) return mrCancel;
  if (ShowsActivated()) SetForegroundWindow(Handle());
  for (;;) {
    Application->HandleMessage();
    if (!pin.Alive()) return mrCancel;
    // A quit during the modal loop forces mrCancel; terminated_ stays set, so the outer loop ends
    // as well.
    if (Application->Terminated()) modal_result_ = mrCancel;
    if (modal_result_ == mrNone) continue;
    TCloseAction action = caHide;
    on_close_(this, action);
    if (!pin.Alive()) return mrCancel;
    // OnClose can answer caNone to keep the form up, and then the result is cleared and the loop
    // waits again. A terminating application closes it regardless.
    if (action != caNone || Application->Terminated()) break;
    modal_result_ = mrNone;
  }
  // Read before hiding, because hiding runs OnHide.
  const int result = modal_result_;
  SetVisible(false);
  if (!pin.Alive()) return result;
  // modal_ stays true while hiding, so a Close from OnHide only sets a result.
  modal_ = false;
  return result;
}

void TCustomForm::Close() {
  // Close on a modal form only sets mrCancel; ShowModal's loop sees it and runs OnClose itself.
  if (modal_) {
    modal_result_ = mrCancel;
    return;
  }
  TAliveGuard guard(Alive());
  bool can_close = true;
  on_close_query_(this, can_close);
  if (!guard.Alive() || !can_close) return;
  // The main form defaults to caFree and others to caHide. For the main form, any action other
  // than caNone ends the application.
  TCloseAction action = Application->MainForm() == this ? caFree : caHide;
  on_close_(this, action);
  if (!guard.Alive() || action == caNone) return;
  if (Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caFree) {
    Release();
  } else if (action == caMinimize && HandleAllocated()) {
    ShowWindow(Handle(), SW_MINIMIZE);
  }
}

void TCustomForm::BeforeRelease() { Hide(); }

void TCustomForm::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_CLOSE:
      // Routing WM_CLOSE through Close gives OnCloseQuery and OnClose a say. Not passing it on
      // keeps the default handling from destroying the window.
      Close();
      message.Result = 0;
      return;
    default:
      break;
  }
  // The hook sees every other message first; returning true means it was handled and the control's
  // own processing is skipped.
  if (g_form_message_hook != nullptr && g_form_message_hook(this, message)) return;
  TCustomControl::WndProc(message);
}

TFormMessageHook SetFormMessageHook(TFormMessageHook hook) {
  // Returning the previous hook lets a caller chain to it or put it back.
  const TFormMessageHook previous = g_form_message_hook;
  g_form_message_hook = hook;
  return previous;
}

// ---- TApplication

void ApplicationHintTarget(TControl* control, bool destroyed) { Application->HintTargetChanged(control, destroyed); }

TApplication::TApplication() : TComponent(nullptr) {
  SetHintTargetHook(ApplicationHintTarget);
  SetExceptionHook([] { Application->HandleException(); });
}

// Stops the pending timer and hides a shown hint; it does nothing to a timer or window not made
// yet.
void TApplication::CancelHint() {
  if (hint_timer_ != nullptr) hint_timer_->SetEnabled(false);
  if (hint_shown_ && hint_window_ != nullptr) hint_window_->ReleaseHint();
  hint_shown_ = false;
}

// Called with the control under the mouse, or with destroyed set when a control goes away, so
// pointers to the hint window or target are dropped before they dangle.
void TApplication::HintTargetChanged(TControl* control, bool destroyed) {
  if (destroyed) {
    if (control == hint_window_) {
      hint_window_ = nullptr;
      hint_shown_ = false;
    } else if (control == hint_control_) {
      CancelHint();
      hint_control_ = nullptr;
    }
    return;
  }
  // Moving onto the hint window itself keeps the current hint.
  if (control == hint_control_ || (control != nullptr && control == hint_window_)) return;
  CancelHint();
  hint_control_ = control;
  // Only a control with ShowHint set and non-empty hint text starts the pause.
  if (control == nullptr || !control->ShowHint() || control->Hint().empty()) return;
  if (hint_timer_ == nullptr) {
    hint_timer_ = new TTimer(this);
    // Disabled before its handler is set, because SetOnTimer would otherwise start it with the
    // default interval.
    hint_timer_->SetEnabled(false);
    hint_timer_->SetOnTimer(TNotifyEvent::Of<&TApplication::HintTimer>(this));
  }
  hint_timer_->SetInterval(hint_pause_);
  hint_timer_->SetEnabled(true);
}

// One timer does both jobs: the tick after hint_pause_ shows the hint and rearms for
// hint_hide_pause_, and the next tick hides it.
void TApplication::HintTimer(TObject*) {
  hint_timer_->SetEnabled(false);
  if (hint_shown_) {
    CancelHint();
    return;
  }
  if (hint_control_ == nullptr || !hint_control_->Showing()) return;
  if (hint_window_ == nullptr) hint_window_ = new THintWindow(this);
  POINT cursor;
  GetCursorPos(&cursor);
  // Placed 20 pixels below the cursor.
  hint_window_->ActivateHint(TPoint(cursor.x, cursor.y + 20), hint_control_->Hint());
  hint_shown_ = true;
  hint_timer_->SetInterval(hint_hide_pause_);
  hint_timer_->SetEnabled(true);
}

// ---- THintWindow

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  StoreVisible(false);
  SetColor(clInfoBk);
  Font()->SetColor(clInfoText);
  SetControlStyle(ControlStyle() & ~(csCaptureMouse | csClickEvents));
}

void THintWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Replaces rather than adds to the inherited styles: a bordered top-level popup that stays on
  // top and doesn't take activation.
  params.Style = WS_POPUP | WS_BORDER;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  params.WndParent = nullptr;
}

void THintWindow::ActivateHint(TPoint at, const std::wstring& text) {
  SetCaption(text);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  // Text wraps at 300 pixels, and DT_CALCRECT grows r.bottom to the height it needs. The extra 10
  // and 6 pixels cover Paint's insets of 4 and 2 on each side plus the border.
  RECT r = {0, 0, 300, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  SetBounds(at.X, at.Y, r.right + 10, r.bottom + 6);
  StoreVisible(true);
  SetWindowPos(Handle(), HWND_TOPMOST, at.X, at.Y, r.right + 10, r.bottom + 6, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate();
}

void THintWindow::ReleaseHint() {
  StoreVisible(false);
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
}

void THintWindow::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(ClientRect());
  canvas->Brush()->SetStyle(bsClear);
  TRect r = ClientRect();
  r = TRect(r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2);
  canvas->DrawText(Caption(), r, DT_WORDBREAK | DT_NOPREFIX);
}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  // Repeated calls do nothing once started; a failed start leaves the token at 0, so Run skips
  // shutdown.
  if (gdiplus_token_ != 0) return;
  TGdiplusStartupInput input = {1, nullptr, FALSE, FALSE};
  if (GdiplusStartup(&gdiplus_token_, &input, nullptr) != 0) gdiplus_token_ = 0;
}

void TApplication::FormDestroyed(TCustomForm* form) {
  // Clearing a destroyed main form lets later forms be created as their own main form rather than
  // owned by a dead window.
  if (main_form_ == form) main_form_ = nullptr;
}

void TApplication::Run() {
  if (main_form_ != nullptr && show_main_form_) {
    try {
      main_form_->Show();
    } catch (...) {
      // Without its main window the program has nothing left to run: the error is
      // reported and the run ends, as when a form cannot be built.
      HandleException();
      // Skips the loop but still runs the clean-up below.
      terminated_ = true;
    }
  }
  while (!terminated_) {
    try {
      HandleMessage();
    } catch (...) {
      HandleException();
    }
  }
  DestroyComponents();
  // The timer and hint window were created with the application as owner, so the pointers are
  // cleared after DestroyComponents.
  hint_timer_ = nullptr;
  hint_window_ = nullptr;
  hint_shown_ = false;
  DrainReleasedComponents();
  if (gdiplus_token_ != 0) {
    GdiplusShutdown(gdiplus_token_);
    gdiplus_token_ = 0;
  }
}

// Only posts WM_QUIT; terminated_ is set when a loop takes that message, so the current handler
// finishes first.
void TApplication::Terminate() { PostQuitMessage(0); }

bool TApplication::ProcessMessage() {
  MSG msg;
  // False only when the queue is empty.
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void TApplication::HandleMessage() {
  // When idle, pending releases are processed before sleeping in WaitMessage, and again after each
  // message.
  if (!ProcessMessage()) {
    DrainReleasedComponents();
    WaitMessage();
  }
  DrainReleasedComponents();
}

void TApplication::ProcessMessages() {
  while (!terminated_ && ProcessMessage()) {
  }
  DrainReleasedComponents();
}

std::wstring TApplication::ExeName() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // GetModuleFileNameW returns the full buffer size when it truncates, so the buffer doubles
    // (260, 520, 1040) until the length comes back smaller.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void TApplication::ShowException(const std::exception& error) {
  std::wstring title = title_;
  // With no title set, the executable name without folder or extension is used, so dir\\Tool.exe
  // gives Tool.
  if (title.empty()) {
    title = ExeName();
    const size_t slash = title.find_last_of(L"\\/");
    if (slash != std::wstring::npos) title.erase(0, slash + 1);
    const size_t dot = title.find_last_of(L'.');
    if (dot != std::wstring::npos) title.erase(dot);
  }
  std::wstring message = ExceptionMessage(error);
  // A full stop is added unless one is present; an empty message stays empty.
  if (!message.empty() && message.back() != L'.') message += L'.';
  MessageBoxW(nullptr, message.c_str(), title.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

void TApplication::HandleException() {
  // Must run inside a catch block: the bare throw rethrows the exception being handled, and the
  // outer try keeps anything thrown by OnException or the box from escaping.
  try {
    try {
      throw;
    } catch (const std::exception& error) {
      if (on_exception_.Assigned()) {
        on_exception_(this, error);
      } else {
        ShowException(error);
      }
    } catch (...) {
      // Exceptions not derived from std::exception are reported with an empty message.
      const Exception unknown(L"");
      if (on_exception_.Assigned()) {
        on_exception_(this, unknown);
      } else {
        ShowException(unknown);
      }
    }
  } catch (...) {
    // An exception while showing one has nowhere left to go.
  }
}

void ShowMessage(const std::wstring& text) {
  std::wstring title = Application->Title();
  if (title.empty()) {
    title = Application->ExeName();
    const size_t slash = title.find_last_of(L"\\/");
    if (slash != std::wstring::npos) title.erase(0, slash + 1);
    const size_t dot = title.find_last_of(L'.');
    if (dot != std::wstring::npos) title.erase(dot);
  }
  // Uses the same title rule as ShowException, but the box is owned by the active window.
  MessageBoxW(GetActiveWindow(), text.c_str(), title.c_str(), MB_OK);
}
