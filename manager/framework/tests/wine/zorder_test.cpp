// Windowless controls: painted after the parent, bottom first, clipped, beneath windowed
// siblings (checked on the screen's pixels); mouse messages to the topmost one under the
// pointer, by posted messages and by real pointer motion.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/tests/wine/gui_test_support.h"

namespace {

constexpr TColor kFormColor = 0x303030;
constexpr TColor kRed = 0x0000E0, kGreen = 0x00C000, kBlue = 0xE00000, kYellow = 0x00E0E0;

class TSwatch : public TGraphicControl {
 public:
  TSwatch(TComponent* owner, const wchar_t* name, TColor color, std::vector<std::wstring>* log)
      : TGraphicControl(owner), color_(color), log_(log) {
    SetName(name);
    SetControlStyle(ControlStyle() | csOpaque);
  }
  int enters = 0;
  int leaves = 0;

  void WndProc(TMessage& message) override {
    if (message.Msg == CM_MOUSEENTER) ++enters;
    if (message.Msg == CM_MOUSELEAVE) ++leaves;
    TGraphicControl::WndProc(message);
  }

 protected:
  void Paint() override {
    // Paints more than its bounds: the parent's clipping must cut it.
    Canvas()->Brush()->SetColor(color_);
    Canvas()->FillRect(TRect(-50, -50, Width() + 50, Height() + 50));
    log_->push_back(Name());
  }

 private:
  TColor color_;
  std::vector<std::wstring>* log_;
};

class ZOrderTest : public ::testing::Test {
 public:
  void SetUp() override {
    form_ = new TForm(nullptr);
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(200, 150, 300, 200);
    form_->SetColor(kFormColor);
    red_ = Swatch(L"red", kRed, TRect(20, 20, 140, 140));
    green_ = Swatch(L"green", kGreen, TRect(60, 60, 180, 180));
    // A windowed sibling created before the blue swatch still covers it.
    panel_ = new TPanel(form_);
    panel_->SetParent(form_);
    panel_->SetBevelOuter(bvNone);
    panel_->SetColor(kYellow);
    panel_->SetBounds(200, 80, 80, 80);
    blue_ = Swatch(L"blue", kBlue, TRect(100, 100, 240, 150));
  }
  void TearDown() override { delete form_; }

  TSwatch* Swatch(const wchar_t* name, TColor color, const TRect& bounds) {
    auto* swatch = new TSwatch(form_, name, color, &paint_log_);
    swatch->SetParent(form_);
    swatch->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    swatch->SetOnClick(TNotifyEvent::Of<&ZOrderTest::Clicked>(this));
    return swatch;
  }
  void Clicked(TObject* sender) { clicks_.push_back(static_cast<TComponent*>(sender)->Name()); }
  TColor At(const TScreenShot& shot, int x, int y) const {
    const TPoint p = form_->ClientToScreen(TPoint(x, y));
    return shot.Pixel(p.X, p.Y);
  }
  TRect FormOnScreen() const { return TRect::FromSize(form_->Left(), form_->Top(), form_->Width(), form_->Height()); }

  TForm* form_ = nullptr;
  TSwatch* red_ = nullptr;
  TSwatch* green_ = nullptr;
  TSwatch* blue_ = nullptr;
  TPanel* panel_ = nullptr;
  std::vector<std::wstring> paint_log_;
  std::vector<std::wstring> clicks_;
};

TEST_F(ZOrderTest, PaintedBottomFirstClippedAndBeneathWindowedSiblings) {
  ShowAndSettle(form_);
  paint_log_.clear();
  RedrawWindow(form_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(paint_log_, (std::vector<std::wstring>{L"red", L"green", L"blue"}));

  TScreenShot shot;
  ASSERT_TRUE(shot.Take(FormOnScreen()));
  struct Sample {
    int x, y;
    TColor color;
  } samples[] = {
      {5, 5, kFormColor},      // outside every swatch (and outside their overdrawn margins)
      {30, 30, kRed},          // red only
      {70, 70, kGreen},        // green over red
      {110, 110, kBlue},       // blue over green over red
      {170, 170, kGreen},      // green's own corner
      {185, 185, kFormColor},  // past green: its overdraw was clipped
      {230, 120, kYellow},     // the windowed panel covers blue
      {195, 120, kBlue},       // beside the panel, blue again
  };
  for (const Sample& s : samples) EXPECT_EQ(At(shot, s.x, s.y), s.color) << s.x << "," << s.y;

  red_->BringToFront();
  form_->Update();
  ASSERT_TRUE(shot.Take(FormOnScreen()));
  EXPECT_EQ(At(shot, 70, 70), kRed);
  EXPECT_EQ(At(shot, 110, 110), kRed);
  EXPECT_EQ(At(shot, 150, 120), kBlue);
  EXPECT_EQ(At(shot, 230, 120), kYellow);

  red_->Hide();
  form_->Update();
  ASSERT_TRUE(shot.Take(FormOnScreen()));
  EXPECT_EQ(At(shot, 30, 30), kFormColor);
  EXPECT_EQ(At(shot, 70, 70), kGreen);
}

TEST_F(ZOrderTest, PostedMouseGoesToTheTopmostVisibleWindowlessControl) {
  ShowAndSettle(form_);
  struct Case {
    TPoint at;
    const wchar_t* expected;
  } cases[] = {{{30, 30}, L"red"}, {{70, 70}, L"green"}, {{110, 110}, L"blue"}, {{5, 5}, nullptr}};
  for (const Case& c : cases) {
    clicks_.clear();
    PostClick(form_->Handle(), c.at, c.at);
    PumpFor(80);
    if (c.expected == nullptr) {
      EXPECT_TRUE(clicks_.empty());
    } else {
      EXPECT_EQ(clicks_, (std::vector<std::wstring>{c.expected})) << c.at.X;
    }
  }
  blue_->Hide();
  green_->SetEnabled(false);
  clicks_.clear();
  PostClick(form_->Handle(), {110, 110}, {110, 110});
  PumpFor(80);
  EXPECT_EQ(clicks_, (std::vector<std::wstring>{L"red"}));
}

TEST_F(ZOrderTest, RealPointerEntersLeavesAndClicksTheTopmost) {
  ShowAndSettle(form_);
  auto move_to = [&](int x, int y) {
    const TPoint p = form_->ClientToScreen(TPoint(x, y));
    return Xdotool(L"mousemove " + std::to_wstring(p.X) + L" " + std::to_wstring(p.Y));
  };
  ASSERT_TRUE(move_to(5, 5));
  ASSERT_TRUE(move_to(30, 30));
  EXPECT_EQ(red_->enters, 1);
  ASSERT_TRUE(move_to(110, 110));
  EXPECT_EQ(red_->leaves, 1);
  EXPECT_EQ(blue_->enters, 1);
  EXPECT_EQ(green_->enters, 0);
  ASSERT_TRUE(Xdotool(L"click 1"));
  EXPECT_EQ(clicks_, (std::vector<std::wstring>{L"blue"}));
  // Leaving the form altogether leaves the control too.
  ASSERT_TRUE(move_to(-50, -50));
  EXPECT_TRUE(PumpUntil([&] { return blue_->leaves == 1; }, 2000));
}

}  // namespace
