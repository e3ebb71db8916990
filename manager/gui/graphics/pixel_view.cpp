/*
 * Builds pixel views over raw buffers. StoredRowBytes gives GDI's row length, rounded up to four
 * bytes, and the top-down and bottom-up views use it as their stride. ViewFromScanLines instead
 * takes the stride from the distance between the first two scan lines.
 */
#include "gui/graphics/pixel_view.h"

namespace gs::pixels {

ptrdiff_t StoredRowBytes(int width, PixelFormat format) {
  if (width <= 0) return 0;
  const ptrdiff_t bytes = static_cast<ptrdiff_t>(width) * static_cast<int>(format);
  // The row is rounded up to a multiple of four, so width 5 at 24 bits is 15 bytes, stored as 16.
  return (bytes + 3) & ~static_cast<ptrdiff_t>(3);
}

PixelView TopDownView(uint8_t* buffer, int width, int height, PixelFormat format) {
  return PixelView{buffer, width, height, StoredRowBytes(width, format), format};
}

PixelView BottomUpView(uint8_t* buffer, int width, int height, PixelFormat format) {
  const ptrdiff_t row_bytes = StoredRowBytes(width, format);
  // The view starts at the last stored row, so the negative stride walks upward through memory.
  uint8_t* top = height > 0 && buffer != nullptr ? buffer + (height - 1) * row_bytes : buffer;
  return PixelView{top, width, height, -row_bytes, format};
}

PixelView ViewFromScanLines(uint8_t* scan_line0, uint8_t* scan_line1, int width, int height,
                            PixelFormat format) {
  const ptrdiff_t stride = height > 1 && scan_line1 != nullptr ? scan_line1 - scan_line0
                                                                : StoredRowBytes(width, format);
  return PixelView{scan_line0, width, height, stride, format};
}

}  // namespace gs::pixels
