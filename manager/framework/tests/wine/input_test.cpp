// Mouse and keyboard: the click rule with posted and with real (xdotool) input, capture,
// OnChange only on a real change, dropped key presses, and the messages a replaced
// WindowProc must see.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/tests/wine/gui_test_support.h"

namespace {

// Windowed test control that records, on each press, whether its own window already held the mouse
// capture before the base MouseDown ran.
class TClickBox : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Overwritten by every press, so it reflects only the latest one.
  bool captured_on_press = false;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
    // GetCapture is read before the base call, so a true value shows the capture was taken before
    // MouseDown was dispatched, not by the base MouseDown.
    captured_on_press = GetCapture() == Handle();
    TCustomControl::MouseDown(button, shift, x, y);
  }
};

// Borderless form at (100, 100), 320x240, with a windowed box at (20, 20), 100x60, and a
// windowless label at (150, 20), 100x30; both report clicks into clicks_.
class InputTest : public ::testing::Test {
 public:
  void SetUp() override {
    form_ = new TForm(nullptr);
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(100, 100, 320, 240);
    box_ = new TClickBox(form_);
    box_->SetParent(form_);
    box_->SetBounds(20, 20, 100, 60);
    box_->SetOnClick(TNotifyEvent::Of<&InputTest::Clicked>(this));
    label_ = new TLabel(form_);
    label_->SetParent(form_);
    // Without AutoSize the label keeps the 100x30 bounds the click points below rely on.
    label_->SetAutoSize(false);
    label_->SetBounds(150, 20, 100, 30);
    label_->SetOnClick(TNotifyEvent::Of<&InputTest::Clicked>(this));
  }
  void TearDown() override { delete form_; }

  // Appends every sender, so repeated clicks on the same control are counted by ClicksOf.
  void Clicked(TObject* sender) { clicks_.push_back(sender); }
  void Changed(TObject*) { ++changes_; }
  // Setting the key to 0 is how a handler drops a character; the test then expects the text
  // unchanged.
  void DropDigits(TObject*, wchar_t& key) {
    if (key >= L'0' && key <= L'9') key = 0;
  }
  int ClicksOf(TObject* control) const { return static_cast<int>(std::count(clicks_.begin(), clicks_.end(), control)); }
  // Screen point of a client point of a control.
  TPoint Screen(TControl* control, int x, int y) { return control->ClientToScreen(TPoint(x, y)); }

  TForm* form_ = nullptr;
  TClickBox* box_ = nullptr;
  TLabel* label_ = nullptr;
  std::vector<TObject*> clicks_;
  int changes_ = 0;
};

TEST_F(InputTest, PostedClicksFollowTheClickRule) {
  ShowAndSettle(form_);
  struct Case {
    const char* what;
    TPoint down;
    TPoint up;
    int clicks;
  };
  // The box is 100x60 in client pixels, so x 100 and y 60 are the first points outside it: {100,
  // 10} is one past the right edge.
  const Case cases[] = {
      {"inside, inside", {10, 10}, {90, 50}, 1},
      {"inside, outside right", {10, 10}, {100, 10}, 0},
      {"inside, outside below", {10, 10}, {10, 60}, 0},
      {"inside, far outside (negative)", {10, 10}, {-5, -5}, 0},
  };
  for (const Case& c : cases) {
    clicks_.clear();
    PostClick(box_->Handle(), c.down, c.up);
    PumpFor(100);
    EXPECT_EQ(ClicksOf(box_), c.clicks) << c.what;
  }
  // A release without a press is no click.
  clicks_.clear();
  // Only a release is posted, with no press before it.
  PostMessageW(box_->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  PumpFor(100);
  EXPECT_EQ(ClicksOf(box_), 0);
}

TEST_F(InputTest, PostedClicksOnAWindowlessControlFollowTheClickRule) {
  ShowAndSettle(form_);
  // The label has no window, so both points go to the form's window in form client coordinates:
  // (160, 30) is the label's (10, 10) and (240, 45) still lies within its 150..250 by 20..50.
  PostClick(form_->Handle(), {160, 30}, {240, 45});
  PumpFor(100);
  EXPECT_EQ(ClicksOf(label_), 1);
  clicks_.clear();
  // Released over the form beside the label: the label keeps the capture, but no click.
  PostClick(form_->Handle(), {160, 30}, {280, 30});
  PumpFor(100);
  EXPECT_EQ(ClicksOf(label_), 0);
  EXPECT_EQ(ClicksOf(form_), 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, RealPressMoveAndReleaseOutsideIsNoClick) {
  ShowAndSettle(form_);
  // xdotool moves the real pointer in screen coordinates, so client points are converted first.
  const TPoint inside = Screen(box_, 30, 30);
  const TPoint outside = Screen(box_, 150, 150);
  // Xdotool pumps messages for 150 ms after each command, so the expectations that follow see the
  // handled input.
  ASSERT_TRUE(Xdotool(L"mousemove " + std::to_wstring(inside.X) + L" " + std::to_wstring(inside.Y)));
  ASSERT_TRUE(Xdotool(L"mousedown 1"));
  EXPECT_TRUE(box_->captured_on_press);
  EXPECT_EQ(GetCapture(), box_->Handle());
  ASSERT_TRUE(Xdotool(L"mousemove " + std::to_wstring(outside.X) + L" " + std::to_wstring(outside.Y)));
  ASSERT_TRUE(Xdotool(L"mouseup 1"));
  EXPECT_EQ(ClicksOf(box_), 0);
  EXPECT_EQ(GetCapture(), nullptr);

  ASSERT_TRUE(Xdotool(L"mousemove " + std::to_wstring(inside.X) + L" " + std::to_wstring(inside.Y)));
  ASSERT_TRUE(Xdotool(L"click 1"));
  EXPECT_EQ(ClicksOf(box_), 1);

  // The same on the windowless label: a real drag off it is no click, a real click is one.
  const TPoint on_label = Screen(label_, 10, 10);
  ASSERT_TRUE(Xdotool(L"mousemove " + std::to_wstring(on_label.X) + L" " + std::to_wstring(on_label.Y)));
  ASSERT_TRUE(Xdotool(L"mousedown 1"));
  // For the windowless label the capture is held by the form's window.
  EXPECT_EQ(GetCapture(), form_->Handle());
  // From the label's (10, 10) this lands at y 110, far below its 30-pixel height.
  ASSERT_TRUE(Xdotool(L"mousemove_relative 0 100"));
  ASSERT_TRUE(Xdotool(L"mouseup 1"));
  EXPECT_EQ(ClicksOf(label_), 0);
  ASSERT_TRUE(Xdotool(L"mousemove " + std::to_wstring(on_label.X) + L" " + std::to_wstring(on_label.Y) +
                      L" click 1"));
  EXPECT_EQ(ClicksOf(label_), 1);
}

TEST_F(InputTest, OnChangeOnlyOnARealChange) {
  auto* edit = new TEdit(form_);
  edit->SetOnChange(TNotifyEvent::Of<&InputTest::Changed>(this));
  // Without a window yet.
  edit->SetText(L"16");
  EXPECT_EQ(changes_, 1);
  edit->SetText(L"16");
  EXPECT_EQ(changes_, 1);
  // With a window: the edit reports every assignment, OnChange only the changes.
  edit->SetParent(form_);
  edit->SetBounds(20, 120, 120, 22);
  // Creating the window must not count the text it takes over: changes_ stays 1.
  ShowAndSettle(form_);
  EXPECT_EQ(edit->Text(), L"16");
  EXPECT_EQ(changes_, 1);
  edit->SetText(L"16");
  EXPECT_EQ(changes_, 1);
  edit->SetText(L"32");
  EXPECT_EQ(changes_, 2);
  // A direct WM_SETTEXT with the current text reaches the window but is no change.
  SendMessageW(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"32"));
  EXPECT_EQ(changes_, 2);
  // Typing changes it; a key that is dropped does not.
  edit->SetFocus();
  // Puts the caret after "32", so the typed '0' appends and gives "320".
  SendMessageW(edit->Handle(), EM_SETSEL, 2, 2);
  PostMessageW(edit->Handle(), WM_CHAR, L'0', 1);
  PumpFor(100);
  EXPECT_EQ(edit->Text(), L"320");
  EXPECT_EQ(changes_, 3);
  edit->SetOnKeyPress(TKeyPressEvent::Of<&InputTest::DropDigits>(this));
  PostMessageW(edit->Handle(), WM_CHAR, L'5', 1);
  PumpFor(100);
  EXPECT_EQ(edit->Text(), L"320");
  EXPECT_EQ(changes_, 3);
}

// Replaces a control's WindowProc, logs every message and hands it on.
class TMessageLog {
 public:
  // The previous WindowProc is saved before the replacement, and Handle forwards each message to
  // it; a second Install on the same log would lose the first saved method.
  void Install(TControl* control) {
    previous_ = control->WindowProc();
    control->SetWindowProc(TWndMethod::Of<&TMessageLog::Handle>(this));
  }
  void Handle(TMessage& message) {
    // Logged before forwarding, so messages are recorded even when a later handler in the chain
    // ends the control's life.
    messages.push_back(message.Msg);
    previous_(message);
  }
  bool Saw(UINT msg) const { return std::find(messages.begin(), messages.end(), msg) != messages.end(); }
  std::vector<UINT> messages;

 private:
  TWndMethod previous_;
};

TEST_F(InputTest, LeaveHoverCaptureAndEraseReachAReplacedWindowProc) {
  TMessageLog log;
  const TWndMethod original = box_->WindowProc();
  log.Install(box_);
  EXPECT_FALSE(box_->WindowProc() == original);
  ShowAndSettle(form_);
  const TPoint inside = Screen(box_, 50, 30);
  ASSERT_TRUE(Xdotool(L"mousemove " + std::to_wstring(inside.X) + L" " + std::to_wstring(inside.Y)));
  // Asks for WM_MOUSELEAVE and for WM_MOUSEHOVER after 100 ms over the box.
  TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE | TME_HOVER, box_->Handle(), 100};
  ASSERT_TRUE(TrackMouseEvent(&track));
  EXPECT_TRUE(PumpUntil([&] { return log.Saw(WM_MOUSEHOVER); }, 3000));
  // From client x 50, 200 pixels right is past the box's 100-pixel width.
  ASSERT_TRUE(Xdotool(L"mousemove_relative 200 0"));
  EXPECT_TRUE(PumpUntil([&] { return log.Saw(WM_MOUSELEAVE); }, 3000));
  // WM_CAPTURECHANGED is checked right after ReleaseCapture, without pumping.
  SetCapture(box_->Handle());
  ReleaseCapture();
  EXPECT_TRUE(log.Saw(WM_CAPTURECHANGED));
  // RDW_UPDATENOW paints before RedrawWindow returns, so erase and paint can be checked without
  // pumping.
  RedrawWindow(box_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_TRUE(log.Saw(WM_ERASEBKGND));
  EXPECT_TRUE(log.Saw(WM_PAINT));
  // The chain reached the control's own WndProc: the click still works.
  PostClick(box_->Handle(), {5, 5}, {5, 5});
  PumpFor(100);
  EXPECT_EQ(ClicksOf(box_), 1);
}

TEST_F(InputTest, ChildWindowsFollowWhenTheSystemScrollsThem) {
  auto* panel = new TPanel(form_);
  panel->SetParent(form_);
  panel->SetBounds(10, 100, 200, 120);
  auto* inner = new TPanel(panel);
  inner->SetParent(panel);
  inner->SetBounds(5, 40, 50, 20);
  auto* caption = new TLabel(panel);
  caption->SetParent(panel);
  caption->SetBounds(70, 40, 50, 20);
  ShowAndSettle(form_);
  // The system moves only child windows: inner goes from top 40 to 15, while the windowless
  // caption stays at 40.
  ScrollWindow(panel->Handle(), 0, -25, nullptr, nullptr);
  PumpFor(50);
  EXPECT_EQ(inner->Top(), 15);
  EXPECT_EQ(inner->Left(), 5);
  // ScrollBy moves every control: inner (5, 15) becomes (8, 25), caption (70, 40) becomes (73,
  // 50).
  panel->ScrollBy(3, 10);
  PumpFor(50);
  EXPECT_EQ(inner->Left(), 8);
  EXPECT_EQ(inner->Top(), 25);
  EXPECT_EQ(caption->Top(), 50);
  EXPECT_EQ(caption->Left(), 73);
}

}  // namespace
