// A non-owning window onto the pixels of a bitmap, so that the compositing and glow
// arithmetic runs on any buffer: a DIB section, a TBitmap's scan lines or a test array.
// Rows are addressed top to bottom whatever the buffer's orientation: a bottom-up bitmap
// is viewed from its last stored row with a negative stride.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace gs::pixels {

// Bytes of one pixel: blue, green, red (and alpha).
enum class PixelFormat : int { kBgr24 = 3, kBgra32 = 4 };

struct PixelView {
  uint8_t* bits = nullptr;  // first byte of the top row
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;  // bytes from a row to the one below it
  PixelFormat format = PixelFormat::kBgra32;

  int BytesPerPixel() const { return static_cast<int>(format); }
  bool Is32Bit() const { return format == PixelFormat::kBgra32; }
  bool IsEmpty() const { return bits == nullptr || width <= 0 || height <= 0; }
  uint8_t* Row(int y) const { return bits + y * stride; }
  uint8_t* At(int x, int y) const { return Row(y) + x * BytesPerPixel(); }
};

// Rectangles have exclusive right and bottom edges, as TRect has.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Bytes of one stored row: whole pixels rounded up to four bytes, as GDI stores them.
ptrdiff_t StoredRowBytes(int width, PixelFormat format);

// A buffer whose first stored row is the top row (a DIB with a negative height).
PixelView TopDownView(uint8_t* buffer, int width, int height, PixelFormat format);

// A buffer whose first stored row is the bottom row (a DIB with a positive height).
PixelView BottomUpView(uint8_t* buffer, int width, int height, PixelFormat format);

// The view of a TBitmap-like object from the addresses of its first two scan lines; the
// sign of their distance gives the orientation. A bitmap one row high has no second line.
PixelView ViewFromScanLines(uint8_t* scan_line0, uint8_t* scan_line1, int width, int height,
                            PixelFormat format);

}  // namespace gs::pixels
