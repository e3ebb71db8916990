// The layered demo form on the screen, driven with real input: a backdrop window of one
// colour lies under it, so the colour key shows the backdrop; the glow around the title
// differs from the plain background; a drag with the left button moves the window with the
// pointer, a right press does not.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "gui/graphics/image.h"
#include "gui/tests/wine/gui_wine_support.h"
#include "gui/tests/layered_demo/layered_demo_form.h"

namespace {

constexpr TColor kBackdrop = 0x00B000;  // green

class LayeredDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(GuiWorkFolder().empty()) << "run through scripts/wine-gui.sh";
    backdrop_ = new TForm(nullptr);
    backdrop_->SetBorderStyle(bsNone);
    backdrop_->SetColor(kBackdrop);
    backdrop_->SetBounds(0, 0, 1024, 768);
    ShowAndSettle(backdrop_);
    form_ = new TfrmLayeredDemo(nullptr);
    form_->AfterConstruction();
    ShowAndSettle(form_);
    plain_ = std::make_unique<TBitmap>();
    gs::LoadSkinImage(gs::SkinFolder(Application->ExeName()) + L"S.png", plain_.get());
  }
  void TearDown() override {
    delete form_;
    delete backdrop_;
  }
  TRect WindowRect() {
    RECT r;
    GetWindowRect(form_->Handle(), &r);
    return TRect(r.left, r.top, r.right, r.bottom);
  }
  TColor Key() { return BitmapColor(plain_.get(), 0, 0); }

  TForm* backdrop_ = nullptr;
  TfrmLayeredDemo* form_ = nullptr;
  std::unique_ptr<TBitmap> plain_;
};

// Screen checks of the form at `at` (its window's top-left corner).
void ExpectKeyAndBackground(TBitmap* plain, TColor key, TPoint at, const char* when) {
  TScreenShot shot;
  ASSERT_TRUE(shot.Take(TRect::FromSize(at.X, at.Y, plain->Width(), plain->Height()))) << when;
  int keyed = 0;
  for (const TPoint p : {TPoint(0, 0), TPoint(1, 1), TPoint(plain->Width() - 1, 0), TPoint(0, plain->Height() - 1),
                         TPoint(plain->Width() - 1, plain->Height() - 1)}) {
    ASSERT_EQ(BitmapColor(plain, p.X, p.Y), key) << when << ": the corner pixel is the key";
    EXPECT_EQ(shot.Pixel(at.X + p.X, at.Y + p.Y), kBackdrop) << when << ": the key shows the backdrop at " << p.X << ","
                                                            << p.Y;
    ++keyed;
  }
  EXPECT_EQ(keyed, 5);
  for (const TPoint p : {TPoint(40, 20), TPoint(220, 30), TPoint(400, 120), TPoint(30, 170)}) {
    EXPECT_EQ(shot.Pixel(at.X + p.X, at.Y + p.Y), BitmapColor(plain, p.X, p.Y))
        << when << ": the background at " << p.X << "," << p.Y;
  }
}

TEST_F(LayeredDemoTest, TheKeyIsSeeThroughAndTheTitleGlows) {
  ASSERT_EQ(form_->ClientWidth(), plain_->Width());
  ASSERT_EQ(form_->ClientHeight(), plain_->Height());
  EXPECT_EQ(form_->Color(), Key());
  const TRect window = WindowRect();
  ExpectKeyAndBackground(plain_.get(), Key(), TPoint(window.Left, window.Top), "shown");

  // Around the title: pixels that differ from the plain background and lean to the glow's
  // teal (more green and blue than red), beside the white glyphs.
  const TRect title = form_->TitleRect();
  TScreenShot shot;
  ASSERT_TRUE(shot.Take(title.Offset(window.Left, window.Top)));
  int glow = 0;
  int glyph = 0;
  for (int y = title.Top; y < title.Bottom; ++y) {
    for (int x = title.Left; x < title.Right; ++x) {
      const TColor seen = shot.Pixel(window.Left + x, window.Top + y);
      const TColor background = BitmapColor(plain_.get(), x, y);
      if (seen == background) continue;
      if (RedOf(seen) > 200 && GreenOf(seen) > 200 && BlueOf(seen) > 200) {
        ++glyph;
      } else if (GreenOf(seen) > RedOf(seen) + 20 && BlueOf(seen) > RedOf(seen) + 20 &&
                 GreenOf(seen) > GreenOf(background) + 20) {
        ++glow;
      }
    }
  }
  EXPECT_GT(glyph, 100);
  EXPECT_GT(glow, 300);
  // Far from the centred word the background is untouched.
  for (const TPoint p : {TPoint(title.Left + 2, title.Top + 2), TPoint(title.Right - 3, title.Bottom - 3)}) {
    EXPECT_EQ(shot.Pixel(window.Left + p.X, window.Top + p.Y), BitmapColor(plain_.get(), p.X, p.Y));
  }
}

TEST_F(LayeredDemoTest, ADragWithTheLeftButtonMovesTheWindow) {
  const TRect before = WindowRect();
  const TPoint grab(before.Left + 60, before.Top + 20);
  const int presses = form_->BackgroundPresses();
  // One xdotool run for the whole drag: the system's move loop holds this thread until the
  // button comes up.
  wchar_t command[256];
  swprintf(command, 256,
           L"mousemove %d %d sleep 0.3 mousedown 1 sleep 0.3 mousemove %d %d sleep 0.2 mousemove %d %d sleep 0.2 "
           L"mousemove %d %d sleep 0.3 mouseup 1",
           grab.X, grab.Y, grab.X + 20, grab.Y + 10, grab.X + 60, grab.Y + 40, grab.X + 110, grab.Y + 70);
  ASSERT_TRUE(Xdotool(command));
  ASSERT_TRUE(PumpUntil([&] { return WindowRect().Left != before.Left; }, 5000));
  PumpFor(300);
  const TRect after = WindowRect();
  EXPECT_NEAR(after.Left - before.Left, 110, 2);
  EXPECT_NEAR(after.Top - before.Top, 70, 2);
  EXPECT_EQ(after.Width(), before.Width());
  EXPECT_EQ(form_->Left(), after.Left);
  EXPECT_EQ(form_->Top(), after.Top);
  EXPECT_EQ(form_->BackgroundPresses(), presses + 1);
  EXPECT_EQ(form_->LastButton(), mbLeft);
  ExpectKeyAndBackground(plain_.get(), Key(), TPoint(after.Left, after.Top), "moved");
  TScreenShot old_place;
  ASSERT_TRUE(old_place.Take(TRect::FromSize(before.Left, before.Top, 40, 40)));
  EXPECT_EQ(old_place.Pixel(before.Left + 5, before.Top + 5), kBackdrop) << "the old place shows the backdrop";

  // A right-button press reaches the image's own handler and moves nothing.
  const TPoint inside(after.Left + 60, after.Top + 20);
  swprintf(command, 256, L"mousemove %d %d sleep 0.2 click 3", inside.X, inside.Y);
  ASSERT_TRUE(Xdotool(command));
  PumpFor(500);
  EXPECT_EQ(form_->BackgroundPresses(), presses + 2);
  EXPECT_EQ(form_->LastButton(), mbRight);
  EXPECT_EQ(WindowRect(), after);
}

}  // namespace
