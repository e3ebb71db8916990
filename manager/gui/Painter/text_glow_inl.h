// Template body of PaintWithOffset.
#pragma once

#include <string.h>

#include <vector>

namespace gs {

template <typename Paint>
void PaintWithOffset(const PixelView& bitmap, Rect r, Point offset, Paint&& paint) {
  // With no offset the paint goes straight onto the bitmap and nothing is copied.
  if (offset.x == 0 && offset.y == 0) {
    paint(bitmap, r);
    return;
  }
  const ptrdiff_t row_bytes = pixels::StoredRowBytes(bitmap.width, bitmap.format);
  std::vector<uint8_t> buffer(static_cast<size_t>(row_bytes) * (bitmap.height > 0 ? bitmap.height : 0));
  const PixelView copy = pixels::TopDownView(buffer.data(), bitmap.width, bitmap.height, bitmap.format);
  const size_t pixel_bytes = static_cast<size_t>(bitmap.width) * bitmap.BytesPerPixel();
  // Only each row's pixel bytes are copied. The painter draws into r shifted by the offset, and
  // only r comes back.
  for (int y = 0; y < bitmap.height; ++y) memcpy(copy.Row(y), bitmap.Row(y), pixel_bytes);
  paint(copy, Rect{r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y});
  CopyBackWithOffset(bitmap, r, copy);
}

}  // namespace gs
