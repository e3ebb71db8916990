/*
 * Exercises the gs::pixels primitives on small TestBitmap images: row addressing, alpha
 * premultiplication, clipping of a layer rectangle, copying, and blending into 24-bit and 32-bit
 * destinations. Most tests run each case with the destination and the source stored in opposite
 * row orders, so a primitive that confused the two orientations would read or write the wrong row.
 * Expected colours are exact bytes, so the cases pin down each primitive's arithmetic:
 * PremultiplyAlpha truncates, while BlendLayer's expected values do not (99.6 gives 100).
 */
#include "gui/graphics/compositing.h"

#include <gtest/gtest.h>

#include "tests/host/pixel_test_bitmap.h"

namespace {

using gs::pixels::CanvasBlend;
using gs::pixels::PixelFormat;
using gs::pixels::Point;
using gs::pixels::Rect;
using pixel_test::Bgra;
using pixel_test::TestBitmap;

TEST(PixelView, AddressesRowsTopDownInBothOrientations) {
  for (const bool bottom_up : {false, true}) {
    TestBitmap bitmap(3, 2, PixelFormat::kBgr24, bottom_up);
    bitmap.Set(0, 0, {1, 2, 3, 0});
    bitmap.Set(2, 1, {7, 8, 9, 0});
    // 9 bytes of pixels are stored in 12-byte rows.
    const std::vector<uint8_t>& bytes = bitmap.Bytes();
    // In a bottom-up view the first stored row is the bottom one, so the top row's bytes start at
    // 12 and the bottom row's at 0; Set and Get still take y = 0 as the top.
    const size_t top = bottom_up ? 12 : 0, bottom = bottom_up ? 0 : 12;
    EXPECT_EQ(bytes[top], 1);
    // Pixel (2,1) starts at byte 2 × 3 = 6 of its row, with blue first and red 2 bytes later.
    EXPECT_EQ(bytes[bottom + 6], 7);
    EXPECT_EQ(bytes[bottom + 8], 9);
  }
  uint8_t rows[2 * 8] = {};
  // The view is given its first and second scan lines; here the second lies 8 bytes before the
  // first, so the stride comes out negative and Row(1) is the lower address.
  const auto from_lines = gs::pixels::ViewFromScanLines(rows + 8, rows, 2, 2, PixelFormat::kBgra32);
  EXPECT_EQ(from_lines.stride, -8);
  EXPECT_EQ(from_lines.Row(1), rows);
  // With no second line, a one-row view falls back to the packed row width of 2 pixels × 4 bytes.
  EXPECT_EQ(gs::pixels::ViewFromScanLines(rows, nullptr, 2, 1, PixelFormat::kBgra32).stride, 8);
}

TEST(PremultiplyAlpha, MultipliesColoursByAlphaTruncatingAndLeaves24BitAlone) {
  struct Case {
    Bgra in, out;
  } cases[] = {
      {{200, 100, 50, 128}, {100, 50, 25, 128}},
      {{255, 255, 255, 255}, {255, 255, 255, 255}},
      {{255, 1, 254, 0}, {0, 0, 0, 0}},
      {{255, 254, 3, 1}, {1, 0, 0, 1}},      // 254 / 255 truncates to 0
      {{10, 20, 30, 254}, {9, 19, 29, 254}},  // 10 × 254 / 255 = 9.96
  };
  // For 200 at alpha 128 the result is 200 × 128 / 255 = 100.4, kept as 100; the alpha byte itself
  // is never changed.
  for (const bool bottom_up : {false, true}) {
    TestBitmap bitmap(5, 1, PixelFormat::kBgra32, bottom_up);
    for (int i = 0; i < 5; ++i) bitmap.Set(i, 0, cases[i].in);
    gs::pixels::PremultiplyAlpha(bitmap.View());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bitmap.Get(i, 0), cases[i].out) << "case " << i;
  }
  TestBitmap rgb(1, 1, PixelFormat::kBgr24, false, {200, 100, 50, 0});
  // A 24-bit bitmap has no alpha byte, so its colours must come back unchanged.
  gs::pixels::PremultiplyAlpha(rgb.View());
  EXPECT_EQ(rgb.Get(0, 0), (Bgra{200, 100, 50, 0}));
}

TEST(ClipLayerRect, ClipsToDestinationAndSourceAndMovesTheOrigin) {
  struct Case {
    Rect rect;
    Point origin;
    Rect clipped;
    Point moved;
  } cases[] = {
      // destination 200 × 100, source 50 × 20
      {{10, 10, 110, 60}, {0, 0}, {10, 10, 60, 30}, {0, 0}},
      {{-5, -3, 20, 10}, {0, 0}, {0, 0, 20, 10}, {5, 3}},       // off the top-left
      {{10, 10, 30, 30}, {-4, -2}, {14, 12, 30, 30}, {0, 0}},   // negative origin
      {{10, 10, 100, 100}, {45, 18}, {10, 10, 15, 12}, {45, 18}},
      {{190, 95, 260, 130}, {0, 0}, {190, 95, 200, 100}, {0, 0}},  // off the bottom-right
      {{10, 10, 30, 30}, {60, 0}, {10, 10, 10, 30}, {60, 0}},     // origin beyond the source: empty
      {{250, 10, 260, 20}, {0, 0}, {250, 10, 250, 20}, {0, 0}},   // starts beyond the destination
      {{-60, 0, 10, 10}, {0, 0}, {0, 0, 0, 10}, {60, 0}},         // everything left of it
  };
  TestBitmap destination(200, 100, PixelFormat::kBgr24);
  TestBitmap source(50, 20, PixelFormat::kBgra32);
  for (const Case& c : cases) {
    // ClipLayerRect takes the origin by reference and moves it by as much as it pushes the
    // rectangle's left or top inward, so each remaining destination pixel keeps the same source
    // pixel. For example, {-5,-3,...} loses 5 columns and 3 rows and the origin becomes (5,3). A
    // negative origin moves the rectangle instead: (-4,-2) turns {10,10,...} into {14,12,...} with
    // origin (0,0).
    Point origin = c.origin;
    // Right and bottom are limited by the 200 × 100 destination and by what remains of the source
    // past the origin: from origin (45,18) only 5 × 2 source pixels remain, so {10,10,100,100}
    // becomes {10,10,15,12}.
    const Rect clipped = gs::pixels::ClipLayerRect(destination.View(), c.rect, source.View(), origin);
    EXPECT_EQ(clipped, c.clipped) << c.rect.left << "," << c.rect.top << " from " << c.origin.x << "," << c.origin.y;
    EXPECT_EQ(origin, c.moved);
    // When nothing remains, right is set equal to left rather than below it: origin x 60 past a
    // 50-wide source gives {10,10,10,30}, and a start at x 250 keeps 250 as both edges.
    EXPECT_GE(clipped.Width(), 0);
    EXPECT_GE(clipped.Height(), 0);
  }
}

TEST(CopyRectFrom, CopiesTheSameSizedSourceRectangleAndSkipsWhatLiesOutside) {
  for (const bool bottom_up : {false, true}) {
    // In both passes the source is stored in the opposite row order to the destination.
    TestBitmap source(4, 4, PixelFormat::kBgra32, !bottom_up);
    for (int y = 0; y < 4; ++y) {
      // Each source pixel encodes its own coordinates as (x, y, 9, 10x + y), so a pixel read back
      // shows where it came from.
      for (int x = 0; x < 4; ++x) source.Set(x, y, {uint8_t(x), uint8_t(y), 9, uint8_t(10 * x + y)});
    }
    TestBitmap destination(3, 3, PixelFormat::kBgra32, bottom_up, {99, 99, 99, 99});
    // (-1,-1)..(3,3) from (1,1): the part left of and above the destination is skipped,
    // and the source ends after column and row 3.
    gs::pixels::CopyRectFrom(destination.View(), Rect{-1, -1, 3, 3}, source.View(), Point{1, 1});
    // Clipping moves the rectangle's top-left from (-1,-1) to (0,0) and the origin from (1,1) to
    // (2,2), so destination (0,0) gets source (2,2) with alpha 22.
    EXPECT_EQ(destination.Get(0, 0), (Bgra{2, 2, 9, 22}));
    EXPECT_EQ(destination.Get(1, 1), (Bgra{3, 3, 9, 33}));
    // Source column 4 and row 4 do not exist.
    EXPECT_EQ(destination.Get(2, 0), (Bgra{99, 99, 99, 99}));
    EXPECT_EQ(destination.Get(0, 2), (Bgra{99, 99, 99, 99}));
  }
}

TEST(CopyRectFrom, BetweenFormatsCopiesColoursAndWritesAlphaZero) {
  TestBitmap rgb(2, 1, PixelFormat::kBgr24, false, {1, 2, 3, 0});
  TestBitmap argb(2, 1, PixelFormat::kBgra32, true, {50, 60, 70, 80});
  // Only destination column 1 lies in the rectangle, so column 0 keeps its fill.
  gs::pixels::CopyRectFrom(argb.View(), Rect{1, 0, 2, 1}, rgb.View(), Point{0, 0});
  EXPECT_EQ(argb.Get(0, 0), (Bgra{50, 60, 70, 80}));
  // From 24-bit to 32-bit the colours are copied and alpha is written as 0 rather than left at the
  // old 80.
  EXPECT_EQ(argb.Get(1, 0), (Bgra{1, 2, 3, 0}));
  gs::pixels::CopyRectFrom(rgb.View(), Rect{0, 0, 1, 1}, argb.View(), Point{0, 0});
  // From 32-bit to 24-bit the alpha is dropped; Get reports 0 for any 24-bit pixel.
  EXPECT_EQ(rgb.Get(0, 0), (Bgra{50, 60, 70, 0}));
}

TEST(CopyRectFrom, OverlappingCopyWithinOneBitmapReadsTheOriginalPixels) {
  TestBitmap bitmap(1, 4, PixelFormat::kBgra32);
  for (int y = 0; y < 4; ++y) bitmap.Set(0, y, {uint8_t(y), 0, 0, 0});
  // Source and destination overlap in three rows. Copying the top row first would spread value 0
  // down the whole column, so each row must receive the value that the row above it held before
  // the copy.
  gs::pixels::CopyRectFrom(bitmap.View(), Rect{0, 1, 1, 4}, bitmap.View(), Point{0, 0});
  for (int y = 0; y < 4; ++y) EXPECT_EQ(bitmap.Get(0, y)[0], y == 0 ? 0 : y - 1);
}

// SoftBlendLayer blends a premultiplied 32-bit layer into a 24-bit destination, so Get reports
// alpha 0 for every result.
TEST(SoftBlendLayer, EdgeCasesOfOpacityAndAlpha) {
  struct Case {
    uint8_t opacity;
    Bgra layer;  // premultiplied
    Bgra under;
    Bgra result;
  } cases[] = {
      {255, {10, 20, 30, 255}, {200, 200, 200, 0}, {10, 20, 30, 0}},     // opaque: the source colour
      {255, {0, 0, 0, 0}, {200, 100, 50, 0}, {200, 100, 50, 0}},         // transparent: untouched
      {128, {0, 0, 0, 0}, {200, 100, 50, 0}, {200, 100, 50, 0}},
      {128, {255, 255, 255, 255}, {0, 0, 0, 0}, {128, 128, 128, 0}},     // half opacity of white on black
      {0, {255, 255, 255, 255}, {7, 8, 9, 0}, {7, 8, 9, 0}},             // opacity 0
      // Premultiplied half-transparent white keeps its brightness: on black it is mid-grey
      // (a straight-alpha blend would give 64) and on white it stays white (not 191).
      {255, {128, 128, 128, 128}, {0, 0, 0, 0}, {128, 128, 128, 0}},
      {255, {128, 128, 128, 128}, {255, 255, 255, 0}, {255, 255, 255, 0}},
      // A quarter-covered red edge pixel at half opacity over grey 100.
      {128, {0, 0, 64, 64}, {100, 100, 100, 0}, {87, 87, 119, 0}},
      // Colours above alpha (not premultiplied) saturate instead of wrapping.
      {255, {255, 255, 255, 10}, {255, 255, 255, 0}, {255, 255, 255, 0}},
  };
  // For the quarter-covered pixel the expected numbers match scaling the layer by opacity (64 ×
  // 128 / 255 = 32.1, kept as 32) and keeping 100 × (255 − 32) / 255 = 87.45, kept as 87, of the
  // grey, which gives red 32 + 87 = 119.
  for (const Case& c : cases) {
    for (const bool bottom_up : {false, true}) {
      TestBitmap destination(1, 1, PixelFormat::kBgr24, bottom_up, c.under);
      TestBitmap layer(1, 1, PixelFormat::kBgra32, !bottom_up, c.layer);
      // Each case is run twice, with the layer and the destination in opposite orientations.
      ASSERT_TRUE(gs::pixels::SoftBlendLayer(destination.View(), Rect{0, 0, 1, 1}, layer.View(), Point{0, 0}, c.opacity));
      EXPECT_EQ(destination.Get(0, 0), c.result) << "opacity " << int(c.opacity) << " alpha " << int(c.layer[3]);
    }
  }
}

TEST(SoftBlendLayer, ClipsAndRefusesWrongFormats) {
  TestBitmap destination(4, 3, PixelFormat::kBgr24, false, {1, 1, 1, 0});
  TestBitmap layer(2, 2, PixelFormat::kBgra32, false);
  layer.Set(0, 0, {10, 10, 10, 255});
  layer.Set(1, 0, {20, 20, 20, 255});
  layer.Set(0, 1, {30, 30, 30, 255});
  layer.Set(1, 1, {40, 40, 40, 255});
  // At (3,2) only the layer's top-left pixel fits; from origin (1,0) only its right column.
  ASSERT_TRUE(gs::pixels::SoftBlendLayer(destination.View(), Rect{3, 2, 6, 6}, layer.View(), Point{0, 0}, 255));
  ASSERT_TRUE(gs::pixels::SoftBlendLayer(destination.View(), Rect{0, 0, 4, 3}, layer.View(), Point{1, 0}, 255));
  // The layer's pixels have blue values 10, 20, 30 and 40, so each destination byte shows which
  // layer pixel landed there; a 1 means untouched.
  EXPECT_EQ(destination.Get(3, 2)[0], 10);
  EXPECT_EQ(destination.Get(0, 0)[0], 20);
  EXPECT_EQ(destination.Get(0, 1)[0], 40);
  EXPECT_EQ(destination.Get(1, 0)[0], 1);
  EXPECT_EQ(destination.Get(0, 2)[0], 1);

  TestBitmap rgb_layer(2, 2, PixelFormat::kBgr24, false, {9, 9, 9, 0});
  // A 24-bit layer is refused, and the later check of (1,1) shows that the refused call wrote
  // nothing.
  EXPECT_FALSE(gs::pixels::SoftBlendLayer(destination.View(), Rect{0, 0, 4, 3}, rgb_layer.View(), Point{0, 0}, 255));
  TestBitmap argb_destination(1, 1, PixelFormat::kBgra32, false, {1, 1, 1, 1});
  // A 32-bit destination is refused too, and its pixel keeps its bytes.
  EXPECT_FALSE(gs::pixels::SoftBlendLayer(argb_destination.View(), Rect{0, 0, 1, 1}, layer.View(), Point{0, 0}, 255));
  EXPECT_EQ(argb_destination.Get(0, 0), (Bgra{1, 1, 1, 1}));
  EXPECT_EQ(destination.Get(1, 1)[0], 1);
}

TEST(BlendLayer, SourceOverWithConstantOpacity) {
  struct Case {
    uint8_t opacity;
    Bgra layer;
    Bgra under;
    Bgra result;
  } cases[] = {
      {255, {10, 20, 30, 255}, {200, 200, 200, 255}, {10, 20, 30, 255}},
      {255, {0, 0, 0, 0}, {200, 100, 50, 40}, {200, 100, 50, 40}},
      {255, {64, 0, 128, 128}, {0, 200, 0, 255}, {64, 100, 128, 255}},   // 200 × 127 / 255 = 99.6
      {128, {255, 255, 255, 255}, {0, 0, 0, 0}, {128, 128, 128, 128}},
      {128, {100, 0, 0, 200}, {0, 0, 100, 100}, {50, 0, 61, 161}},       // s = (50,0,0,100); 100 × 155 / 255 = 60.8
      {0, {255, 255, 255, 255}, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  // The expected values follow source-over: the layer scaled by opacity, plus the destination
  // scaled by 255 minus the scaled alpha. In the third case green is 200 × 127 / 255 = 99.6 and
  // alpha is 128 + 127 = 255.
  for (const Case& c : cases) {
    for (const bool bottom_up : {false, true}) {
      TestBitmap destination(1, 1, PixelFormat::kBgra32, bottom_up, c.under);
      TestBitmap layer(1, 1, PixelFormat::kBgra32, !bottom_up, c.layer);
      ASSERT_TRUE(gs::pixels::BlendLayer(destination.View(), Rect{0, 0, 1, 1}, layer.View(), Point{0, 0}, c.opacity));
      EXPECT_EQ(destination.Get(0, 0), c.result) << "opacity " << int(c.opacity);
      // Into a 24-bit destination the same colours result; only the alpha is lost.
      TestBitmap rgb_destination(1, 1, PixelFormat::kBgr24, bottom_up, c.under);
      ASSERT_TRUE(gs::pixels::BlendLayer(rgb_destination.View(), Rect{0, 0, 1, 1}, layer.View(), Point{0, 0}, c.opacity));
      EXPECT_EQ(rgb_destination.Get(0, 0), (Bgra{c.result[0], c.result[1], c.result[2], 0}));
    }
  }
  TestBitmap destination(1, 1, PixelFormat::kBgra32);
  TestBitmap rgb_layer(1, 1, PixelFormat::kBgr24, false, {5, 5, 5, 0});
  // A 24-bit layer is refused, and the destination keeps its zero fill.
  EXPECT_FALSE(gs::pixels::BlendLayer(destination.View(), Rect{0, 0, 1, 1}, rgb_layer.View(), Point{0, 0}, 255));
  EXPECT_EQ(destination.Get(0, 0), (Bgra{0, 0, 0, 0}));
}

TEST(BlendLayer, WritesOnlyTheClippedRectangle) {
  // The destination is bottom-up and the layer top-down; the rectangle sticks out to the left of
  // and below the 5 × 5 destination.
  TestBitmap destination(5, 5, PixelFormat::kBgra32, true, {1, 1, 1, 1});
  TestBitmap layer(3, 3, PixelFormat::kBgra32, false, {200, 200, 200, 255});
  ASSERT_TRUE(gs::pixels::BlendLayer(destination.View(), Rect{-1, 3, 4, 9}, layer.View(), Point{0, 0}, 255));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      // From (-1,3): source columns 1 and 2 land on x 0 and 1; source rows 0 and 1 on y 3 and 4.
      const bool covered = x < 2 && y >= 3;
      EXPECT_EQ(destination.Get(x, y)[0], covered ? 200 : 1) << x << "," << y;
    }
  }
}

TEST(BlendLayerOnCanvas, BlendsThroughATemporaryCopyOfTheRectangle) {
  // Both forms are tried: kSoft24 goes through a 24-bit copy and so leaves alpha 0 inside the
  // rectangle, while kAlpha32 keeps the canvas's 255.
  for (const CanvasBlend form : {CanvasBlend::kSoft24, CanvasBlend::kAlpha32}) {
    TestBitmap canvas(6, 4, PixelFormat::kBgra32, true, {100, 100, 100, 255});
    TestBitmap layer(4, 4, PixelFormat::kBgra32, false, {0, 0, 0, 0});
    layer.Set(1, 1, {0, 0, 200, 255});
    layer.Set(2, 1, {0, 0, 128, 128});
    // The rectangle (2,1)..(5,3) takes the layer from (1,1): the red pixels land on (2,1)
    // and (3,1).
    ASSERT_TRUE(gs::pixels::BlendLayerOnCanvas(canvas.View(), Rect{2, 1, 5, 3}, layer.View(), Point{1, 1}, 255, form));
    const uint8_t kept_alpha = form == CanvasBlend::kSoft24 ? 0 : 255;  // a 24-bit copy has none
    EXPECT_EQ(canvas.Get(2, 1), (Bgra{0, 0, 200, kept_alpha}));
    const Bgra half = canvas.Get(3, 1);
    // The half-covered pixel should come out as 100 × 127 / 255 = 49.8 blue and 128 + 49.8 = 177.8
    // red; the tolerance of 1 accepts either direction of rounding.
    EXPECT_NEAR(half[0], 50, 1);
    EXPECT_NEAR(half[2], 178, 1);
    EXPECT_EQ(canvas.Get(4, 2), (Bgra{100, 100, 100, kept_alpha}));  // inside, transparent layer
    EXPECT_EQ(canvas.Get(1, 1), (Bgra{100, 100, 100, 255}));          // outside the rectangle
    // Row 3 is the rectangle's bottom edge, which is exclusive, so it stays unchanged.
    EXPECT_EQ(canvas.Get(2, 3), (Bgra{100, 100, 100, 255}));
  }
  TestBitmap canvas(2, 2, PixelFormat::kBgra32);
  TestBitmap rgb_layer(1, 1, PixelFormat::kBgr24);
  // The canvas blend refuses a 24-bit layer as well.
  EXPECT_FALSE(gs::pixels::BlendLayerOnCanvas(canvas.View(), Rect{0, 0, 2, 2}, rgb_layer.View(), Point{0, 0}, 255,
                                              CanvasBlend::kAlpha32));
}

TEST(BlendLayerOnCanvas, RectanglePartlyOutsideTheCanvasChangesOnlyTheCanvas) {
  TestBitmap canvas(3, 3, PixelFormat::kBgr24, false, {10, 10, 10, 0});
  TestBitmap layer(4, 4, PixelFormat::kBgra32, false, {255, 255, 255, 255});
  const std::vector<uint8_t> before = canvas.Bytes();
  // On a 3 × 3 canvas only pixel (2,2) lies inside the rectangle {2,2,6,6}, so the layer's other
  // 15 pixels must be clipped away.
  ASSERT_TRUE(gs::pixels::BlendLayerOnCanvas(canvas.View(), Rect{2, 2, 6, 6}, layer.View(), Point{0, 0}, 255,
                                             CanvasBlend::kSoft24));
  EXPECT_EQ(canvas.Get(2, 2), (Bgra{255, 255, 255, 0}));
  EXPECT_EQ(canvas.Get(1, 2), (Bgra{10, 10, 10, 0}));
  // TestBitmap allocates one byte beyond its rows, so a write past the last row would change that
  // byte.
  EXPECT_EQ(canvas.Bytes().back(), before.back());  // the padding byte behind the last row
}

}  // namespace
