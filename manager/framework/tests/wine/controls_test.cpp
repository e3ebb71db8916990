// The standard controls the pages lean on: labels (auto-size, word wrap, transparency,
// greyed when disabled), images (auto-size, Canvas.Pixels, opaque or alpha drawing, a
// reassigned OnMouseDown), edits (colour, OnExit, OnMouseWheel), hints, the taskbar button.
#include <gtest/gtest.h>

#include "framework/tests/wine/gui_test_support.h"

namespace {

// A mid-dark form colour, visible through a transparent label. Its 0x40 channels also appear in
// the alpha-blend expectation.
constexpr TColor kFormColor = 0x404040;

class ControlsTest : public ::testing::Test {
 public:
  // The form is not shown here; each test adds its controls first, then calls ShowAndSettle.
  void SetUp() override {
    form_ = new TForm(nullptr);
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(120, 80, 400, 300);
    form_->SetColor(kFormColor);
    form_->Font()->SetName(L"Arial");
    form_->Font()->SetSize(9);
  }
  // The form owns every control added through these helpers, so deleting it frees them all.
  void TearDown() override { delete form_; }

  // The helper leaves AutoSize as the label's default; the size tests rely on that default being
  // on.
  TLabel* Label(const std::wstring& caption, int left, int top) {
    auto* label = new TLabel(form_);
    label->SetParent(form_);
    label->SetLeft(left);
    label->SetTop(top);
    label->SetCaption(caption);
    return label;
  }
  TColor ScreenAt(const TScreenShot& shot, int x, int y) {
    // The client point is converted to screen coordinates, because the shot is indexed by screen
    // position.
    const TPoint p = form_->ClientToScreen(TPoint(x, y));
    return shot.Pixel(p.X, p.Y);
  }
  // With bsNone the window rectangle is the form's whole area on screen.
  TRect FormOnScreen() const { return TRect::FromSize(form_->Left(), form_->Top(), form_->Width(), form_->Height()); }

  void Pressed(TObject*, TMouseButton button, TShiftState, int x, int y) {
    // Each press is stored as {button, x, y} so that it compares as one vector.
    presses_.push_back({static_cast<int>(button), x, y});
  }
  void Exited(TObject*) { ++exits_; }
  void Wheel(TObject*, TShiftState, int delta, TPoint, bool& handled) {
    wheel_ += delta;
    // Setting handled marks the wheel message as consumed.
    handled = true;
  }

  TForm* form_ = nullptr;
  std::vector<std::vector<int>> presses_;
  int exits_ = 0;
  int wheel_ = 0;
};

TEST_F(ControlsTest, LabelsSizeThemselvesToTheirCaption) {
  TLabel* label = Label(L"Disk", 10, 10);
  const int short_width = label->Width();
  const int line_height = label->Height();
  EXPECT_GT(short_width, 10);
  EXPECT_GE(line_height, 12);
  label->SetCaption(L"Disk and junction");
  EXPECT_GT(label->Width(), short_width);
  EXPECT_EQ(label->Height(), line_height);
  label->SetCaption(L"");
  // An empty caption still keeps one line's height.
  EXPECT_EQ(label->Height(), line_height);
  // Word wrap keeps the width and grows the height.
  TLabel* wrapped = Label(L"", 10, 40);
  // AutoSize is off while the width is set, so switching it back on with word wrap keeps 60 and
  // grows only the height.
  wrapped->SetAutoSize(false);
  wrapped->SetWidth(60);
  wrapped->SetWordWrap(true);
  wrapped->SetCaption(L"one two three four five six");
  wrapped->SetAutoSize(true);
  EXPECT_LE(wrapped->Width(), 60);
  EXPECT_GE(wrapped->Height(), 3 * line_height);
  // Switched off, the size is the caller's.
  TLabel* fixed = Label(L"x", 10, 120);
  fixed->SetAutoSize(false);
  fixed->SetBounds(10, 120, 200, 30);
  fixed->SetCaption(L"much longer than before");
  EXPECT_EQ(fixed->Width(), 200);
  EXPECT_EQ(fixed->Height(), 30);
}

TEST_F(ControlsTest, LabelsMeasureAgainWhenTheirSizeCanChange) {
  // After each change the label has the size a new label with the same caption and font has.
  auto fresh_size = [&](const TLabel* model) {
    // An unparented label with the same font and caption auto-sizes itself, which gives the
    // reference size. const_cast is needed because Font() is not const.
    TLabel fresh(nullptr);
    fresh.Font()->Assign(const_cast<TLabel*>(model)->Font());
    fresh.SetCaption(model->Caption());
    return TPoint(fresh.Width(), fresh.Height());
  };
  TLabel* label = Label(L"WWWW", 10, 10);
  const int width = label->Width();
  const int height = label->Height();
  // A colour changes neither the size nor the font's handle.
  const HFONT handle = label->Font()->Handle();
  label->Font()->SetColor(clRed);
  EXPECT_EQ(label->Font()->Handle(), handle);
  label->SetLeft(40);
  EXPECT_EQ(label->Width(), width);
  EXPECT_EQ(label->Height(), height);
  label->Font()->SetHeight(-30);
  EXPECT_GT(label->Height(), height + 10);
  struct Step {
    const wchar_t* caption;
    const wchar_t* face;
    int height;
    TFontStyles style;
  };
  // Each step changes one of face, height, style or caption, so each change on its own must
  // trigger a fresh measurement.
  const Step steps[] = {{L"WWWW", L"Arial", -12, 0},         {L"WWWW", L"Marlett", -12, 0},
                        {L"WWWW", L"Arial", -12, fsBold},    {L"iiiiiiiiii", L"Arial", -12, fsBold},
                        {L"iiiiiiiiii", L"Arial", -20, 0},   {L"WW", L"Tahoma", -20, fsItalic}};
  for (const Step& step : steps) {
    label->Font()->SetName(step.face);
    label->Font()->SetHeight(step.height);
    label->Font()->SetStyle(step.style);
    label->SetCaption(step.caption);
    const TPoint expected = fresh_size(label);
    EXPECT_EQ(label->Width(), expected.X) << step.face << " " << step.height << " " << step.caption;
    EXPECT_EQ(label->Height(), expected.Y) << step.face << " " << step.height << " " << step.caption;
  }
  // A wrapped caption is measured again at a new width.
  TLabel* wrapped = Label(L"", 10, 60);
  wrapped->SetAutoSize(false);
  wrapped->SetWidth(200);
  wrapped->SetWordWrap(true);
  wrapped->SetCaption(L"one two three four five six");
  wrapped->SetAutoSize(true);
  const int lines_wide = wrapped->Height();
  wrapped->SetAutoSize(false);
  wrapped->SetWidth(50);
  wrapped->SetAutoSize(true);
  // The same wrapped text at 50 pixels wide needs more lines than at 200.
  EXPECT_GT(wrapped->Height(), lines_wide);
}

TEST_F(ControlsTest, TwentyFourBitPicturesReachTheWindowWithTheirColours) {
  // Several sizes with odd widths (rows padded to 4 bytes): the rows arrive in their order
  // and each channel in its place.
  const int sizes[][2] = {{13, 9}, {67, 71}, {151, 87}};
  int top = 5;
  for (const auto& size : sizes) {
    TBitmap picture(size[0], size[1], pf24bit);
    for (int y = 0; y < size[1]; ++y) {
      auto* p = static_cast<uint8_t*>(picture.ScanLine(y));
      for (int x = 0; x < size[0]; ++x, p += 3) {
        // The values depend on both x and y, so a swapped row or channel changes the colour;
        // uint8_t wraps values above 255.
        p[0] = static_cast<uint8_t>(x * 3 + y);  // blue
        p[1] = static_cast<uint8_t>(y * 2);      // green
        p[2] = static_cast<uint8_t>(255 - x);    // red
      }
    }
    auto* image = new TImage(form_);
    image->SetParent(form_);
    image->SetAutoSize(true);
    image->SetLeft(5);
    image->SetTop(top);
    image->Picture()->SetBitmap(&picture);
    // Images are stacked down the form with a 5-pixel gap, and the check loop repeats the same
    // walk.
    top += size[1] + 5;
  }
  ShowAndSettle(form_);
  TScreenShot shot;
  ASSERT_TRUE(shot.Take(FormOnScreen()));
  top = 5;
  for (const auto& size : sizes) {
    int wrong = 0;
    for (int y = 0; y < size[1]; ++y) {
      for (int x = 0; x < size[0]; ++x) {
        // TColor keeps red in the low byte and blue in the high byte, the reverse of the bitmap's
        // byte order.
        const TColor expected = static_cast<TColor>(static_cast<uint8_t>(255 - x) |
                                                    (static_cast<uint8_t>(y * 2) << 8) |
                                                    (static_cast<uint8_t>(x * 3 + y) << 16));
        // Mismatches are counted instead of asserted one by one, which gives a single failure line
        // per size.
        if (ScreenAt(shot, 5 + x, top + y) != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << size[0] << "x" << size[1];
    top += size[1] + 5;
  }
}

TEST_F(ControlsTest, OpaqueAndTransparentLabelsAndGreyText) {
  TLabel* opaque = Label(L"", 10, 10);
  opaque->SetAutoSize(false);
  opaque->SetBounds(10, 10, 60, 20);
  opaque->SetColor(clMaroon);
  TLabel* transparent = Label(L"", 100, 10);
  transparent->SetAutoSize(false);
  transparent->SetBounds(100, 10, 60, 20);
  transparent->SetColor(clMaroon);
  transparent->SetTransparent(true);
  TLabel* greyed = Label(L"WWW", 10, 60);
  greyed->Font()->SetHeight(-40);
  greyed->Font()->SetStyle(fsBold);
  greyed->Font()->SetColor(clWhite);
  greyed->SetTransparent(true);
  greyed->SetEnabled(false);
  ShowAndSettle(form_);
  TScreenShot shot;
  ASSERT_TRUE(shot.Take(FormOnScreen()));
  // The opaque label fills with maroon, while the transparent one shows the form colour beneath
  // it.
  EXPECT_EQ(ScreenAt(shot, 30, 20), clMaroon);
  EXPECT_EQ(ScreenAt(shot, 130, 20), kFormColor);
  // Greyed text: the cores of large bold glyphs have the system's grey text colour exactly.
  int grey = 0;
  int white = 0;
  for (int y = greyed->Top(); y < greyed->Top() + greyed->Height(); ++y) {
    for (int x = greyed->Left(); x < greyed->Left() + greyed->Width(); ++x) {
      const TColor c = ScreenAt(shot, x, y);
      // The grey is compared exactly against GetSysColor. With no white pixel, the disabled label
      // never painted its own font colour.
      if (c == static_cast<TColor>(ColorToRGB(clGrayText))) ++grey;
      if (c == clWhite) ++white;
    }
  }
  EXPECT_GT(grey, 50);
  EXPECT_EQ(white, 0);
}

TEST_F(ControlsTest, ImagesSizeToThePictureAndDrawByAlphaFormat) {
  TBitmap picture(40, 30, pf32bit);
  for (int y = 0; y < 30; ++y) {
    auto* p = static_cast<uint8_t*>(picture.ScanLine(y));
    for (int x = 0; x < 40; ++x, p += 4) {
      // White at half alpha, premultiplied.
      p[0] = p[1] = p[2] = 128;
      p[3] = 128;
    }
  }
  auto* blended = new TImage(form_);
  blended->SetParent(form_);
  blended->SetAutoSize(true);
  blended->SetLeft(10);
  blended->SetTop(10);
  picture.SetAlphaFormat(afPremultiplied);
  blended->Picture()->SetBitmap(&picture);
  EXPECT_EQ(blended->Width(), 40);
  EXPECT_EQ(blended->Height(), 30);
  auto* opaque = new TImage(form_);
  opaque->SetParent(form_);
  opaque->SetBounds(100, 10, 40, 30);
  picture.SetAlphaFormat(afIgnored);
  opaque->Picture()->SetBitmap(&picture);
  // Canvas.Pixels of an image reads and writes its picture.
  auto* drawn = new TImage(form_);
  drawn->SetParent(form_);
  drawn->SetBounds(200, 10, 20, 20);
  // Drawing on an image with no picture creates one the size of the image, 20x20.
  drawn->Canvas()->SetPixels(3, 4, clLime);
  EXPECT_EQ(drawn->Picture()->Width(), 20);
  EXPECT_EQ(drawn->Canvas()->Pixels(3, 4), clLime);
  ShowAndSettle(form_);
  TScreenShot shot;
  ASSERT_TRUE(shot.Take(FormOnScreen()));
  // The blend is 128 + 0x40 × 127 / 255 = 128 + 31 = 159 on red and blue, with 2 allowed for
  // rounding.
  const int expected = 128 + 0x40 * 127 / 255;
  const TColor over_form = ScreenAt(shot, 20, 20);
  EXPECT_NEAR(over_form & 0xFF, expected, 2);
  EXPECT_NEAR((over_form >> 16) & 0xFF, expected, 2);
  // The same pixels with afIgnored are copied as-is: 128 on every channel.
  EXPECT_EQ(ScreenAt(shot, 110, 20), 0x808080);
  EXPECT_EQ(ScreenAt(shot, 203, 14), clLime);
}

TEST_F(ControlsTest, AReassignedMouseDownHandlerCanChainThePreviousOne) {
  auto* image = new TImage(form_);
  image->SetParent(form_);
  image->SetBounds(10, 10, 50, 50);
  image->SetOnMouseDown(TMouseEvent::Of<&ControlsTest::Pressed>(this));
  // A second handler that keeps the first, as a drag delegate does.
  struct TDelegate {
    void Handle(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
      ++calls;
      previous(sender, button, shift, x, y);
    }
    TMouseEvent previous;
    int calls = 0;
  } delegate;
  // The current handler is copied before it is replaced, so the delegate can call it.
  delegate.previous = image->OnMouseDown();
  image->SetOnMouseDown(TMouseEvent::Of<&TDelegate::Handle>(&delegate));
  ShowAndSettle(form_);
  // The click goes to the form at client point (15, 25). The image sits at (10, 10), so the
  // handler must receive (5, 15) in image coordinates.
  PostMessageW(form_->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(15, 25));
  PostMessageW(form_->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(15, 25));
  PumpFor(100);
  EXPECT_EQ(delegate.calls, 1);
  ASSERT_EQ(presses_.size(), 1u);
  EXPECT_EQ(presses_[0], (std::vector<int>{mbRight, 5, 15}));
  image->SetOnMouseDown(delegate.previous);
  // TMouseEvent equality compares the bound method and object, so restoring the saved handler
  // gives back the original.
  EXPECT_TRUE(image->OnMouseDown() == TMouseEvent::Of<&ControlsTest::Pressed>(this));
}

TEST_F(ControlsTest, EditColoursExitAndWheel) {
  auto* edit = new TEdit(form_);
  edit->SetParent(form_);
  edit->SetBorderStyle(bsNone);
  edit->SetAlignment(taCenter);
  edit->SetColor(clNavy);
  edit->SetBounds(10, 10, 91, 16);
  edit->SetText(L"1");
  edit->SetOnExit(TNotifyEvent::Of<&ControlsTest::Exited>(this));
  edit->SetOnMouseWheel(TMouseWheelEvent::Of<&ControlsTest::Wheel>(this));
  auto* other = new TEdit(form_);
  other->SetParent(form_);
  other->SetBounds(10, 50, 91, 20);
  ShowAndSettle(form_);
  EXPECT_EQ(GetWindowLongW(edit->Handle(), GWL_STYLE) & ES_CENTER, ES_CENTER);
  // bsNone on an edit removes the sunken client edge.
  EXPECT_EQ(GetWindowLongW(edit->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  TScreenShot shot;
  ASSERT_TRUE(shot.Take(FormOnScreen()));
  EXPECT_EQ(ScreenAt(shot, 12, 12), clNavy);
  edit->SetFocus();
  other->SetFocus();
  // Moving focus from edit to other fires the edit's OnExit once.
  EXPECT_EQ(exits_, 1);
  const TPoint at = edit->ClientToScreen(TPoint(5, 5));
  // WM_MOUSEWHEEL takes the delta in the high word of wParam, as an unsigned WORD, and the pointer
  // in screen coordinates in lParam.
  SendMessageW(edit->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(at.X, at.Y));
  EXPECT_EQ(wheel_, -WHEEL_DELTA);
  edit->SetReadOnly(true);
  EXPECT_EQ(GetWindowLongW(edit->Handle(), GWL_STYLE) & ES_READONLY, ES_READONLY);
}

TEST_F(ControlsTest, HintsShowAfterThePointerRestsAndGoWhenItLeaves) {
  auto* label = Label(L"hover me", 20, 20);
  label->SetHint(L"Add");
  label->SetShowHint(true);
  // The hint pause is an Application-wide setting, so it is shortened here and set back to 500 at
  // the end.
  Application->SetHintPause(100);
  ShowAndSettle(form_);
  const TPoint on = label->ClientToScreen(TPoint(5, 5));
  // Xdotool moves the real pointer, so the hint is triggered by genuine mouse input rather than
  // posted messages.
  ASSERT_TRUE(Xdotool(L"mousemove " + std::to_wstring(on.X) + L" " + std::to_wstring(on.Y)));
  ASSERT_TRUE(Xdotool(L"mousemove_relative 1 1"));
  ASSERT_TRUE(PumpUntil([] { return Application->ActiveHint() != nullptr; }, 3000));
  THintWindow* hint = Application->ActiveHint();
  EXPECT_EQ(hint->Caption(), L"Add");
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));
  // A 150-pixel move downward takes the pointer well off the label, so the hint must go.
  ASSERT_TRUE(Xdotool(L"mousemove_relative 0 150"));
  EXPECT_TRUE(PumpUntil([] { return Application->ActiveHint() == nullptr; }, 3000));
  EXPECT_FALSE(IsWindowVisible(hint->Handle()));
  Application->SetHintPause(500);
}

TEST_F(ControlsTest, TheMainFormHasTheTaskbarButtonAndOwnsTheOthers) {
  struct TMain : TForm {
    using TForm::TForm;
  };
  // The setting is global and must be on before CreateForm, so it is switched off again at the
  // end.
  Application->SetMainFormOnTaskbar(true);
  TMain* main = nullptr;
  Application->CreateForm(main);
  main->SetBorderStyle(bsNone);
  EXPECT_EQ(GetWindowLongW(main->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, WS_EX_APPWINDOW);
  EXPECT_EQ(GetWindow(main->Handle(), GW_OWNER), nullptr);
  TForm* second = nullptr;
  Application->CreateForm(second);
  // A form created after the main form is owned by it and gets no taskbar button of its own.
  EXPECT_EQ(GetWindow(second->Handle(), GW_OWNER), main->Handle());
  EXPECT_EQ(GetWindowLongW(second->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  delete second;
  delete main;
  Application->SetMainFormOnTaskbar(false);
}

}  // namespace
