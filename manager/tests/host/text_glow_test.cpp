/*
 * Tests the outer-glow painting code piece by piece on in-memory test bitmaps. It covers the
 * distance-weighted kernels the factory builds and keeps, the neighbour filter that runs them over
 * a coverage matrix, the turning of pixels into coverage, and the writing of coverage back as
 * straight or premultiplied alpha. It also checks the rectangle arithmetic that grows and shrinks
 * text areas, and the whole PaintOuterGlowText path, driven by a stub rasterizer that plants one
 * pixel so the text and glow positions can be found. Each test builds its own factory, bitmaps and
 * rasterizer, so no state carries from one test to the next.
 */
#include "gui/Painter/text_glow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/host/pixel_test_bitmap.h"

namespace {

using gs::ColorRef;
using gs::GlowSettings;
using gs::Matrix;
using gs::PaintTarget;
using gs::pixels::PixelFormat;
using gs::pixels::PixelView;
using gs::pixels::Point;
using gs::pixels::Rect;
using pixel_test::Bgra;
using pixel_test::TestBitmap;

// Copies the filter's weights into rows so that a whole kernel can be compared with one EXPECT_EQ;
// half-height 2 gives 5 rows, each with 2 × half-width + 1 entries read through Weight(row,
// column).
std::vector<std::vector<int32_t>> KernelOf(const gs::NeighborWeightedFilter& filter) {
  std::vector<std::vector<int32_t>> rows(2 * filter.HalfHeight() + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    for (int j = 0; j <= 2 * filter.HalfWidth(); ++j) rows[i].push_back(filter.Weight(static_cast<int>(i), j));
  }
  return rows;
}

// Every kernel has divisor 256, so a weight of 256 passes a cell through at full strength. Opacity
// scales the centre (255 → 256, 200 → 200), and weights fall off with distance outside the inner
// disc that the spread sets. Radius 0 gives a 1 × 1 kernel that holds only the scaled opacity.
TEST(GlowKernel, WeightsByDistanceFromTheCentre) {
  using Rows = std::vector<std::vector<int32_t>>;
  struct Case {
    int radius, spread, opacity;
    Rows kernel;
  } cases[] = {
      {0, 0, 255, {{256}}},
      {0, 0, 200, {{200}}},
      {1, 0, 255, {{155, 199, 155}, {199, 256, 199}, {155, 199, 155}}},
      // Radius 2, Spread 60, Opacity 200: only the centre lies within the inner distance.
      {2, 60, 200,
       {{66, 108, 126, 108, 66},
        {108, 168, 189, 168, 108},
        {126, 189, 200, 189, 126},
        {108, 168, 189, 168, 108},
        {66, 108, 126, 108, 66}}},
      // Spread 255 puts the inner disc at the full radius: only cells beyond distance 3
      // fall off (the corners, at √18, to 118).
      {3, 255, 255,
       {{118, 213, 252, 256, 252, 213, 118},
        {213, 256, 256, 256, 256, 256, 213},
        {252, 256, 256, 256, 256, 256, 252},
        {256, 256, 256, 256, 256, 256, 256},
        {252, 256, 256, 256, 256, 256, 252},
        {213, 256, 256, 256, 256, 256, 213},
        {118, 213, 252, 256, 252, 213, 118}}},
  };
  for (const Case& c : cases) {
    gs::OuterGlowFilterFactory factory;
    // The 0–255 settings reach the factory as fractions: spread 60 becomes about 0.235 and opacity
    // 200 about 0.784.
    factory.SetInnerFraction(static_cast<float>(c.spread) / 255.0f);
    factory.SetIntensity(static_cast<float>(c.opacity) / 255.0f);
    // GetFilter returns the base Filter type; the cast to NeighborWeightedFilter is what lets
    // KernelOf and Divisor read the weights.
    auto* filter = static_cast<gs::NeighborWeightedFilter*>(factory.GetFilter(c.radius, c.radius));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->Divisor(), 256);
    EXPECT_EQ(KernelOf(*filter), c.kernel) << "radius " << c.radius << " spread " << c.spread;
    // Each iteration releases its kernel so that the next GetFilter, with new parameters, starts
    // from the factory's own state.
    factory.ReleaseFilter(filter);
  }
}

// The factory keeps the last kernel it built and returns the same pointer while the radius,
// intensity and inner fraction are unchanged; changing any of them yields a rebuilt kernel.
TEST(GlowKernel, FactoryKeepsOneKernelWhileItsParametersHold) {
  gs::OuterGlowFilterFactory factory;
  gs::Filter* first = factory.GetFilter(2, 2);
  factory.ReleaseFilter(first);  // the kept kernel survives its release
  EXPECT_EQ(factory.GetFilter(2, 2), first);
  EXPECT_EQ(static_cast<gs::NeighborWeightedFilter*>(first)->HalfWidth(), 2);

  // A new radius replaces the kept kernel: radius 3 gives 7 × 7 weights.
  auto* seven = static_cast<gs::NeighborWeightedFilter*>(factory.GetFilter(3, 3));
  EXPECT_EQ(KernelOf(*seven).size(), 7u);
  EXPECT_EQ(KernelOf(*seven)[0].size(), 7u);

  factory.SetIntensity(1.0f);  // unchanged: the kernel stays
  EXPECT_EQ(factory.GetFilter(3, 3), seven);
  factory.SetIntensity(0.5f);
  auto* dimmer = static_cast<gs::NeighborWeightedFilter*>(factory.GetFilter(3, 3));
  // Intensity 0.5 halves the centre's full weight of 256 to 128.
  EXPECT_EQ(dimmer->Weight(3, 3), 128);
  factory.SetInnerFraction(1.0f);
  // Inner fraction 1 widens the full-strength disc to the whole radius, so (3,0), exactly 3 from
  // the centre at (3,3), keeps the centre's weight of 128 at intensity 0.5.
  EXPECT_EQ(static_cast<gs::NeighborWeightedFilter*>(factory.GetFilter(3, 3))->Weight(3, 0), 128);

  // Unequal half-width and half-height get no kernel: the result is null.
  EXPECT_EQ(factory.GetFilter(2, 3), nullptr);
  // A filter that is not the kept one is deleted on release (the sanitizer sees a leak otherwise).
  factory.ReleaseFilter(factory.BuildKernel(1).release());
}

// Apply looks at the kernel-sized window around (row, column), multiplies each neighbour's value
// by the kernel entry at that neighbour's offset, keeps the largest product and divides it by the
// divisor. Only cells inside the block given by the offsets and sizes count as neighbours.
TEST(NeighborWeightedFilter, TakesTheLargestWeightedNeighbourInsideTheBlock) {
  // The entries run row by row, and the kernel is read at the source's offset from the target: a
  // source one down and one right of the target uses the last entry (90), one up and one left uses
  // the first (10).
  gs::NeighborWeightedFilter filter(1, 1, {10, 20, 30, 40, 256, 60, 70, 80, 90}, 256);
  // A 3 × 4 matrix of zeros with two sources, 256 at (1,1) and 128 at (0,3), so some targets see
  // both and must pick the larger product.
  Matrix matrix(3, 4);
  matrix.At(1, 1) = 256;
  matrix.At(0, 3) = 128;
  struct Case {
    int row_offset, column_offset, rows, columns, row, column;
    int32_t value;
  } cases[] = {
      {0, 0, 3, 4, 1, 1, 256},  // the cell itself, weight 256
      {0, 0, 3, 4, 0, 0, 90},   // 256 × kernel[2][2] / 256
      {0, 0, 3, 4, 2, 2, 10},   // 256 × kernel[0][0]
      {0, 0, 3, 4, 0, 2, 70},   // max(256 × 70, 128 × 60) / 256
      {0, 0, 3, 4, 1, 3, 10},   // (1,1) is two columns away; (0,3) gives 128 × kernel[0][1] / 256
      {0, 2, 3, 2, 0, 2, 30},   // the block starts at column 2: only (0,3) counts, 128 × 60 / 256
      {1, 0, 2, 4, 2, 2, 10},
      {2, 0, 1, 4, 2, 2, 0},    // the block is the last row alone, which is empty
  };
  for (const Case& c : cases) {
    // For target (0,2): source (1,1) is one down and one left (kernel[2][0] = 70), and source
    // (0,3) is one right (kernel[1][2] = 60); the maximum of 256 × 70 and 128 × 60 is 17920, and
    // 17920 / 256 = 70.
    EXPECT_EQ(filter.Apply(matrix, c.row_offset, c.column_offset, c.rows, c.columns, c.row, c.column), c.value)
        << c.row << "," << c.column << " in block " << c.row_offset << "," << c.column_offset;
  }
}

// Coverage is 0.299 R + 0.587 G + 0.114 B, plus 0.5 and truncated: pure red gives 76.245 + 0.5 →
// 76, pure green 150 and pure blue 29. The alpha byte plays no part, as the grey pixel with alpha
// 7 still gives 128.
TEST(Coverage, IsTheRoundedLuminanceOfEveryPixel) {
  struct Case {
    Bgra pixel;
    int32_t coverage;
  } cases[] = {
      {{255, 255, 255, 0}, 255}, {{0, 0, 0, 0}, 0},   {{0, 0, 255, 0}, 76},  // 76.745
      {{0, 255, 0, 0}, 150},     {{255, 0, 0, 0}, 29}, {{128, 128, 128, 7}, 128},
      {{1, 1, 1, 0}, 1},         {{0, 1, 0, 0}, 1},    // 0.587 + 0.5
      {{1, 0, 0, 0}, 0},                               // 0.114 + 0.5
  };
  const int n = static_cast<int>(std::size(cases));
  // The same pixels are checked in both formats, so the 24-bit path has to give the same numbers
  // without an alpha byte.
  for (const PixelFormat format : {PixelFormat::kBgra32, PixelFormat::kBgr24}) {
    // Rect is left, top, right, bottom with right and bottom exclusive, so {1, 1, n + 1, 2} covers
    // the n case pixels of row 1; the border around them checks that CoverageOf reads only that
    // rectangle and maps its corner to matrix (0,0).
    TestBitmap bitmap(n + 2, 2, format, true);
    for (int i = 0; i < n; ++i) bitmap.Set(i + 1, 1, cases[i].pixel);
    const Matrix coverage = gs::CoverageOf(bitmap.View(), Rect{1, 1, n + 1, 2});
    ASSERT_EQ(coverage.Rows(), 1);
    ASSERT_EQ(coverage.Columns(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(coverage.At(0, i), cases[i].coverage) << "case " << i;
  }
}

// Matrix values become alpha clamped to 0–255 (300 → 255, −4 → 0). The straight form writes the
// colour unchanged beside that alpha, while the premultiplied form scales each channel by alpha /
// 255 and rounds. A 24-bit target has no alpha, so the call fails and leaves the pixel as it was.
TEST(Coverage, WrittenAsAlphaStraightOrPremultiplied) {
  Matrix alpha(1, 5);
  const int32_t values[] = {0, 128, 255, 300, -4};
  for (int i = 0; i < 5; ++i) alpha.At(0, i) = values[i];
  const ColorRef colour = 0x0080FF;  // red 255, green 128, blue 0
  TestBitmap straight(6, 1, PixelFormat::kBgra32, false, {9, 9, 9, 9});
  ASSERT_TRUE(gs::WriteAlphaMatrix(straight.View(), Rect{1, 0, 6, 1}, alpha, colour, gs::AlphaForm::kStraight));
  // Pixel 0 lies left of the rectangle and keeps its filler, so writing stays inside the
  // rectangle; matrix column i lands on pixel i + 1.
  EXPECT_EQ(straight.Get(0, 0), (Bgra{9, 9, 9, 9}));
  EXPECT_EQ(straight.Get(2, 0), (Bgra{0, 128, 255, 128}));
  EXPECT_EQ(straight.Get(4, 0), (Bgra{0, 128, 255, 255}));
  EXPECT_EQ(straight.Get(5, 0), (Bgra{0, 128, 255, 0}));

  TestBitmap premultiplied(5, 1, PixelFormat::kBgra32);
  ASSERT_TRUE(gs::WriteAlphaMatrix(premultiplied.View(), Rect{0, 0, 5, 1}, alpha, colour, gs::AlphaForm::kPremultiplied));
  EXPECT_EQ(premultiplied.Get(0, 0), (Bgra{0, 0, 0, 0}));
  EXPECT_EQ(premultiplied.Get(1, 0), (Bgra{0, 64, 128, 128}));  // 128 × 128 / 255 + 0.5 = 64.75; 255 → 128.5
  EXPECT_EQ(premultiplied.Get(2, 0), (Bgra{0, 128, 255, 255}));
  EXPECT_EQ(premultiplied.Get(3, 0), (Bgra{0, 128, 255, 255}));

  TestBitmap rgb(1, 1, PixelFormat::kBgr24, false, {5, 5, 5, 0});
  EXPECT_FALSE(gs::WriteAlphaMatrix(rgb.View(), Rect{0, 0, 1, 1}, alpha, colour, gs::AlphaForm::kStraight));
  EXPECT_EQ(rgb.Get(0, 0), (Bgra{5, 5, 5, 0}));
}

TEST(GlowRectangles, TextAndLayerRectanglesAndCalcRect) {
  GlowSettings glow;
  glow.radius = 2;
  glow.radiation = Point{1, 1};
  // A text of 40 × 14 pixels grows to 45 × 19 from the same corner.
  const Rect grown = gs::OuterGlowCalcRect(Rect{10, 20, 50, 34}, glow);
  EXPECT_EQ(grown, (Rect{10, 20, 55, 39}));
  EXPECT_EQ(gs::RadiateCalcRect(Rect{10, 20, 50, 34}, 2), (Rect{10, 20, 54, 38}));
  // Empty text is not grown.
  EXPECT_EQ(gs::OuterGlowCalcRect(Rect{10, 20, 10, 34}, glow), (Rect{10, 20, 10, 34}));
  EXPECT_EQ(gs::RadiateCalcRect(Rect{10, 20, 50, 20}, 2), (Rect{10, 20, 50, 20}));

  EXPECT_EQ(gs::OuterGlowTextRect(Rect{0, 0, 45, 19}, glow), (Rect{2, 2, 42, 16}));
  EXPECT_EQ(gs::OuterGlowLayerRect(Rect{0, 0, 45, 19}, glow), (Rect{1, 1, 45, 19}));
  glow.radius = 0;
  glow.radiation = Point{0, 0};
  EXPECT_EQ(gs::OuterGlowTextRect(Rect{3, 4, 45, 19}, glow), (Rect{3, 4, 45, 19}));
}

// A "glyph" of one white pixel at the top-left corner of the text rectangle.
class DotRasterizer : public gs::TextRasterizer {
 public:
  // Records each white pass and turns the rectangle's top-left pixel white, so a test can find
  // where the text landed; an empty rectangle is recorded but draws nothing.
  void DrawWhite(const PixelView& target, Rect r) override {
    white_rects.push_back(r);
    if (!r.IsEmpty()) {
      uint8_t* pixel = target.At(r.left, r.top);
      pixel[0] = pixel[1] = pixel[2] = 255;
    }
  }
  // Records each plain pass and writes the ColorRef's blue, green and red bytes into the B, G, R
  // bytes of the top-left pixel.
  void DrawPlain(const PixelView& target, Rect r, ColorRef colour) override {
    plain_rects.push_back(r);
    uint8_t* pixel = target.At(r.left, r.top);
    pixel[0] = static_cast<uint8_t>(colour >> 16);
    pixel[1] = static_cast<uint8_t>(colour >> 8);
    pixel[2] = static_cast<uint8_t>(colour);
  }
  // The rectangles of each kind of call, in call order; the tests count them to tell a text-only
  // pass from a text-and-glow pass.
  std::vector<Rect> white_rects, plain_rects;
};

// With radius 0, only one white pass runs, and the text pixel takes the text colour at full alpha
// over a zero target. Every other pixel stays zero.
TEST(OuterGlowText, RadiusZeroDrawsOnlyTheTextInItsColour) {
  TestBitmap target(12, 8, PixelFormat::kBgra32, true);
  DotRasterizer text;
  gs::OuterGlowFilterFactory factory;
  GlowSettings glow;  // radius 0: opacity, spread and colour have no effect
  glow.opacity = 10;
  glow.color = 0x00FF00;
  // The target rectangle starts at (2,1), and with no radius to inset it, the text's top-left
  // pixel is (2,1).
  gs::PaintOuterGlowText(target.View(), PaintTarget::kBitmap, Rect{2, 1, 12, 8}, 0x3BFFDC, glow, true, factory, text);
  ASSERT_EQ(text.white_rects.size(), 1u);  // the text layer, no glow layer
  EXPECT_EQ(target.Get(2, 1), (Bgra{0x3B, 0xFF, 0xDC, 255}));  // red 0xDC in the low byte
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) {
      if (x != 2 || y != 1) {
        EXPECT_EQ(target.Get(x, y), (Bgra{0, 0, 0, 0})) << x << "," << y;
      }
    }
  }
}

// Radius 2 insets the text from the rectangle's corner to (2,2). The glow's centre is the text
// position moved by the radiation offset, and its alpha around that centre follows the radius-2,
// spread-60, opacity-200 kernel checked in the GlowKernel tests.
TEST(OuterGlowText, GlowSurroundsTheTextShiftedByTheRadiationOffset) {
  struct Case {
    Point radiation;
    Point text_at, glow_centre;
  } cases[] = {
      {{0, 0}, {2, 2}, {2, 2}},
      {{1, 1}, {2, 2}, {3, 3}},
      {{2, 0}, {2, 2}, {4, 2}},
  };
  for (const Case& c : cases) {
    TestBitmap target(20, 12, PixelFormat::kBgra32, false);
    DotRasterizer text;
    gs::OuterGlowFilterFactory factory;
    GlowSettings glow;  // colour 0xBFFFFF: blue 191
    glow.radius = 2;
    glow.spread = 60;
    glow.opacity = 200;
    glow.radiation = c.radiation;
    gs::PaintOuterGlowText(target.View(), PaintTarget::kBitmap, Rect{0, 0, 20, 12}, 0x0000FF, glow, true, factory,
                           text);
    // Two white passes, one more than at radius 0: one for the glow layer and one for the text.
    ASSERT_EQ(text.white_rects.size(), 2u);
    // Text: opaque red over the glow.
    EXPECT_EQ(target.Get(c.text_at.x, c.text_at.y), (Bgra{0, 0, 255, 255}));
    // Glow: alpha = 255 × weight / 256 at each distance from its centre, in the glow colour.
    struct Ring {
      int dx, dy;
      int32_t weight;
    } rings[] = {{1, 0, 189}, {0, 2, 126}, {2, 2, 66}, {-1, 1, 168}, {3, 0, 0}, {0, 3, 0}};
    for (const Ring& ring : rings) {
      const int x = c.glow_centre.x + ring.dx, y = c.glow_centre.y + ring.dy;
      // A ring cell that falls on the text pixel is skipped, because the opaque text covers the
      // glow there.
      if (x == c.text_at.x && y == c.text_at.y) continue;
      // For example, weight 189 gives 255 × 189 / 256 = 188.
      const int alpha = 255 * ring.weight / 256;
      // The glow colour 0xBFFFFF is premultiplied: red and green 255 become alpha itself, and blue
      // 191 becomes round(191 × alpha / 255). For alpha 188 that is (71816 + 255) / 510 = 141.
      const Bgra expected{static_cast<uint8_t>((2 * 191 * alpha + 255) / 510), static_cast<uint8_t>(alpha),
                          static_cast<uint8_t>(alpha), static_cast<uint8_t>(alpha)};
      EXPECT_EQ(target.Get(x, y), expected) << "offset " << ring.dx << "," << ring.dy << " radiation "
                                            << c.radiation.x << "," << c.radiation.y;
    }
  }
}

// On a canvas without smoothing, the text goes through DrawPlain rather than the white mask, and
// the glow is blended over the canvas's grey instead of replacing it.
TEST(OuterGlowText, NotSmoothOntoACanvasBlendsTheGlowSoftlyAndDrawsPlainText) {
  TestBitmap canvas(10, 10, PixelFormat::kBgra32, true, {50, 50, 50, 255});
  DotRasterizer text;
  gs::OuterGlowFilterFactory factory;
  GlowSettings glow;
  glow.radius = 1;
  glow.color = 0xFFFFFF;
  gs::PaintOuterGlowText(canvas.View(), PaintTarget::kCanvas, Rect{0, 0, 10, 10}, 0x000000, glow, false, factory, text);
  ASSERT_EQ(text.plain_rects.size(), 1u);
  // The plain text rectangle is the 10 × 10 area inset by radius 1 on every side, since there is
  // no radiation.
  EXPECT_EQ(text.plain_rects[0], (Rect{1, 1, 9, 9}));
  EXPECT_EQ(canvas.Get(1, 1), (Bgra{0, 0, 0, 0}));  // the text pixel; the 24-bit copy dropped alpha
  // Neighbour weight 199 with a white premultiplied glow over grey 50: 198 + 50 × 57 / 255.
  const Bgra side = canvas.Get(2, 1);
  // Weight 199 gives glow alpha 198, and the grey shows through the remaining 57: 198 + 50 × 57 /
  // 255 = 198 + 11 = 209.
  EXPECT_EQ(side[0], 209);
  EXPECT_EQ(canvas.Get(5, 5), (Bgra{50, 50, 50, 0}));  // inside the rectangle, no glow
}

// PaintWithOffset gives the painter the rectangle moved by the offset and keeps only the pixels
// that fall inside both the moved and the original rectangle: {3,3,8,6} ∩ {1,1,6,4} = {3,3,6,4}.
// This drops the moved area's lower rows and the overhanging column as well.
TEST(TextEffect, OffsetMovesThePaintingAndCutsItAtTheRectangle) {
  TestBitmap bitmap(10, 6, PixelFormat::kBgra32, true, {1, 1, 1, 1});
  std::vector<Rect> painted;
  // The painter fills its rectangle and one column beyond the right edge, like a glyph
  // that sticks out.
  auto paint = [&painted](const PixelView& target, Rect r) {
    painted.push_back(r);
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x <= r.right && x < target.width; ++x) target.At(x, y)[0] = 200;
    }
  };
  gs::PaintWithOffset(bitmap.View(), Rect{1, 1, 6, 4}, Point{2, 2}, paint);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0], (Rect{3, 3, 8, 6}));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 3 && x < 6 && y >= 3 && y < 4;
      EXPECT_EQ(bitmap.Get(x, y)[0], inside ? 200 : 1) << x << "," << y;
    }
  }

  painted.clear();
  // With a zero offset, the painter gets the rectangle unchanged.
  gs::PaintWithOffset(bitmap.View(), Rect{0, 0, 2, 2}, Point{0, 0}, paint);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0], (Rect{0, 0, 2, 2}));
  EXPECT_EQ(bitmap.Get(2, 0)[0], 200);  // without an offset nothing cuts the overhang
}

}  // namespace
