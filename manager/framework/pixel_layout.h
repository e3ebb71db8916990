// Pixel memory of a device-independent bitmap: rows padded to four bytes, stored bottom-up
// (the system's default, row 0 last in memory) or top-down. TBitmap's scan lines, pixel-format
// conversion and resizing go through here so that both orientations address the same rows.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct TPixelLayout {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 32;  // 24 or 32
  bool TopDown = false;

  size_t Stride() const { return ((static_cast<size_t>(Width) * BitsPerPixel + 31) / 32) * 4; }
  size_t Size() const { return Stride() * static_cast<size_t>(Height); }
  // Byte offset of row `row` (0 = the top row of the picture).
  size_t RowOffset(int32_t row) const {
    return Stride() * static_cast<size_t>(TopDown ? row : Height - 1 - row);
  }
  bool ValidRow(int32_t row) const { return row >= 0 && row < Height; }
};

// Copies the top-left area the two layouts share, converting between 24 and 32 bits a pixel:
// from 32 to 24 the alpha byte is dropped; from 24 to 32 it becomes 0, as the system's own
// conversion leaves it. Pixels of the destination outside that area are left untouched.
void CopyPixels(const TPixelLayout& source_layout, const uint8_t* source, const TPixelLayout& target_layout,
                uint8_t* target);
