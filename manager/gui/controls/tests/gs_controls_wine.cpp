// The gs controls and the ready-made buttons on a real form under Wine, with the flat test
// skin (every state picture one solid colour): pictures chosen by hover (xdotool), press,
// disabling and checking are read back from the screen; clicks, the check cycle, radio
// groups, tabs, the panel's snapshot and the image control's sizing are checked as state.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>

#include "gui/controls/ready_made.h"
#include "gui/graphics/image.h"
#include "gui/tests/wine/gui_wine_support.h"

namespace {

using namespace gs;

bool Near(TColor a, TColor b, int tolerance = 3) {
  return abs(RedOf(a) - RedOf(b)) <= tolerance && abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
         abs(BlueOf(a) - BlueOf(b)) <= tolerance;
}

// Pictures loaded so far (decoded or copied), to see when a state's picture is first read.
uint32_t Loads() {
  const SkinLoadStatistics totals = SkinLoadTotals();
  return totals.decoded + totals.copied;
}

std::string Hex(TColor c) {
  char text[16];
  snprintf(text, sizeof(text), "%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return text;
}

// The colour in the middle of a flat skin picture.
TColor SkinColor(const std::wstring& name) {
  TBitmap bitmap;
  LoadSkinImage(SkinFolder(Application->ExeName()) + name, &bitmap);
  if (bitmap.Empty()) {
    ADD_FAILURE() << "missing skin picture";
    return 0;
  }
  return BitmapColor(&bitmap, bitmap.Width() / 2, bitmap.Height() / 2);
}

bool MoveTo(TPoint p) { return Xdotool(L"mousemove " + std::to_wstring(p.X) + L" " + std::to_wstring(p.Y)); }

TColor ScreenPixel(TPoint p) {
  TScreenShot shot;
  if (!shot.Take(TRect::FromSize(p.X, p.Y, 1, 1))) {
    ADD_FAILURE() << "no screenshot";
    return 0;
  }
  return shot.Pixel(p.X, p.Y);
}

// Waits until the screen shows `expected` at a point; answers the last colour seen.
TColor WaitForColor(TPoint p, TColor expected, DWORD timeout_ms = 3000) {
  TColor seen = 0;
  PumpUntil([&] {
    seen = ScreenPixel(p);
    return Near(seen, expected);
  }, timeout_ms);
  return seen;
}

struct Counter {
  int clicks = 0;
  int enters = 0;
  int leaves = 0;
  void Clicked(TObject*) { ++clicks; }
  void Entered(TObject*) { ++enters; }
  void Left(TObject*) { ++leaves; }
};

constexpr TColor kBackground = 0x604020;

class GsControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(GuiWorkFolder().empty()) << "run through scripts/wine-gui.sh";
    form_ = new TForm(nullptr);
    form_->SetBorderStyle(bsNone);
    form_->SetColor(0x303030);
    form_->SetBounds(100, 100, 520, 320);
    background_ = std::make_unique<TBitmap>(520, 320);
    background_->Canvas()->Brush()->SetColor(kBackground);
    background_->Canvas()->FillRect(TRect(0, 0, 520, 320));
    // Park the pointer away from the form, so that no control starts hovered.
    MoveTo(TPoint(900, 700));
  }
  void TearDown() override {
    Xdotool(L"mouseup 1");
    delete form_;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  TPoint Screen(TControl* control, int x, int y) { return control->ClientToScreen(TPoint(x, y)); }
  void Settle() { ShowAndSettle(form_); }
  // A real click through the pointer.
  void RealClick(TControl* control, int x, int y) {
    MoveTo(Screen(control, x, y));
    PumpFor(150);
    Xdotool(L"click 1");
    PumpFor(250);
  }

  TForm* form_ = nullptr;
  std::unique_ptr<TBitmap> background_;
  Counter counter_;
};

TEST_F(GsControlsTest, StateButtonShowsEachStatePictureAndClicksOnlyInside) {
  const uint32_t loads_before = Loads();
  auto* button = new StateButton(form_, L"Says hello", L"OK", L"button\\button", 30, 20, background_.get());
  // Only the raised picture is read with the button; each other state's when first shown.
  EXPECT_EQ(Loads() - loads_before, 1u);
  button->SetOnClick(TNotifyEvent::Of<&Counter::Clicked>(&counter_));
  button->SetOnMouseEnter(TNotifyEvent::Of<&Counter::Entered>(&counter_));
  button->SetOnMouseLeave(TNotifyEvent::Of<&Counter::Left>(&counter_));
  EXPECT_EQ(button->Width(), 100);
  EXPECT_EQ(button->Height(), 28);
  EXPECT_EQ(button->Left(), 20);
  EXPECT_EQ(button->Top(), 30);
  EXPECT_EQ(button->Caption(), L"OK");
  EXPECT_TRUE(button->ShowHint());
  EXPECT_EQ(button->Hint(), L"Says hello");
  EXPECT_EQ(button->Font()->Color(), 0xD2D2D2);
  EXPECT_EQ(button->TextEffect()->Hovered()->Opacity(), 160);
  EXPECT_EQ(button->TextEffect()->Sunken()->OffsetX(), 0);
  Settle();

  // The corner, away from the caption and its glow.
  const TPoint corner = Screen(button, 3, 3);
  const TColor raised = SkinColor(L"button\\button_n.png");
  const TColor sunken = SkinColor(L"button\\button_d.png");
  const TColor hovered = SkinColor(L"button\\button_o.png");
  const TColor disabled = SkinColor(L"button\\button_x.png");
  EXPECT_TRUE(Near(WaitForColor(corner, raised), raised)) << Hex(ScreenPixel(corner));
  const uint32_t loads_before_hover = Loads();

  MoveTo(Screen(button, 8, 8));
  EXPECT_TRUE(PumpUntil([&] { return button->Hot(); }));
  EXPECT_TRUE(Near(WaitForColor(corner, hovered), hovered)) << "hover " << Hex(ScreenPixel(corner));
  EXPECT_EQ(counter_.enters, 1);
  EXPECT_EQ(Loads() - loads_before_hover, 1u) << "the hovered picture is read on the first hover";

  Xdotool(L"mousedown 1");
  EXPECT_TRUE(Near(WaitForColor(corner, sunken), sunken)) << "pressed " << Hex(ScreenPixel(corner));
  EXPECT_TRUE(button->MousePressed());
  Xdotool(L"mouseup 1");
  EXPECT_TRUE(PumpUntil([&] { return counter_.clicks == 1; }));
  EXPECT_TRUE(Near(WaitForColor(corner, hovered), hovered)) << "released " << Hex(ScreenPixel(corner));

  // Pressed, dragged off and released outside: still sunken while held, and no click.
  Xdotool(L"mousedown 1");
  EXPECT_TRUE(Near(WaitForColor(corner, sunken), sunken));
  MoveTo(Screen(button, 150, 8));
  PumpFor(300);
  EXPECT_TRUE(Near(ScreenPixel(corner), sunken)) << "held outside " << Hex(ScreenPixel(corner));
  Xdotool(L"mouseup 1");
  PumpFor(300);
  EXPECT_EQ(counter_.clicks, 1);
  EXPECT_TRUE(Near(WaitForColor(corner, raised), raised)) << "left " << Hex(ScreenPixel(corner));
  EXPECT_FALSE(button->Hot());
  EXPECT_GE(counter_.leaves, 1);

  // Disabled: its own picture, and clicks are ignored.
  button->SetEnabled(false);
  EXPECT_TRUE(Near(WaitForColor(corner, disabled), disabled)) << "disabled " << Hex(ScreenPixel(corner));
  RealClick(button, 8, 8);
  EXPECT_EQ(counter_.clicks, 1);
  EXPECT_TRUE(Near(ScreenPixel(corner), disabled));
  // A posted click reaches the disabled window; it must not click either.
  PostClick(button->Handle(), TPoint(8, 8), TPoint(8, 8));
  PumpFor(200);
  EXPECT_EQ(counter_.clicks, 1);
}

TEST_F(GsControlsTest, ButtonFallbacksResizeAndModalResult) {
  auto* button = new GsButton(form_);
  button->SetParent(form_);
  button->SetLeft(40);
  button->SetTop(40);
  button->SetInputBkgnd(background_.get());
  TBitmap raised;
  LoadSkinImage(SkinFolder(Application->ExeName()) + L"X\\x_n.png", &raised);
  TBitmap hovered;
  LoadSkinImage(SkinFolder(Application->ExeName()) + L"X\\x_o.png", &hovered);
  ASSERT_FALSE(raised.Empty());
  button->Appearance()->SetRaised(&raised);
  button->Appearance()->SetHovered(&hovered);
  // The control follows the size of its Raised picture.
  EXPECT_EQ(button->Width(), raised.Width());
  EXPECT_EQ(button->Height(), raised.Height());
  TBitmap wide(80, 24, pf32bit);
  button->Appearance()->SetRaised(&wide);
  EXPECT_EQ(button->Width(), 80);
  EXPECT_EQ(button->Height(), 24);
  button->Appearance()->SetRaised(&raised);
  button->SetOnClick(TNotifyEvent::Of<&Counter::Clicked>(&counter_));
  button->SetModalResult(mrOk);
  Settle();

  const TPoint corner = Screen(button, 2, 2);
  EXPECT_TRUE(Near(WaitForColor(corner, SkinColor(L"X\\x_n.png")), SkinColor(L"X\\x_n.png")));
  // Without a Sunken picture a pressed button shows its Hovered one.
  MoveTo(Screen(button, 12, 12));
  EXPECT_TRUE(PumpUntil([&] { return button->Hot(); }));
  Xdotool(L"mousedown 1");
  PumpUntil([&] { return button->Wdg()->Pressed(); });
  EXPECT_TRUE(button->Wdg()->Pressed());
  EXPECT_TRUE(Near(WaitForColor(corner, SkinColor(L"X\\x_o.png")), SkinColor(L"X\\x_o.png")))
      << Hex(ScreenPixel(corner));
  EXPECT_EQ(button->Wdg()->PaintedState(), gvsSunken);
  // A right press during the left one ends the press: Hovered again.
  Xdotool(L"mousedown 3");
  EXPECT_TRUE(PumpUntil([&] { return !button->Wdg()->Pressed(); }));
  PumpUntil([&] { return button->Wdg()->PaintedState() == gvsHovered; });
  EXPECT_EQ(button->Wdg()->PaintedState(), gvsHovered);
  Xdotool(L"mouseup 3");
  Xdotool(L"mouseup 1");
  PumpFor(300);

  form_->SetModalResult(mrNone);
  const int before = counter_.clicks;
  PostClick(button->Handle(), TPoint(5, 5), TPoint(5, 5));
  EXPECT_TRUE(PumpUntil([&] { return counter_.clicks == before + 1; }));
  EXPECT_EQ(form_->ModalResult(), mrOk);
  form_->SetModalResult(mrNone);

  // A button without pictures paints only its input background.
  auto* bare = new GsButton(form_);
  bare->SetParent(form_);
  bare->SetAutoSize(false);
  bare->SetBounds(200, 100, 30, 20);
  bare->SetInputBkgnd(background_.get());
  bare->SetCaption(L"");
  PumpFor(300);
  EXPECT_TRUE(Near(WaitForColor(Screen(bare, 15, 10), kBackground), kBackground))
      << Hex(ScreenPixel(Screen(bare, 15, 10)));
}

TEST_F(GsControlsTest, CheckButtonCyclesAndShowsCheckedPictures) {
  auto* check = new CheckButton(form_, nullptr, L"", L"check_box\\check", 50, 30, background_.get());
  check->SetOnClick(TNotifyEvent::Of<&Counter::Clicked>(&counter_));
  EXPECT_EQ(check->Width(), 20);
  EXPECT_EQ(check->Height(), 20);
  EXPECT_FALSE(check->ShowHint());
  Settle();
  const TPoint middle = Screen(check, 10, 10);
  EXPECT_TRUE(Near(WaitForColor(middle, SkinColor(L"check_box\\check_n.png")), SkinColor(L"check_box\\check_n.png")));

  // Unchecked <-> Checked by posted clicks.
  const int plain[] = {cbChecked, cbUnchecked, cbChecked};
  for (int expected : plain) {
    PostClick(check->Handle(), TPoint(10, 10), TPoint(10, 10));
    PumpFor(150);
    EXPECT_EQ(check->State(), expected);
  }
  EXPECT_EQ(counter_.clicks, 3);
  EXPECT_TRUE(check->GetChecked());
  EXPECT_TRUE(Near(WaitForColor(middle, SkinColor(L"check_box\\check_c_n.png")),
                   SkinColor(L"check_box\\check_c_n.png")));
  // Checked and hovered: the "_c_o" picture; pressed too.
  MoveTo(middle);
  EXPECT_TRUE(Near(WaitForColor(middle, SkinColor(L"check_box\\check_c_o.png")),
                   SkinColor(L"check_box\\check_c_o.png")))
      << Hex(ScreenPixel(middle));
  Xdotool(L"mousedown 1");
  PumpFor(200);
  EXPECT_TRUE(Near(ScreenPixel(middle), SkinColor(L"check_box\\check_c_o.png")));
  Xdotool(L"mouseup 1");
  EXPECT_TRUE(PumpUntil([&] { return check->State() == cbUnchecked; }));
  EXPECT_EQ(counter_.clicks, 4);
  EXPECT_TRUE(Near(WaitForColor(middle, SkinColor(L"check_box\\check_o.png")), SkinColor(L"check_box\\check_o.png")));
  MoveTo(TPoint(900, 700));
  PumpFor(200);

  // With AllowGrayed: Unchecked -> Grayed -> Checked -> Unchecked.
  check->SetAllowGrayed(true);
  const int cycle[] = {cbGrayed, cbChecked, cbUnchecked};
  for (int expected : cycle) {
    PostClick(check->Handle(), TPoint(10, 10), TPoint(10, 10));
    PumpFor(150);
    EXPECT_EQ(check->State(), expected);
  }
  check->SetState(cbGrayed);
  EXPECT_FALSE(check->GetChecked());
  check->SetChecked(true);
  EXPECT_EQ(check->State(), cbChecked);

  // Space toggles once and clicks once; Enter does nothing.
  check->SetAllowGrayed(false);
  check->SetState(cbUnchecked);
  const int clicks = counter_.clicks;
  PostMessageW(check->Handle(), WM_KEYDOWN, VK_SPACE, 0x00390001);
  PostMessageW(check->Handle(), WM_KEYUP, VK_SPACE, 0xC0390001);
  PumpFor(200);
  EXPECT_EQ(check->State(), cbChecked);
  EXPECT_EQ(counter_.clicks, clicks + 1);
  PostMessageW(check->Handle(), WM_KEYDOWN, VK_RETURN, 0x001C0001);
  PostMessageW(check->Handle(), WM_KEYUP, VK_RETURN, 0xC01C0001);
  PumpFor(200);
  EXPECT_EQ(check->State(), cbChecked);
  EXPECT_EQ(counter_.clicks, clicks + 1);

  // Disabled and checked: "_c_un"; posted clicks and Space change nothing.
  check->SetEnabled(false);
  PostClick(check->Handle(), TPoint(10, 10), TPoint(10, 10));
  PostMessageW(check->Handle(), WM_CHAR, L' ', 0x00390001);
  PumpFor(200);
  EXPECT_EQ(check->State(), cbChecked);
  EXPECT_EQ(counter_.clicks, clicks + 1);
  EXPECT_TRUE(Near(WaitForColor(middle, SkinColor(L"check_box\\check_c_un.png")),
                   SkinColor(L"check_box\\check_c_un.png")));
}

TEST_F(GsControlsTest, TabButtonsFormRadioGroups) {
  auto* disk = new TabButton(form_, nullptr, L"Disks", L"disk_n", L"disk_o", 178, 10, 10, background_.get());
  auto* junction = new TabButton(form_, nullptr, L"ABCDEFGHIJKLMNO", L"jun_n", L"jun_o", 178, 10, 200, background_.get());
  auto* third = new TabButton(form_, nullptr, L"Third", L"disk_n", L"disk_o", 178, 60, 10, background_.get());
  auto* other = new TabButton(form_, nullptr, L"Other", L"jun_n", L"jun_o", 178, 60, 200, background_.get());
  other->SetGroupIndex(1);
  other->SetChecked(true);
  junction->SetOnClick(TNotifyEvent::Of<&Counter::Clicked>(&counter_));
  EXPECT_EQ(junction->Caption(), L"ABCDEFGHIJKL...");
  EXPECT_EQ(disk->Caption(), L"Disks");
  EXPECT_EQ(disk->Width(), 178);
  EXPECT_EQ(disk->Height(), 40);
  disk->SetChecked(true);
  Settle();

  const TColor disk_n = SkinColor(L"tab\\disk_n.png"), disk_o = SkinColor(L"tab\\disk_o.png");
  const TColor jun_n = SkinColor(L"tab\\jun_n.png"), jun_o = SkinColor(L"tab\\jun_o.png");
  EXPECT_TRUE(Near(WaitForColor(Screen(disk, 3, 3), disk_o), disk_o));
  EXPECT_TRUE(Near(WaitForColor(Screen(junction, 3, 3), jun_n), jun_n));
  EXPECT_TRUE(Near(WaitForColor(Screen(third, 3, 3), disk_n), disk_n));

  // A click on the junction tab checks it and unchecks the disk tab; the other group stays.
  PostClick(junction->Handle(), TPoint(20, 20), TPoint(20, 20));
  EXPECT_TRUE(PumpUntil([&] { return junction->GetChecked(); }));
  EXPECT_EQ(counter_.clicks, 1);
  EXPECT_FALSE(disk->GetChecked());
  EXPECT_FALSE(third->GetChecked());
  EXPECT_TRUE(other->GetChecked());
  EXPECT_TRUE(Near(WaitForColor(Screen(junction, 3, 3), jun_o), jun_o));
  EXPECT_TRUE(Near(WaitForColor(Screen(disk, 3, 3), disk_n), disk_n));
  // Clicking a checked tab again keeps it checked.
  PostClick(junction->Handle(), TPoint(20, 20), TPoint(20, 20));
  PumpFor(200);
  EXPECT_TRUE(junction->GetChecked());

  // The checked picture in every state: hovered and pressed too.
  MoveTo(Screen(junction, 5, 5));
  EXPECT_TRUE(PumpUntil([&] { return junction->Hot(); }));
  PumpFor(200);
  EXPECT_TRUE(Near(ScreenPixel(Screen(junction, 3, 3)), jun_o));
  Xdotool(L"mousedown 1");
  PumpFor(200);
  EXPECT_TRUE(Near(ScreenPixel(Screen(junction, 3, 3)), jun_o));
  Xdotool(L"mouseup 1");
  PumpFor(200);
  // A real click on the third tab moves the check from the junction tab's group mate.
  RealClick(third, 5, 5);
  EXPECT_TRUE(PumpUntil([&] { return third->GetChecked(); }));
  EXPECT_FALSE(junction->GetChecked());
  EXPECT_FALSE(disk->GetChecked());
  EXPECT_TRUE(other->GetChecked());
  EXPECT_TRUE(Near(WaitForColor(Screen(third, 3, 3), disk_o), disk_o));
  // Setting Checked to true in code excludes the group the same way.
  disk->SetChecked(true);
  EXPECT_FALSE(third->GetChecked());
  EXPECT_TRUE(other->GetChecked());
}

TEST_F(GsControlsTest, PanelKeepsASnapshotAndTogglesOnClick) {
  auto* panel = new GsPanel(form_);
  panel->SetParent(form_);
  panel->SetLeft(60);
  panel->SetTop(120);
  panel->SetInputBkgnd(background_.get());
  LoadSkinImage(SkinFolder(Application->ExeName()) + L"button\\button_n.png", panel->Appearance()->Unchecked()->Raised());
  EXPECT_EQ(panel->Width(), 100);
  EXPECT_EQ(panel->Height(), 28);
  Settle();
  EXPECT_TRUE(PumpUntil([&] { return panel->Snapshot()->Width() == 100; }));
  EXPECT_EQ(panel->Snapshot()->PixelFormat(), pf24bit);
  const uint8_t* p = static_cast<const uint8_t*>(panel->Snapshot()->ScanLine(14)) + 50 * 3;
  const TColor snapshot = p[2] | (p[1] << 8) | (p[0] << 16);
  EXPECT_TRUE(Near(snapshot, SkinColor(L"button\\button_n.png"))) << Hex(snapshot);
  EXPECT_TRUE(Near(ScreenPixel(Screen(panel, 50, 14)), SkinColor(L"button\\button_n.png")));
  // Click-on-release stays on in a panel: a left click toggles its Checked.
  PostClick(panel->Handle(), TPoint(5, 5), TPoint(5, 5));
  EXPECT_TRUE(PumpUntil([&] { return panel->GetChecked(); }));
}

TEST_F(GsControlsTest, CaptionLabelAndImage) {
  TLabel* label = CreateCaptionLabel(form_, 12, 200, L"Size");
  EXPECT_EQ(label->Parent(), form_);
  EXPECT_EQ(label->Owner(), form_);
  EXPECT_EQ(label->Caption(), L"Size");
  EXPECT_EQ(label->Font()->Color(), 0xD2D2D2);
  EXPECT_EQ(label->Font()->Name(), L"Arial");
  EXPECT_EQ(label->Font()->Size(), 9);
  EXPECT_TRUE(label->Transparent());
  EXPECT_EQ(label->Left(), 12);

  auto* image = new GsImage(form_);
  image->SetParent(form_);
  image->SetBounds(300, 150, 10, 10);
  image->SetAutoSize(true);
  TBitmap square(48, 48, pf24bit);
  square.Canvas()->Brush()->SetColor(0x2020E0);
  square.Canvas()->FillRect(TRect(0, 0, 48, 48));
  image->Picture()->SetBitmap(&square);
  EXPECT_EQ(image->Width(), 48);
  EXPECT_EQ(image->Height(), 48);
  // Without AlphaBlend, AlphaValue changes nothing.
  image->SetAutoSize(false);
  image->SetBounds(300, 150, 96, 60);
  image->SetAlphaValue(40);
  EXPECT_EQ(image->Width(), 96);
  // A 24-bit picture with AlphaChannel set is stretched, not blended.
  image->SetAlphaChannel(true);
  Settle();
  EXPECT_TRUE(Near(WaitForColor(Screen(image, 90, 55), 0x2020E0), 0x2020E0)) << Hex(ScreenPixel(Screen(image, 90, 55)));
  // A 32-bit picture with AlphaChannel blends by its alpha: the flat pictures are opaque.
  TBitmap skin;
  LoadSkinImage(SkinFolder(Application->ExeName()) + L"button\\button_o.png", &skin);
  image->Picture()->SetBitmap(&skin);
  EXPECT_TRUE(Near(WaitForColor(Screen(image, 10, 10), SkinColor(L"button\\button_o.png")),
                   SkinColor(L"button\\button_o.png")));
}

TEST_F(GsControlsTest, TextEffectSetsStartFromRaisedAndFollowTheFont) {
  auto* button = new GsButton(form_);
  button->SetParent(form_);
  button->Font()->SetName(L"Arial");
  button->Font()->SetColor(0x123456);
  GsButtonOuterGlowTextEffect* set = button->TextEffect();
  // The control's font reaches the Raised effect on every change.
  EXPECT_EQ(set->Raised()->Font()->Name(), L"Arial");
  EXPECT_EQ(set->Raised()->Font()->Color(), 0x123456);
  EXPECT_FALSE(set->Created(gvsHovered));
  set->Raised()->SetOpacity(77);
  // First use: copies of Raised; Disabled grey; Sunken only the font, moved by 2.
  EXPECT_EQ(set->Hovered()->Opacity(), 77);
  EXPECT_EQ(set->Hovered()->Font()->Color(), 0x123456);
  EXPECT_EQ(set->Disabled()->Font()->Color(), clGrayText);
  EXPECT_EQ(set->Active()->Opacity(), 77);
  EXPECT_EQ(set->Sunken()->Font()->Color(), 0x123456);
  EXPECT_NE(set->Sunken()->Opacity(), 77);
  EXPECT_EQ(set->Sunken()->OffsetX(), 2);
  EXPECT_EQ(set->Sunken()->OffsetY(), 2);
  EXPECT_EQ(set->Painter(0, 9), set->Raised()->Painter());
  EXPECT_EQ(set->Painter(0, gvsFocused), set->Focused()->Painter());

  auto* check = new GsCheckBox(form_);
  check->SetParent(form_);
  check->Font()->SetColor(0x00AA00);
  GsCheckBoxOuterGlowTextEffect* sets = check->TextEffect();
  EXPECT_EQ(sets->Unchecked()->Raised()->Font()->Color(), 0x00AA00);
  EXPECT_EQ(sets->Checked()->Raised()->Font()->Color(), 0x00AA00);
  EXPECT_EQ(sets->Grayed()->Raised()->Font()->Color(), clGray);
  EXPECT_EQ(sets->Painter(cbGrayed, gvsRaised), sets->Grayed()->Raised()->Painter());
  EXPECT_EQ(sets->Painter(cbChecked, gvsHovered), sets->Checked()->Hovered()->Painter());
  // Grayed captions only when the box allows grayed.
  check->SetState(cbGrayed);
  EXPECT_EQ(check->CaptionPainter(gvsRaised), sets->Unchecked()->Raised()->Painter());
  check->SetAllowGrayed(true);
  EXPECT_EQ(check->CaptionPainter(gvsRaised), sets->Grayed()->Raised()->Painter());

  // Only the Raised picture of the Unchecked pictures sizes a check box.
  TBitmap big(60, 30, pf32bit);
  TBitmap small(16, 16, pf32bit);
  check->Appearance()->Checked()->SetRaised(&big);
  check->Appearance()->Gray()->SetRaised(&big);
  EXPECT_EQ(check->Width(), 0);
  check->Appearance()->Unchecked()->SetRaised(&small);
  EXPECT_EQ(check->Width(), 16);
  EXPECT_EQ(check->Height(), 16);
  check->Appearance()->Unchecked()->SetHovered(&big);
  EXPECT_EQ(check->Width(), 16);
  // The appearance's pictures are copies: the caller's bitmap stays its own.
  small.SetSize(5, 5);
  EXPECT_EQ(check->Appearance()->Unchecked()->Raised()->Width(), 16);
}

TEST_F(GsControlsTest, RepeatedButtonPressesAgainWhileHeld) {
  auto* button = new StateButton(form_, nullptr, nullptr, L"button\\button", 30, 20, background_.get());
  struct Downs {
    int count = 0;
    void Down(TObject*, TMouseButton, TShiftState, int, int) { ++count; }
  } downs, plain_downs;
  struct Hovers {
    int count = 0;
    TWndMethod previous;
    void Proc(TMessage& m) {
      if (m.Msg == WM_MOUSEHOVER) ++count;
      previous(m);
    }
  } hovers;
  button->SetRepeated(true);
  hovers.previous = button->WindowProc();
  button->SetWindowProc(TWndMethod::Of<&Hovers::Proc>(&hovers));
  button->SetOnMouseDown(TMouseEvent::Of<&Downs::Down>(&downs));
  auto* plain = new StateButton(form_, nullptr, nullptr, L"button\\button", 80, 20, background_.get());
  plain->SetOnMouseDown(TMouseEvent::Of<&Downs::Down>(&plain_downs));
  Settle();
  MoveTo(Screen(button, 10, 10));
  EXPECT_TRUE(PumpUntil([&] { return button->Hot(); }));
  Xdotool(L"mousedown 1");
  // The hover time is 400 ms by default: several presses in two seconds.
  EXPECT_TRUE(PumpUntil([&] { return downs.count >= 3; }, 4000)) << downs.count;
  Xdotool(L"mouseup 1");
  PumpFor(200);
  EXPECT_GT(hovers.count, 0);
  MoveTo(Screen(plain, 10, 10));
  EXPECT_TRUE(PumpUntil([&] { return plain->Hot(); }));
  Xdotool(L"mousedown 1");
  PumpFor(1500);
  Xdotool(L"mouseup 1");
  PumpFor(200);
  EXPECT_EQ(plain_downs.count, 1);
}

}  // namespace
