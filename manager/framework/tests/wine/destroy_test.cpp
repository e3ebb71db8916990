// Destroying a control from its own event handler: with delete and with Release, windowed and
// windowless, from a click and from an edit's change notification.
#include <gtest/gtest.h>

#include "framework/tests/wine/gui_test_support.h"

namespace {

class TClickBox : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
};

class DestroyTest : public ::testing::Test {
 public:
  void SetUp() override {
    form_ = new TForm(nullptr);
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(60, 60, 300, 200);
  }
  void TearDown() override { delete form_; }

  void DeleteSender(TObject* sender) {
    ++calls_;
    delete sender;
  }
  void ReleaseSender(TObject* sender) {
    ++calls_;
    auto* control = static_cast<TControl*>(sender);
    control->Release();
    // Still usable until the handler is done, but already off its parent.
    parent_after_release_ = control->Parent();
    tag_after_release_ = control->Tag();
  }
  // Refills a "list": destroys every control on the panel, the clicked one included, and
  // makes new ones, as a page does from a row's button.
  void Refill(TObject*) {
    ++calls_;
    while (panel_->ControlCount() > 0) panel_->Controls(panel_->ControlCount() - 1)->Release();
    for (int i = 0; i < 3; ++i) {
      auto* row = new TClickBox(panel_);
      row->SetParent(panel_);
      row->SetBounds(0, i * 20, 100, 18);
      row->SetOnClick(TNotifyEvent::Of<&DestroyTest::Refill>(this));
    }
  }

  TForm* form_ = nullptr;
  TPanel* panel_ = nullptr;
  int calls_ = 0;
  TWinControl* parent_after_release_ = reinterpret_cast<TWinControl*>(1);
  intptr_t tag_after_release_ = 0;
};

TEST_F(DestroyTest, WindowedControlDeletedInItsOwnClick) {
  auto* box = new TClickBox(form_);
  box->SetParent(form_);
  box->SetBounds(10, 10, 80, 40);
  box->SetOnClick(TNotifyEvent::Of<&DestroyTest::DeleteSender>(this));
  ShowAndSettle(form_);
  HWND window = box->Handle();
  PostClick(window, {5, 5}, {6, 6});
  PumpFor(200);
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(form_->ControlCount(), 0);
  EXPECT_EQ(form_->ComponentCount(), 0);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(DestroyTest, WindowlessControlDeletedInItsOwnClick) {
  auto* label = new TLabel(form_);
  label->SetParent(form_);
  label->SetAutoSize(false);
  label->SetBounds(20, 30, 100, 20);
  label->SetCaption(L"delete me");
  label->SetOnClick(TNotifyEvent::Of<&DestroyTest::DeleteSender>(this));
  ShowAndSettle(form_);
  PostClick(form_->Handle(), {25, 35}, {30, 36});
  PumpFor(200);
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(form_->ControlCount(), 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DestroyTest, ReleaseDefersTheDestructionUntilTheHandlerReturned) {
  auto* box = new TClickBox(form_);
  box->SetParent(form_);
  box->SetBounds(10, 10, 80, 40);
  box->SetTag(42);
  box->SetOnClick(TNotifyEvent::Of<&DestroyTest::ReleaseSender>(this));
  ShowAndSettle(form_);
  PostClick(box->Handle(), {5, 5}, {6, 6});
  PumpFor(200);
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(parent_after_release_, nullptr);
  EXPECT_EQ(tag_after_release_, 42);
  EXPECT_EQ(form_->ComponentCount(), 0);
}

TEST_F(DestroyTest, ARowHandlerRefillsTheListItsButtonIsOn) {
  panel_ = new TPanel(form_);
  panel_->SetParent(form_);
  panel_->SetBounds(0, 0, 200, 100);
  Refill(nullptr);
  calls_ = 0;
  ShowAndSettle(form_);
  for (int round = 0; round < 3; ++round) {
    TControl* second = panel_->Controls(1);
    PostClick(static_cast<TWinControl*>(second)->Handle(), {5, 5}, {5, 5});
    PumpFor(150);
    EXPECT_EQ(calls_, round + 1);
    EXPECT_EQ(panel_->ControlCount(), 3);
    EXPECT_EQ(panel_->ComponentCount(), 3);
  }
}

TEST_F(DestroyTest, EditDeletedInItsOwnChangeNotification) {
  auto* edit = new TEdit(form_);
  edit->SetParent(form_);
  edit->SetBounds(10, 10, 120, 22);
  edit->SetOnChange(TNotifyEvent::Of<&DestroyTest::DeleteSender>(this));
  ShowAndSettle(form_);
  HWND window = edit->Handle();
  // The change arrives while the edit's own window procedure handles the new text.
  edit->SetText(L"gone");
  PumpFor(100);
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(form_->ControlCount(), 0);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
