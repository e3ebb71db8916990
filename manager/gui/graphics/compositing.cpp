/*
 * Composites pixels in PixelView bitmaps: it premultiplies alpha, copies rectangles between
 * bitmaps of the same or different formats, and blends a 32-bit layer onto a destination.
 * BlendLayer blends with premultiplied arithmetic, and SoftBlendLayer does a weighted blend that
 * only writes 24-bit destinations. Both blends call ClipLayerRect first, and it moves the caller's
 * source origin in place so that the layer's rows stay lined up with the clipped rectangle.
 * BlendLayerOnCanvas copies the canvas region into a top-down temporary buffer, blends there, and
 * copies the result back.
 */
#include "gui/graphics/compositing.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace gs::pixels {
namespace {

// Rounds to the nearest value: 382 gives 509 / 255 = 1, and 383 gives 510 / 255 = 2.
inline uint32_t RoundedDiv255(uint32_t value) { return (value + 127) / 255; }

// Clamps sums that pass 255, which happens when a layer's colour byte is larger than its alpha.
inline uint8_t Saturate(uint32_t value) { return value > 255 ? 255 : static_cast<uint8_t>(value); }

}  // namespace

void PremultiplyAlpha(const PixelView& bitmap) {
  // Only a 32-bit view has an alpha byte at offset 3; any other view is left as it is.
  if (!bitmap.Is32Bit() || bitmap.IsEmpty()) return;
  for (int y = 0; y < bitmap.height; ++y) {
    uint8_t* pixel = bitmap.Row(y);
    for (int x = 0; x < bitmap.width; ++x, pixel += 4) {
      const uint32_t alpha = pixel[3];
      // Truncates: a channel of 200 with alpha 128 becomes 25600 / 255 = 100.
      for (int channel = 0; channel < 3; ++channel) pixel[channel] = static_cast<uint8_t>(pixel[channel] * alpha / 255);
    }
  }
}

void CopyRectFrom(const PixelView& destination, Rect destination_rect, const PixelView& source,
                  Point source_origin) {
  if (destination.IsEmpty() || source.IsEmpty()) return;
  // Skip whatever lies outside either bitmap; the offset between the two stays fixed.
  const int dx = source_origin.x - destination_rect.left;
  const int dy = source_origin.y - destination_rect.top;
  // The -dx and -dy bounds keep the source's left and top at or above 0; source.width - dx does
  // the same for its right edge.
  const int left = std::max({destination_rect.left, 0, -dx});
  const int top = std::max({destination_rect.top, 0, -dy});
  const int right = std::min({destination_rect.right, destination.width, source.width - dx});
  const int bottom = std::min({destination_rect.bottom, destination.height, source.height - dy});
  if (right <= left || bottom <= top) return;

  const int source_bytes = source.BytesPerPixel();
  const int destination_bytes = destination.BytesPerPixel();
  // Within one bitmap, a copy downwards must take the lowest row first.
  const bool bottom_first = source.bits == destination.bits && dy < 0;
  for (int step = 0; step < bottom - top; ++step) {
    const int y = bottom_first ? bottom - 1 - step : top + step;
    const uint8_t* from = source.At(left + dx, y + dy);
    uint8_t* to = destination.At(left, y);
    if (source.format == destination.format) {
      // Rows of one bitmap may overlap when it is both source and destination.
      memmove(to, from, static_cast<size_t>(right - left) * destination_bytes);
      continue;
    }
    // Formats differ, so only the three colour bytes are copied, and a 32-bit destination gets
    // alpha 0.
    for (int x = left; x < right; ++x, from += source_bytes, to += destination_bytes) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      if (destination_bytes == 4) to[3] = 0;
    }
  }
}

Rect ClipLayerRect(const PixelView& destination, Rect destination_rect, const PixelView& source,
                   Point& source_origin) {
  // The reference points at the caller's origin. With left -5 and origin.x 2, the origin becomes 7
  // and left becomes 0.
  Rect clipped = destination_rect;
  Point& origin = source_origin;
  if (clipped.left < 0) {
    origin.x -= clipped.left;
    clipped.left = 0;
  }
  if (origin.x < 0) {
    clipped.left -= origin.x;
    origin.x = 0;
  }
  if (clipped.top < 0) {
    origin.y -= clipped.top;
    clipped.top = 0;
  }
  if (origin.y < 0) {
    clipped.top -= origin.y;
    origin.y = 0;
  }
  // The source pixels left after the origin shift; the clipped size may not pass this.
  const int available_x = std::max(source.width - origin.x, 0);
  const int available_y = std::max(source.height - origin.y, 0);
  clipped.right = std::min(clipped.right, destination.width);
  clipped.bottom = std::min(clipped.bottom, destination.height);
  if (clipped.Width() > available_x) clipped.right = clipped.left + available_x;
  if (clipped.Height() > available_y) clipped.bottom = clipped.top + available_y;
  // A rectangle that starts beyond the destination would come out with a negative size.
  clipped.right = std::max(clipped.right, clipped.left);
  clipped.bottom = std::max(clipped.bottom, clipped.top);
  return clipped;
}

bool BlendLayer(const PixelView& destination, Rect destination_rect, const PixelView& layer,
                Point source_origin, uint8_t opacity) {
  if (!layer.Is32Bit()) return false;
  if (destination.IsEmpty() || layer.IsEmpty()) return true;
  const Rect clipped = ClipLayerRect(destination, destination_rect, layer, source_origin);
  const int destination_bytes = destination.BytesPerPixel();
  for (int y = clipped.top; y < clipped.bottom; ++y) {
    const uint8_t* from = layer.At(source_origin.x, source_origin.y + y - clipped.top);
    uint8_t* to = destination.At(clipped.left, y);
    for (int x = clipped.left; x < clipped.right; ++x, from += 4, to += destination_bytes) {
      uint32_t source[4] = {from[0], from[1], from[2], from[3]};
      // Opacity scales alpha along with the colours, so a layer of alpha 255 drawn at opacity 128
      // acts as alpha (32640 + 127) / 255 = 128.
      if (opacity != 255) {
        for (uint32_t& channel : source) channel = RoundedDiv255(channel * opacity);
      }
      // Colour 100 with alpha 128 over 200 gives 100 + (200 × 127 + 127) / 255 = 100 + 100 = 200.
      const uint32_t transparency = 255 - std::min<uint32_t>(source[3], 255);
      // With a 32-bit destination, its alpha byte is blended the same way as the colours.
      for (int channel = 0; channel < destination_bytes; ++channel) {
        to[channel] = Saturate(source[channel] + RoundedDiv255(to[channel] * transparency));
      }
    }
  }
  return true;
}

bool SoftBlendLayer(const PixelView& destination, Rect destination_rect, const PixelView& layer,
                    Point source_origin, uint8_t opacity) {
  if (!layer.Is32Bit() || destination.format != PixelFormat::kBgr24) return false;
  if (destination.IsEmpty() || layer.IsEmpty()) return true;
  constexpr uint32_t kFull = 255 * 255;
  const Rect clipped = ClipLayerRect(destination, destination_rect, layer, source_origin);
  for (int y = clipped.top; y < clipped.bottom; ++y) {
    const uint8_t* from = layer.At(source_origin.x, source_origin.y + y - clipped.top);
    uint8_t* to = destination.At(clipped.left, y);
    for (int x = clipped.left; x < clipped.right; ++x, from += 4, to += 3) {
      const uint32_t alpha = from[3];
      // A fully transparent layer pixel leaves the destination untouched.
      if (alpha == 0) continue;
      // Weights are in units of 255 × 255. The layer colour gets 255 × opacity and the destination
      // keeps the rest of alpha × opacity, so alpha 255 at opacity 255 copies the layer exactly.
      const uint32_t kept = kFull - alpha * opacity;
      for (int channel = 0; channel < 3; ++channel) {
        to[channel] = Saturate((from[channel] * opacity * 255u + to[channel] * kept) / kFull);
      }
    }
  }
  return true;
}

bool BlendLayerOnCanvas(const PixelView& canvas, Rect rect, const PixelView& layer,
                        Point source_origin, uint8_t opacity, CanvasBlend form) {
  if (!layer.Is32Bit()) return false;
  if (rect.IsEmpty() || canvas.IsEmpty()) return true;
  const PixelFormat format = form == CanvasBlend::kSoft24 ? PixelFormat::kBgr24 : PixelFormat::kBgra32;
  // The vector starts zeroed, so any part of rect outside the canvas blends over black. The
  // kSoft24 buffer is 24-bit, which is the only format SoftBlendLayer takes.
  std::vector<uint8_t> buffer(static_cast<size_t>(StoredRowBytes(rect.Width(), format)) * rect.Height());
  const PixelView temporary = TopDownView(buffer.data(), rect.Width(), rect.Height(), format);
  const Rect whole{0, 0, rect.Width(), rect.Height()};
  CopyRectFrom(temporary, whole, canvas, Point{rect.left, rect.top});
  if (form == CanvasBlend::kSoft24) {
    SoftBlendLayer(temporary, whole, layer, source_origin, opacity);
  } else {
    BlendLayer(temporary, whole, layer, source_origin, opacity);
  }
  // The copy back clips to the canvas the same way the first copy did.
  CopyRectFrom(canvas, rect, temporary, Point{0, 0});
  return true;
}

}  // namespace gs::pixels
