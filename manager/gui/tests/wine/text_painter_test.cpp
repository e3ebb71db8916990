// The GDI text painters and the text effect: the change callbacks of every property, the
// caption without glow (font colour only), the glow around the text and its growth with the
// radius, CalcRect, the effect's offset with the cut at the rectangle, the canvas paths of
// the combo list. Text pixels are never compared exactly: only where colour went and where not.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "gui/Painter/text_effect.h"
#include "gui/graphics/image.h"
#include "gui/tests/wine/gui_wine_support.h"

namespace gs {
namespace {

// Single-line, vertically centred, left-aligned DrawText flags shared by every paint and CalcRect
// call below, so all painters lay the word out the same way.
constexpr UINT kFormat = DT_SINGLELINE | DT_VCENTER | DT_LEFT;

// A black, opaque 32-bit bitmap.
std::unique_ptr<TBitmap> BlackBitmap(int width, int height) {
  // Only the alpha byte, the fourth of each 32-bit pixel, is written; the colour bytes stay as the
  // new bitmap holds them, and the tests below expect them to read as 0.
  auto bitmap = std::make_unique<TBitmap>(width, height, pf32bit);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < width; ++x) p[x * 4 + 3] = 255;
  }
  return bitmap;
}

// Every test draws with the same bold 14-point Arial and only the colour changes, so counts taken
// from different bitmaps rest on the same glyph shapes.
void UseFont(TFont* font, TColor color) {
  font->SetName(L"Arial");
  font->SetSize(14);
  font->SetStyle(fsBold);
  font->SetColor(color);
}

// Counts pixels for which `test` holds.
int Count(TBitmap* bitmap, const std::function<bool(TColor)>& test) {
  // Visits every pixel row by row through BitmapColor; for the 160x40 bitmaps below that is 6400
  // calls of `test`.
  int n = 0;
  for (int y = 0; y < bitmap->Height(); ++y) {
    for (int x = 0; x < bitmap->Width(); ++x) n += test(BitmapColor(bitmap, x, y)) ? 1 : 0;
  }
  return n;
}

// SetUp hooks Changed as the effect's change callback, so changes_ counts every notification;
// tests reset it to 0 just before the step they measure.
class EffectTest : public ::testing::Test {
 public:
  void Changed(TObject*) { ++changes_; }

 protected:
  void SetUp() override { effect_.SetOnChange(TNotifyEvent::Of<&EffectTest::Changed>(this)); }
  GsTextRadiationEffect effect_;
  int changes_ = 0;
};

TEST_F(EffectTest, InitialValues) {
  EXPECT_EQ(effect_.Opacity(), 255);
  EXPECT_EQ(effect_.Radius(), 0u);
  EXPECT_EQ(effect_.Spread(), 0);
  EXPECT_EQ(effect_.Color(), 0xBFFFFF);
  EXPECT_EQ(effect_.RadiationX(), 0);
  EXPECT_EQ(effect_.RadiationY(), 0);
  EXPECT_EQ(effect_.OffsetX(), 0);
  EXPECT_EQ(effect_.OffsetY(), 0);
}

// For each property: setting the current value must not call back, a new value calls back once and
// is visible in the glow painter (the offsets are read from the effect itself), and repeating the
// new value adds nothing.
TEST_F(EffectTest, EverySetterCallsBackOnlyOnAChangeAndStoresInTheGlowPainter) {
  struct Case {
    const char* what;
    std::function<void()> set_same;
    std::function<void()> set_new;
    std::function<bool()> stored;
  };
  TOuterGlowTextPainter* glow = effect_.GlowPainter();
  const Case cases[] = {
      {"Opacity", [&] { effect_.SetOpacity(255); }, [&] { effect_.SetOpacity(200); },
       [&] { return glow->Opacity() == 200; }},
      {"Radius", [&] { effect_.SetRadius(0); }, [&] { effect_.SetRadius(2); }, [&] { return glow->Radius() == 2; }},
      {"Spread", [&] { effect_.SetSpread(0); }, [&] { effect_.SetSpread(60); }, [&] { return glow->Spread() == 60; }},
      {"Color", [&] { effect_.SetColor(0xBFFFFF); }, [&] { effect_.SetColor(0x00FF00); },
       [&] { return glow->Color() == 0x00FF00; }},
      {"RadiationX", [&] { effect_.SetRadiationX(0); }, [&] { effect_.SetRadiationX(1); },
       [&] { return glow->Radiation() == TPoint(1, 0); }},
      {"RadiationY", [&] { effect_.SetRadiationY(0); }, [&] { effect_.SetRadiationY(-1); },
       [&] { return glow->Radiation() == TPoint(1, -1); }},
      {"OffsetX", [&] { effect_.SetOffsetX(0); }, [&] { effect_.SetOffsetX(2); }, [&] { return effect_.OffsetX() == 2; }},
      {"OffsetY", [&] { effect_.SetOffsetY(0); }, [&] { effect_.SetOffsetY(3); }, [&] { return effect_.OffsetY() == 3; }},
  };
  // Cases run in order on one effect without reset, which is why the RadiationY case expects (1,
  // -1): X is still 1 from the case before.
  for (const Case& c : cases) {
    changes_ = 0;
    c.set_same();
    EXPECT_EQ(changes_, 0) << c.what << " set to its current value";
    c.set_new();
    EXPECT_EQ(changes_, 1) << c.what;
    EXPECT_TRUE(c.stored()) << c.what;
    c.set_new();
    EXPECT_EQ(changes_, 1) << c.what << " set again";
  }
}

// SetFont copies rather than keeps the pointer: the effect's font is another object, setting an
// equal font again does not call back, and a change to the copy is reported but never reaches the
// source font.
TEST_F(EffectTest, TheFontIsCopiedAndItsChangesReported) {
  TFont font;
  UseFont(&font, 0x0000FF);
  changes_ = 0;
  effect_.SetFont(&font);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(effect_.Font()->Name(), L"Arial");
  EXPECT_NE(effect_.Font(), &font);
  effect_.SetFont(&font);
  EXPECT_EQ(changes_, 1);
  effect_.Font()->SetColor(0x00FF00);
  EXPECT_EQ(changes_, 2);
  EXPECT_EQ(font.Color(), 0x0000FF);
}

// All eight values and the font arrive through one Assign, which must call back exactly once, not
// once per property.
TEST_F(EffectTest, AssignCopiesEverythingAndCallsBackOnce) {
  GsTextRadiationEffect source;
  source.SetOpacity(100);
  source.SetRadius(3);
  source.SetSpread(40);
  source.SetColor(0x123456);
  source.SetRadiationX(2);
  source.SetRadiationY(1);
  source.SetOffsetX(-1);
  source.SetOffsetY(4);
  UseFont(source.Font(), 0x00FF00);
  changes_ = 0;
  effect_.Assign(&source);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(effect_.Opacity(), 100);
  EXPECT_EQ(effect_.Radius(), 3u);
  EXPECT_EQ(effect_.Spread(), 40);
  EXPECT_EQ(effect_.Color(), 0x123456);
  EXPECT_EQ(effect_.RadiationX(), 2);
  EXPECT_EQ(effect_.RadiationY(), 1);
  EXPECT_EQ(effect_.OffsetX(), -1);
  EXPECT_EQ(effect_.OffsetY(), 4);
  EXPECT_EQ(effect_.Font()->Name(), L"Arial");
  EXPECT_EQ(effect_.Font()->Color(), 0x00FF00);
}

// Red text on black, glow in green: every changed pixel tells where its colour came from.
class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFont(effect_.Font(), 0x0000FF);
    effect_.SetColor(0x00FF00);
  }
  // Each call paints on a fresh black bitmap, so two paints with different settings can be
  // compared pixel by pixel.
  std::unique_ptr<TBitmap> Paint(const TRect& rect, int width = 160, int height = 40) {
    auto bitmap = BlackBitmap(width, height);
    effect_.Painter()->PaintText(bitmap.get(), std::wstring(L"Memvault"), rect, kFormat, 0, 1);
    return bitmap;
  }
  // Any nonzero channel counts, so faint antialiased edge pixels are included.
  static bool Green(TColor c) { return GreenOf(c) > 0; }
  static bool Red(TColor c) { return RedOf(c) > 0; }

  GsTextRadiationEffect effect_;
};

// With the default radius 0 no green or blue may appear; rows 2 and 37 lie above the top 5 and
// below the bottom 35 of the rectangle, so they must stay 0.
TEST_F(PaintTest, WithoutGlowTheCaptionIsTheFontColourOnly) {
  auto bitmap = Paint(TRect(10, 5, 150, 35));
  EXPECT_GT(Count(bitmap.get(), Red), 40);
  EXPECT_EQ(Count(bitmap.get(), [](TColor c) { return GreenOf(c) != 0 || BlueOf(c) != 0; }), 0);
  // Nothing outside the rectangle.
  for (int x = 0; x < 160; ++x) {
    EXPECT_EQ(BitmapColor(bitmap.get(), x, 2), 0) << x;
    EXPECT_EQ(BitmapColor(bitmap.get(), x, 37), 0) << x;
  }
}

TEST_F(PaintTest, TheGlowSurroundsTheTextAndGrowsWithTheRadius) {
  effect_.SetRadius(2);
  effect_.SetSpread(60);
  auto r2 = Paint(TRect(10, 0, 160, 40));
  const int glow2 = Count(r2.get(), Green);
  // Radius 2 with spread 60 must light over 100 green pixels, and radius 3 below must light
  // strictly more.
  EXPECT_GT(glow2, 100);
  // Glow pixels that no glyph covers: green without red.
  EXPECT_GT(Count(r2.get(), [](TColor c) { return GreenOf(c) > 0 && RedOf(c) == 0; }), 50);
  effect_.SetRadius(3);
  auto r3 = Paint(TRect(10, 0, 160, 40));
  EXPECT_GT(Count(r3.get(), Green), glow2);
  // Opacity scales the glow down.
  effect_.SetRadius(2);
  // Opacity 60 of 255 scales full green 255 down to 60; the check allows up to 62.
  effect_.SetOpacity(60);
  auto faint = Paint(TRect(10, 0, 160, 40));
  int strongest = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 160; ++x) {
      const TColor c = BitmapColor(faint.get(), x, y);
      // Pixels with any red are skipped, so only glow outside the glyphs is measured.
      if (RedOf(c) == 0) strongest = std::max(strongest, GreenOf(c));
    }
  }
  EXPECT_GT(strongest, 0);
  EXPECT_LE(strongest, 62);
}

TEST_F(PaintTest, TheOffsetMovesTheCaptionAndTheRectangleCutsIt) {
  const TRect rect(10, 5, 80, 35);  // too narrow for the word: the right edge cuts it
  auto plain = Paint(rect);
  effect_.SetOffsetX(2);
  effect_.SetOffsetY(2);
  auto moved = Paint(rect);
  int compared = 0;
  // Bounds keep the shifted pixel inside the rectangle: for Left 10 and Right 80, x runs 10 to 77
  // and x + 2 reaches 79; rows 5 to 32 give 28 x 68 = 1904 compared pixels.
  for (int y = rect.Top; y + 2 < rect.Bottom; ++y) {
    for (int x = rect.Left; x + 2 < rect.Right; ++x) {
      EXPECT_EQ(BitmapColor(moved.get(), x + 2, y + 2), BitmapColor(plain.get(), x, y)) << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
  // The two columns and rows the caption left stay black; nothing lies beyond the rectangle.
  for (int y = rect.Top; y < rect.Bottom; ++y) {
    EXPECT_EQ(BitmapColor(moved.get(), rect.Left, y), 0);
    EXPECT_EQ(BitmapColor(moved.get(), rect.Left + 1, y), 0);
    for (int x = rect.Right; x < 160; ++x) ASSERT_EQ(BitmapColor(moved.get(), x, y), 0) << x << "," << y;
  }
  // The cut, shifted caption must still be drawn.
  EXPECT_GT(Count(moved.get(), Red), 20);
}

// Both rectangles start empty at (5, 7); only right and bottom grow, and with radius 2 and
// radiation (1, 1) the glow painter adds 5 to each compared with the shared painter.
TEST(TextPainter, CalcRectGrowsByTheGlowAndTheRadiation) {
  TBitmap bitmap(10, 10, pf32bit);
  TCanvas* canvas = bitmap.Canvas();
  UseFont(canvas->Font(), clBlack);
  TRect base(5, 7, 5, 7);
  TTextPainter::Shared()->CalcRect(canvas, std::string("Memvault"), base, kFormat);
  ASSERT_GT(base.Width(), 0);
  ASSERT_GT(base.Height(), 0);
  // Painters made with new are freed through Release, not delete.
  auto* glow = new TOuterGlowTextPainter();
  glow->SetRadius(2);
  glow->SetRadiation(TPoint(1, 1));
  TRect grown(5, 7, 5, 7);
  glow->CalcRect(canvas, std::wstring(L"Memvault"), grown, kFormat);
  EXPECT_EQ(grown, TRect(5, 7, base.Right + 5, base.Bottom + 5));
  // Empty text: not grown.
  TRect empty(5, 7, 5, 7);
  glow->CalcRect(canvas, std::wstring(), empty, kFormat);
  EXPECT_EQ(empty.Width(), 0);
  glow->Release();
  // The shared painter stays.
  TTextPainter* shared = TTextPainter::Shared();
  shared->Release();
  EXPECT_EQ(TTextPainter::Shared(), shared);
}

TEST(TextPainter, CanvasPathsOfTheComboList) {
  // Plain text and a straight-alpha glow through a canvas, as the combo list draws.
  auto bitmap = BlackBitmap(160, 40);
  TCanvas* canvas = bitmap->Canvas();
  UseFont(canvas->Font(), 0x0000FF);
  auto* glow = new TOuterGlowTextPainter();
  glow->SetRadius(2);
  glow->SetColor(0x00FF00);
  glow->PaintText(canvas, std::wstring(L"Memvault"), TRect(10, 0, 160, 40), kFormat, 0, 0);
  glow->Release();
  // GDI may batch drawing; GdiFlush makes it reach the bitmap bits before they are read.
  GdiFlush();
  EXPECT_GT(Count(bitmap.get(), [](TColor c) { return GreenOf(c) > 0 && RedOf(c) == 0; }), 50);
  // Over 128 in red marks glyph interiors drawn at strong font colour, not only edges.
  EXPECT_GT(Count(bitmap.get(), [](TColor c) { return RedOf(c) > 128; }), 20);

  // Second path: the shared painter with a blue-counted font must produce blue only, with no red
  // or green anywhere.
  auto plain = BlackBitmap(160, 40);
  UseFont(plain->Canvas()->Font(), 0xFF0000);
  TTextPainter::Shared()->PaintText(plain->Canvas(), std::string("Memvault"), TRect(10, 0, 160, 40), kFormat, 0, 0);
  GdiFlush();
  EXPECT_GT(Count(plain.get(), [](TColor c) { return BlueOf(c) > 0; }), 40);
  EXPECT_EQ(Count(plain.get(), [](TColor c) { return RedOf(c) != 0 || GreenOf(c) != 0; }), 0);
}

TEST(TextPainter, GlowOnABitmapThatIsNot32BitIsAProgrammingError) {
  TBitmap rgb(40, 20, pf24bit);
  auto* glow = new TOuterGlowTextPainter();
  std::string message;
  // If nothing is thrown, message stays empty and the EXPECT_NE below fails; otherwise the message
  // must quote the asserted expression.
  try {
    glow->PaintText(&rgb, std::wstring(L"x"), TRect(0, 0, 40, 20), kFormat, 0, 1);
  } catch (const EAssertionFailed& failed) {
    message = failed.what();
  }
  glow->Release();
  EXPECT_NE(message.find("bitmap->PixelFormat == pf32bit"), std::string::npos);
}

}  // namespace
}  // namespace gs
