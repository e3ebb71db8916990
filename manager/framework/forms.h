// Forms and the application object.
//
// The first form created through Application->CreateForm is the main form: Run shows it and
// runs the message loop until Terminate; closing the main form terminates. ShowModal disables
// the program's other windows and runs a nested loop (timers and every other message keep
// flowing) until ModalResult is set; closing a modal form sets mrCancel (2).
#pragma once

#include <windows.h>

#include <exception>
#include <string>

#include "framework/controls.h"

enum TPosition { poDesigned, poScreenCenter };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = TEvent<TObject*, TCloseAction&>;
using TCloseQueryEvent = TEvent<TObject*, bool&>;

class TCustomForm : public TCustomControl {
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  // Fires OnCreate once. CreateForm calls it after the constructor; a form made with `new`
  // calls it itself (handlers bound in the derived constructor then exist).
  void AfterConstruction();

  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  // Forms are never scaled; the property is kept for the code that checks it.
  bool Scaled() const { return scaled_; }
  void SetScaled(bool scaled) { scaled_ = scaled; }

  int ModalResult() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }
  bool Modal() const { return modal_; }
  int ShowModal();
  void Close();

  void SetVisible(bool visible) override;
  bool Showing() const override;
  TRect ClientRect() const override;

  TNotifyEvent OnCreate() const { return on_create_; }
  void SetOnCreate(TNotifyEvent handler) { on_create_ = handler; }
  TNotifyEvent OnShow() const { return on_show_; }
  void SetOnShow(TNotifyEvent handler) { on_show_ = handler; }
  TNotifyEvent OnHide() const { return on_hide_; }
  void SetOnHide(TNotifyEvent handler) { on_hide_ = handler; }
  TNotifyEvent OnPaint() const { return on_paint_; }
  void SetOnPaint(TNotifyEvent handler) { on_paint_ = handler; }
  TCloseEvent OnClose() const { return on_close_; }
  void SetOnClose(TCloseEvent handler) { on_close_ = handler; }
  TCloseQueryEvent OnCloseQuery() const { return on_close_query_; }
  void SetOnCloseQuery(TCloseQueryEvent handler) { on_close_query_ = handler; }

  void WndProc(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  virtual void DoCreate();
  virtual void DoShow();
  virtual void DoHide();
  void BeforeRelease() override;

 private:
  void MoveToScreenCenter();
  void WindowStyles(DWORD& style, DWORD& ex_style) const;
  void FrameSize(int& extra_width, int& extra_height) const;
  // A form whose window has WS_EX_NOACTIVATE (from CreateParams) shows, modal or not, without
  // taking the activation.
  bool ShowsActivated();

  TBorderStyle border_style_ = bsSizeable;
  TPosition position_ = poDesigned;
  bool scaled_ = true;
  int modal_result_ = mrNone;
  bool modal_ = false;
  bool created_ = false;
  TNotifyEvent on_create_;
  TNotifyEvent on_show_;
  TNotifyEvent on_hide_;
  TNotifyEvent on_paint_;
  TCloseEvent on_close_;
  TCloseQueryEvent on_close_query_;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// The form that contains a control (itself for a form), or nullptr.
TCustomForm* GetParentForm(TControl* control);

// Offered every message a form gets (WM_CLOSE aside) before the form handles it; true when it
// answered the message. The program installs it (the control dump's answer, control_dump.h).
using TFormMessageHook = bool (*)(TCustomForm* form, TMessage& message);
// Answers the hook it replaces.
TFormMessageHook SetFormMessageHook(TFormMessageHook hook);

// The small window that shows a control's Hint.
class THintWindow : public TCustomControl {
 public:
  explicit THintWindow(TComponent* owner);
  // Shows `text` with its top-left corner at a screen point.
  void ActivateHint(TPoint at, const std::wstring& text);
  void ReleaseHint();

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
};

using TExceptionEvent = TEvent<TObject*, const std::exception&>;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Starts GDI+ (the pie chart draws with it).
  void Initialize();

  template <typename T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    form->AfterConstruction();
    if (main_form_ == nullptr) main_form_ = form;
  }

  TCustomForm* MainForm() const { return main_form_; }
  bool MainFormOnTaskbar() const { return main_form_on_taskbar_; }
  void SetMainFormOnTaskbar(bool on_taskbar) { main_form_on_taskbar_ = on_taskbar; }
  bool ShowMainForm() const { return show_main_form_; }
  void SetShowMainForm(bool show) { show_main_form_ = show; }
  const std::wstring& Title() const { return title_; }
  void SetTitle(const std::wstring& title) { title_ = title; }

  // Shows the main form, runs the message loop until Terminate, then destroys the forms.
  void Run();
  // Ends the message loop (and any modal loop) at the next message.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles one message, or waits for one when none is queued.
  void HandleMessage();
  // Handles every queued message and returns.
  void ProcessMessages();

  // The full path of the running program.
  std::wstring ExeName() const;

  // A message box with the exception's message.
  void ShowException(const std::exception& error);
  // Inside a catch block: OnException when set, ShowException otherwise.
  void HandleException();
  TExceptionEvent OnException() const { return on_exception_; }
  void SetOnException(TExceptionEvent handler) { on_exception_ = handler; }

  // A control with ShowHint and a Hint shows it after the pointer rested on it this long.
  UINT HintPause() const { return hint_pause_; }
  void SetHintPause(UINT ms) { hint_pause_ = ms; }
  UINT HintHidePause() const { return hint_hide_pause_; }
  void SetHintHidePause(UINT ms) { hint_hide_pause_ = ms; }
  // The hint on the screen now, or nullptr.
  THintWindow* ActiveHint() const { return hint_shown_ ? hint_window_ : nullptr; }

  // Used by the forms.
  void FormDestroyed(TCustomForm* form);

 private:
  friend void ApplicationHintTarget(TControl*, bool);
  bool ProcessMessage();
  void HintTargetChanged(TControl* control, bool destroyed);
  void HintTimer(TObject*);
  void CancelHint();

  TCustomForm* main_form_ = nullptr;
  bool main_form_on_taskbar_ = false;
  bool show_main_form_ = true;
  bool terminated_ = false;
  std::wstring title_;
  ULONG_PTR gdiplus_token_ = 0;
  TExceptionEvent on_exception_;
  UINT hint_pause_ = 500;
  UINT hint_hide_pause_ = 2500;
  TControl* hint_control_ = nullptr;
  THintWindow* hint_window_ = nullptr;
  class TTimer* hint_timer_ = nullptr;
  bool hint_shown_ = false;
};

extern TApplication* Application;

// The framework's plain message box, owned by the active form.
void ShowMessage(const std::wstring& text);
