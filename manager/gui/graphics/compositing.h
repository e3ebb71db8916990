// The compositing primitives of the skinned controls as pure functions over pixel views.
// The TBitmap forms are one-line wrappers: they check the pixel formats (the assertions
// "src->PixelFormat == pf32bit" and "layer->PixelFormat == pf32bit" live there), convert a
// SoftBlendLayer destination to 24 bits, and pass views of their scan lines.
//
// Colours of 32-bit sources are premultiplied by alpha. "opacity" is a constant alpha,
// 255 meaning opaque.
#pragma once

#include <stdint.h>

#include "gui/graphics/pixel_view.h"

namespace gs::pixels {

// Multiplies blue, green and red by alpha (quotient truncated). Leaves a 24-bit view alone.
void PremultiplyAlpha(const PixelView& bitmap);

// Opaque copy (SRCCOPY) of the source rectangle of the destination rectangle's size whose
// top-left corner is source_origin. Pixels outside either bitmap are skipped. Between
// formats only blue, green and red travel; a 32-bit destination then gets alpha 0, as a
// GDI copy from a 24-bit bitmap leaves it.
void CopyRectFrom(const PixelView& destination, Rect destination_rect, const PixelView& source,
                  Point source_origin);

// The part of destination_rect that lies inside the destination and has source pixels
// under it, starting at source_origin, which moves with the rectangle's clipped top-left
// corner. An empty result has zero (never negative) width or height.
Rect ClipLayerRect(const PixelView& destination, Rect destination_rect, const PixelView& source,
                   Point& source_origin);

// Source-over of a premultiplied 32-bit layer with a constant opacity, the arithmetic of
// AlphaBlend with AC_SRC_ALPHA: s = layer × opacity / 255, d = s + d × (255 − s.alpha) / 255,
// each quotient rounded. A 32-bit destination's alpha is blended the same way. Clips with
// ClipLayerRect first. Answers false (and draws nothing) for a source that is not 32-bit.
bool BlendLayer(const PixelView& destination, Rect destination_rect, const PixelView& layer,
                Point source_origin, uint8_t opacity);

// The software blend onto a 24-bit destination. The layer's colours are premultiplied and
// are blended as such: d = (s × opacity × 255 + d × (255² − alpha × opacity)) / 255²,
// truncated, so a soft edge keeps its brightness. A pixel of alpha 0 leaves the destination
// as it is. Clips with ClipLayerRect first. Answers false (and draws nothing) when the layer
// is not 32-bit or the destination not 24-bit.
bool SoftBlendLayer(const PixelView& destination, Rect destination_rect, const PixelView& layer,
                    Point source_origin, uint8_t opacity);

// Which blend BlendLayerOnCanvas puts between its two copies.
enum class CanvasBlend { kSoft24, kAlpha32 };

// The canvas rectangle is copied into a temporary bitmap of the rectangle's size (24- or
// 32-bit by the form), the layer is blended onto it at (0,0) from source_origin, and the
// result is copied back. Here the canvas is a pixel view; the canvas form wraps a device
// context. Answers false when the layer is not 32-bit.
bool BlendLayerOnCanvas(const PixelView& canvas, Rect rect, const PixelView& layer,
                        Point source_origin, uint8_t opacity, CanvasBlend form);

}  // namespace gs::pixels
