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

// ---- Windowed controls make their windows when they and their parents are shown

namespace {

// Three overlapping panels on a form whose window exists before they are added (as a
// layered form's does), the form not shown yet; the middle one starts hidden when
// `middle_hidden`. The middle one holds an edit whose text is set before any window of
// theirs exists.
struct TLatePanels {
  TForm* form = nullptr;
  TPanel* panels[3] = {};
  TEdit* edit = nullptr;

  explicit TLatePanels(bool middle_hidden) {
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(220, 160, 240, 160);
    form->HandleNeeded();
    const TColor colors[3] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
      panels[i] = new TPanel(form);
      panels[i]->SetBevelOuter(bvNone);
      panels[i]->SetColor(colors[i]);
      panels[i]->SetBounds(20 + 40 * i, 20 + 20 * i, 120, 100);
      if (i == 1 && middle_hidden) panels[i]->SetVisible(false);
      panels[i]->SetParent(form);
      if (i == 1) {
        edit = new TEdit(form);
        edit->SetText(L"kept");
        edit->SetParent(panels[i]);
      }
    }
  }
  ~TLatePanels() { delete form; }

  int Windows() const {
    int count = 0;
    for (const TWinControl* c : {static_cast<TWinControl*>(panels[0]), static_cast<TWinControl*>(panels[1]),
                                 static_cast<TWinControl*>(panels[2]), static_cast<TWinControl*>(edit)}) {
      count += c->HandleAllocated() ? 1 : 0;
    }
    return count;
  }
  // The panels' windows from the top of the z-order down, as indexes.
  std::vector<int> Order() const {
    std::vector<int> order;
    for (HWND w = GetWindow(form->Handle(), GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
      for (int i = 0; i < 3; ++i) {
        if (panels[i]->HandleAllocated() && panels[i]->Handle() == w) order.push_back(i);
      }
    }
    return order;
  }
};

TEST(LateWindows, ChildWindowsComeWhenShownAndAHiddenOneWhereItWouldHaveLain) {
  TLatePanels eager(false);
  TLatePanels late(true);
  // The form is not shown: none of its controls has a window yet.
  EXPECT_EQ(eager.Windows(), 0);
  EXPECT_EQ(late.Windows(), 0);

  ShowAndSettle(late.form);
  // Shown, the visible panels have theirs; the hidden one, and the edit inside it, not.
  EXPECT_TRUE(late.panels[0]->HandleAllocated());
  EXPECT_TRUE(late.panels[2]->HandleAllocated());
  EXPECT_FALSE(late.panels[1]->HandleAllocated());
  EXPECT_FALSE(late.edit->HandleAllocated());
  EXPECT_EQ(late.Order().size(), 2u);

  late.panels[1]->SetVisible(true);
  ASSERT_TRUE(late.panels[1]->HandleAllocated());
  ASSERT_TRUE(late.edit->HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(late.panels[1]->Handle()));
  EXPECT_TRUE(IsWindowVisible(late.edit->Handle()));
  EXPECT_EQ(late.edit->Text(), L"kept");
  wchar_t shown[16] = {};
  GetWindowTextW(late.edit->Handle(), shown, 16);
  EXPECT_STREQ(shown, L"kept");

  ShowAndSettle(eager.form);
  EXPECT_EQ(eager.Windows(), 4);
  EXPECT_EQ(late.Order(), eager.Order());
  EXPECT_EQ(late.Order().size(), 3u);

  // On the screen: the late panel covers or lies under its neighbours as the eager one does.
  TScreenShot eager_shot, late_shot;
  eager.form->Hide();
  late.form->Update();
  PumpFor(100);
  ASSERT_TRUE(late_shot.Take(TRect::FromSize(late.form->Left(), late.form->Top(), 240, 160)));
  late.form->Hide();
  ShowAndSettle(eager.form);
  ASSERT_TRUE(eager_shot.Take(TRect::FromSize(eager.form->Left(), eager.form->Top(), 240, 160)));
  for (const TPoint p : {TPoint(70, 50), TPoint(150, 90), TPoint(110, 70)}) {
    EXPECT_EQ(late_shot.Pixel(late.form->Left() + p.X, late.form->Top() + p.Y),
              eager_shot.Pixel(eager.form->Left() + p.X, eager.form->Top() + p.Y))
        << p.X << "," << p.Y;
  }
}

TEST(LateWindows, BroughtToTheFrontOrSentBackBeforeItsWindowItLiesThereWhenShown) {
  // Panels 0, 1 and 2 overlap; before the form shows, 0 is brought to the front and 2 sent
  // to the back. Made in their new order, the windows would stack them the other way round.
  TLatePanels panels(false);
  panels.panels[0]->BringToFront();
  panels.panels[2]->SendToBack();
  ShowAndSettle(panels.form);
  EXPECT_EQ(panels.Order(), (std::vector<int>{0, 1, 2}));
  TScreenShot shot;
  ASSERT_TRUE(shot.Take(TRect::FromSize(panels.form->Left(), panels.form->Top(), 240, 160)));
  // Where all three overlap, the front one shows; where 1 and 2 do, 1.
  EXPECT_EQ(shot.Pixel(panels.form->Left() + 110, panels.form->Top() + 70), kRed);
  EXPECT_EQ(shot.Pixel(panels.form->Left() + 150, panels.form->Top() + 90), kGreen);
}

// OnShow comes before the controls' windows: it sees none, and a handle it asks for there
// (the form counts as shown, its controls have no windows yet) makes one window for each
// control on the way, no second one. The form then appears with all of them.
struct TShowWatcher {
  TPanel* panel = nullptr;
  TEdit* edit = nullptr;
  bool panel_had_window = true;
  HWND edit_window = nullptr;
  void Shown(TObject*) {
    panel_had_window = panel->HandleAllocated();
    edit_window = edit->Handle();
  }
};

TEST(LateWindows, OnShowComesFirstAndAHandleAskedForThereMakesOneWindowEach) {
  TForm* form = new TForm(nullptr);
  form->SetBounds(240, 180, 200, 120);
  TShowWatcher watcher;
  watcher.panel = new TPanel(form);
  watcher.panel->SetParent(form);
  watcher.edit = new TEdit(form);
  watcher.edit->SetParent(watcher.panel);
  form->SetOnShow(TNotifyEvent::Of<&TShowWatcher::Shown>(&watcher));
  form->HandleNeeded();
  ShowAndSettle(form);
  EXPECT_FALSE(watcher.panel_had_window);
  ASSERT_NE(watcher.edit_window, nullptr);
  EXPECT_EQ(watcher.edit->Handle(), watcher.edit_window);
  EXPECT_EQ(GetParent(watcher.edit_window), watcher.panel->Handle());
  for (HWND parent : {watcher.panel->Handle(), form->Handle()}) {
    int children = 0;
    for (HWND w = GetWindow(parent, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) ++children;
    EXPECT_EQ(children, 1);
  }
  EXPECT_TRUE(IsWindowVisible(watcher.panel->Handle()));
  EXPECT_TRUE(IsWindowVisible(watcher.edit_window));
  delete form;
}

}  // namespace
