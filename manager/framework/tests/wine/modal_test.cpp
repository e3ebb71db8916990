// ShowModal: the result a button sets, closing gives mrCancel (2), the other windows are
// disabled meanwhile, timers fire inside the modal loop, and the form takes the activation
// unless its window has WS_EX_NOACTIVATE.
#include <gtest/gtest.h>

#include "framework/tests/wine/gui_test_support.h"

namespace {

// A push button of the test: its click sets the form's ModalResult to its Tag.
class TResultButton : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;

 protected:
  // The modal result is the button's Tag, set on the form found through GetParentForm before the
  // base Click runs.
  void Click() override {
    GetParentForm(this)->SetModalResult(static_cast<int>(Tag()));
    TCustomControl::Click();
  }
};

class ModalTest : public ::testing::Test {
 public:
  void SetUp() override {
    owner_form_ = new TForm(nullptr);
    owner_form_->SetBorderStyle(bsNone);
    owner_form_->SetBounds(10, 10, 200, 100);
    // The owner is shown first so it is a live window the modal loop can disable.
    ShowAndSettle(owner_form_);
    MakeDialog(new TForm(nullptr));
  }
  // Builds a dialog with a button tagged mrYes and a 60 ms timer that starts only when the dialog
  // is shown.
  void MakeDialog(TForm* dialog) {
    dialog_ = dialog;
    dialog_->SetBorderStyle(bsNone);
    dialog_->SetPosition(poScreenCenter);
    dialog_->SetBounds(0, 0, 240, 120);
    dialog_->SetOnShow(TNotifyEvent::Of<&ModalTest::DialogShown>(this));
    yes_ = new TResultButton(dialog_);
    yes_->SetParent(dialog_);
    yes_->SetBounds(20, 80, 80, 30);
    yes_->SetTag(mrYes);
    timer_ = new TTimer(dialog_);
    timer_->SetInterval(60);
    timer_->SetEnabled(false);
    timer_->SetOnTimer(TNotifyEvent::Of<&ModalTest::Tick>(this));
  }
  void TearDown() override {
    delete dialog_;
    delete owner_form_;
  }

  void DialogShown(TObject*) {
    ++shows_;
    timer_->SetEnabled(true);
  }
  // Watches the modal state for a few ticks, then acts.
  void Tick(TObject*) {
    ++ticks_;
    // OR-ed, so it records whether the owner was disabled at any tick.
    owner_disabled_ = owner_disabled_ || !IsWindowEnabled(owner_form_->Handle());
    dialog_visible_ = IsWindowVisible(dialog_->Handle()) != FALSE;
    dialog_active_ = GetActiveWindow() == dialog_->Handle();
    // Ticks 1..4 only observe; the fifth, about 300 ms after show, stops the timer and acts.
    if (ticks_ != 5) return;
    timer_->SetEnabled(false);
    // Posted, so the modal loop dispatches the click and Click's ModalResult ends ShowModal.
    if (action_ == kClickYes) PostClick(yes_->Handle(), {10, 10}, {12, 12});
    if (action_ == kClose) PostMessageW(dialog_->Handle(), WM_CLOSE, 0, 0);
  }

  enum { kClickYes, kClose } action_ = kClickYes;
  TForm* owner_form_ = nullptr;
  TForm* dialog_ = nullptr;
  TResultButton* yes_ = nullptr;
  TTimer* timer_ = nullptr;
  int shows_ = 0;
  int ticks_ = 0;
  bool owner_disabled_ = false;
  bool dialog_visible_ = false;
  bool dialog_active_ = false;
};

// A form that never takes the activation, as a splash picture does.
class TNoActivateForm : public TForm {
 public:
  using TForm::TForm;

 protected:
  void CreateParams(TCreateParams& params) override {
    TForm::CreateParams(params);
    // WS_EX_NOACTIVATE keeps the window from becoming the active one when it is shown.
    params.ExStyle |= WS_EX_NOACTIVATE;
  }
};

TEST_F(ModalTest, AButtonSetsTheResult) {
  EXPECT_EQ(dialog_->ShowModal(), mrYes);
  EXPECT_EQ(ticks_, 5);
  EXPECT_EQ(shows_, 1);
  EXPECT_TRUE(owner_disabled_);
  EXPECT_TRUE(dialog_visible_);
  // Once ShowModal has returned, the owner is enabled again.
  EXPECT_TRUE(IsWindowEnabled(owner_form_->Handle()));
  EXPECT_FALSE(dialog_->Visible());
  EXPECT_FALSE(IsWindowVisible(dialog_->Handle()));
}

TEST_F(ModalTest, TheFormIsActiveUnlessItsWindowRefusesTheActivation) {
  struct Case {
    bool no_activate;
    bool active;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    if (c.no_activate) {
      delete dialog_;
      ticks_ = 0;
      // Counters are reset for the new dialog; dialog_active_ starts true so only a tick can make
      // it false.
      owner_disabled_ = dialog_visible_ = false;
      dialog_active_ = true;
      MakeDialog(new TNoActivateForm(nullptr));
    }
    EXPECT_EQ(dialog_->ShowModal(), mrYes) << c.no_activate;
    EXPECT_TRUE(dialog_visible_) << c.no_activate;
    EXPECT_EQ(dialog_active_, c.active) << c.no_activate;
    EXPECT_TRUE(owner_disabled_) << "modal either way";
    EXPECT_TRUE(IsWindowEnabled(owner_form_->Handle()));
  }
}

TEST_F(ModalTest, ClosingGivesCancelAndTheFormCanBeShownAgain) {
  action_ = kClose;
  EXPECT_EQ(dialog_->ShowModal(), 2);
  // ticks_ is reset so the second show acts again on its fifth tick; OnShow enables the timer
  // again.
  ticks_ = 0;
  action_ = kClickYes;
  EXPECT_EQ(dialog_->ShowModal(), mrYes);
  EXPECT_EQ(shows_, 2);
}

TEST_F(ModalTest, CentredOnTheScreen) {
  action_ = kClose;
  dialog_->ShowModal();
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  // For a 1024-pixel screen: (1024 - 240) / 2 = 392.
  EXPECT_EQ(dialog_->Left(), (screen_width - 240) / 2);
}

TEST_F(ModalTest, AVisibleFormCannotBeShownModally) {
  dialog_->Show();
  EXPECT_THROW(dialog_->ShowModal(), EInvalidOperation);
  // Hidden again, so it is not left visible when TearDown deletes it.
  dialog_->Hide();
}

// A timer of another form keeps firing while a modal form waits.
class TTickCounter {
 public:
  void Tick(TObject*) { ++ticks; }
  int ticks = 0;
};

TEST_F(ModalTest, TimersOfOtherFormsFireInsideTheModalLoop) {
  TTickCounter counter;
  // Owned by the owner form but deleted before the test returns, while the local counter it calls
  // is still alive.
  auto* other = new TTimer(owner_form_);
  other->SetInterval(20);
  other->SetOnTimer(TNotifyEvent::Of<&TTickCounter::Tick>(&counter));
  EXPECT_EQ(dialog_->ShowModal(), mrYes);
  // The modal loop lasts about five 60 ms dialog ticks, room for many 20 ms ticks, so at least 5
  // is expected.
  EXPECT_GE(counter.ticks, 5);
  delete other;
}

}  // namespace
