/*
 * Tests TPixelLayout, which describes a 24- or 32-bit picture by width, height, bits and row
 * order, and CopyPixels, which copies between two layouts. Rows are padded to four bytes, row 0 is
 * the top row in both orders, and a copy keeps blue, green and red and writes alpha from a 32-bit
 * source, or 0 from a 24-bit one.
 */
#include "framework/pixel_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct StrideCase {
  int width;
  int bits;
  size_t stride;
};

TEST(PixelLayout, RowsArePaddedToFourBytes) {
  // Width 5 at 24 bits is 15 bytes, padded to 16; width 7 at 32 bits is 28, already a multiple of
  // four; width 0 gives 0.
  const StrideCase cases[] = {{1, 24, 4}, {2, 24, 8}, {3, 24, 12}, {5, 24, 16}, {1, 32, 4}, {7, 32, 28}, {0, 32, 0}};
  for (const StrideCase& c : cases) {
    TPixelLayout layout{c.width, 3, c.bits, false};
    EXPECT_EQ(layout.Stride(), c.stride) << c.width << "x" << c.bits;
    EXPECT_EQ(layout.Size(), c.stride * 3);
  }
}

TEST(PixelLayout, RowZeroIsTheTopRowInBothOrientations) {
  TPixelLayout bottom_up{5, 4, 24, false};
  TPixelLayout top_down{5, 4, 24, true};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(top_down.RowOffset(row), 16u * row);
    // Bottom-up rows are stored in reverse, so with a 16-byte stride row 0 starts at 16 * 3 = 48.
    EXPECT_EQ(bottom_up.RowOffset(row), 16u * (3 - row));
  }
  EXPECT_TRUE(bottom_up.ValidRow(0));
  EXPECT_TRUE(bottom_up.ValidRow(3));
  EXPECT_FALSE(bottom_up.ValidRow(4));
  EXPECT_FALSE(bottom_up.ValidRow(-1));
}

// Fills a picture so that pixel (x, y) holds blue x, green y, red 100 + x + y, alpha 200 - y.
std::vector<uint8_t> Picture(const TPixelLayout& layout) {
  // Padding and unwritten bytes keep 0xEE, so a copy reading them shows up.
  std::vector<uint8_t> bits(layout.Size(), 0xEE);
  const int bytes = layout.BitsPerPixel / 8;
  for (int y = 0; y < layout.Height; ++y) {
    uint8_t* row = bits.data() + layout.RowOffset(y);
    for (int x = 0; x < layout.Width; ++x) {
      row[x * bytes + 0] = static_cast<uint8_t>(x);
      row[x * bytes + 1] = static_cast<uint8_t>(y);
      row[x * bytes + 2] = static_cast<uint8_t>(100 + x + y);
      // Only a 32-bit picture has an alpha byte to fill.
      if (bytes == 4) row[x * bytes + 3] = static_cast<uint8_t>(200 - y);
    }
  }
  return bits;
}

const uint8_t* At(const TPixelLayout& layout, const std::vector<uint8_t>& bits, int x, int y) {
  // Byte address of pixel (x, y): the row's offset plus x times the bytes per pixel.
  return bits.data() + layout.RowOffset(y) + x * (layout.BitsPerPixel / 8);
}

struct ConversionCase {
  int source_bits;
  bool source_top_down;
  int target_bits;
  bool target_top_down;
};

TEST(PixelLayout, CopyKeepsEveryPixelAcrossFormatsAndOrientations) {
  const ConversionCase cases[] = {
      {32, false, 24, false}, {24, false, 32, false}, {32, true, 32, false},
      {32, false, 32, true},  {24, true, 24, false},  {24, false, 32, true},
  };
  for (const ConversionCase& c : cases) {
    TPixelLayout source{3, 4, c.source_bits, c.source_top_down};
    TPixelLayout target{3, 4, c.target_bits, c.target_top_down};
    const std::vector<uint8_t> from = Picture(source);
    // Prefilled with 0x11 so bytes the copy leaves alone can be told apart.
    std::vector<uint8_t> to(target.Size(), 0x11);
    CopyPixels(source, from.data(), target, to.data());
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 3; ++x) {
        const uint8_t* p = At(target, to, x, y);
        EXPECT_EQ(p[0], x);
        EXPECT_EQ(p[1], y);
        EXPECT_EQ(p[2], 100 + x + y);
        if (c.target_bits == 32) {
          // A 24-bit source has no alpha, so the copy writes 0 there.
          EXPECT_EQ(p[3], c.source_bits == 32 ? 200 - y : 0);
        }
      }
    }
  }
}

TEST(PixelLayout, CopyBetweenSizesTouchesOnlyTheSharedArea) {
  TPixelLayout source{4, 4, 32, false};
  // A 4 by 4 source into a 6 by 2 target shares four columns and two rows; columns 4 and 5 must
  // keep 0x11.
  TPixelLayout target{6, 2, 32, true};
  const std::vector<uint8_t> from = Picture(source);
  std::vector<uint8_t> to(target.Size(), 0x11);
  CopyPixels(source, from.data(), target, to.data());
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) {
      const uint8_t* p = At(target, to, x, y);
      if (x < 4) {
        EXPECT_EQ(p[0], x);
        EXPECT_EQ(p[1], y);
      } else {
        EXPECT_EQ(p[0], 0x11);
        EXPECT_EQ(p[3], 0x11);
      }
    }
  }
}

}  // namespace
