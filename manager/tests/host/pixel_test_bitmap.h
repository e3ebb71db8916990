// A small owned bitmap for the pixel tests, stored in either orientation so that every
// primitive is also run on a bottom-up view.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

#include "gui/graphics/pixel_view.h"

namespace pixel_test {

using gs::pixels::PixelFormat;
using gs::pixels::PixelView;

// Blue, green, red, alpha (alpha ignored for 24-bit bitmaps).
using Bgra = std::array<uint8_t, 4>;

class TestBitmap {
 public:
  TestBitmap(int width, int height, PixelFormat format, bool bottom_up = false, Bgra fill = {0, 0, 0, 0})
      : buffer_(static_cast<size_t>(gs::pixels::StoredRowBytes(width, format)) * height + 1) {
    view_ = bottom_up ? gs::pixels::BottomUpView(buffer_.data(), width, height, format)
                      : gs::pixels::TopDownView(buffer_.data(), width, height, format);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) Set(x, y, fill);
    }
  }

  const PixelView& View() const { return view_; }

  void Set(int x, int y, Bgra pixel) {
    uint8_t* p = view_.At(x, y);
    for (int channel = 0; channel < view_.BytesPerPixel(); ++channel) p[channel] = pixel[channel];
  }

  Bgra Get(int x, int y) const {
    const uint8_t* p = view_.At(x, y);
    Bgra pixel{p[0], p[1], p[2], view_.Is32Bit() ? p[3] : uint8_t{0}};
    return pixel;
  }

  // The stored bytes, to check that nothing outside the view was written.
  const std::vector<uint8_t>& Bytes() const { return buffer_; }

 private:
  std::vector<uint8_t> buffer_;
  PixelView view_;
};

}  // namespace pixel_test
