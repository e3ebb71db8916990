/*
 * Copies pixels between two DIB layouts, row by row through RowOffset, so bottom-up and top-down
 * buffers meet on the same picture row, and only the area both layouts share is touched.
 */
#include "framework/pixel_layout.h"

#include <string.h>

void CopyPixels(const TPixelLayout& source_layout, const uint8_t* source, const TPixelLayout& target_layout,
                uint8_t* target) {
  const int32_t width = source_layout.Width < target_layout.Width ? source_layout.Width : target_layout.Width;
  const int32_t height = source_layout.Height < target_layout.Height ? source_layout.Height : target_layout.Height;
  const int32_t source_bytes = source_layout.BitsPerPixel / 8;
  const int32_t target_bytes = target_layout.BitsPerPixel / 8;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* from = source + source_layout.RowOffset(row);
    uint8_t* to = target + target_layout.RowOffset(row);
    // With equal pixel sizes the shared width goes in one memcpy: 100 pixels of 32 bits is 400
    // bytes, and the row padding is left alone.
    if (source_bytes == target_bytes) {
      memcpy(to, from, static_cast<size_t>(width) * source_bytes);
      continue;
    }
    // Otherwise the three colour bytes move one pixel at a time, and only a 4-byte target gets an
    // alpha byte, set to 0.
    for (int32_t x = 0; x < width; ++x) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      if (target_bytes == 4) to[3] = 0;
      from += source_bytes;
      to += target_bytes;
    }
  }
}
