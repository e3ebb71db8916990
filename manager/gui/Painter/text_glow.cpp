/*
 * Turns rendered glyphs into coloured, alpha-blended pixels for the text painters. Text is drawn
 * in white into a zero-filled 32-bit Layer. CoverageOf reads each pixel's brightness back as a
 * coverage matrix, and WriteAlphaMatrix turns that matrix into premultiplied colour with alpha.
 * BlendOnto or BlendLayerOnCanvas then composites the layer into the target rectangle. For a glow,
 * the coverage first passes through a filter from OuterGlowFilterFactory. The rectangle helpers
 * give the matching geometry: where text and glow go inside a target, and how far a measured text
 * rectangle grows.
 */
#include "gui/Painter/text_glow.h"

#include <algorithm>
#include <vector>

#include "gui/graphics/compositing.h"

namespace gs {
namespace {

using pixels::PixelFormat;

// A zero-filled (black, transparent) 32-bit bitmap of a rectangle's size.
class Layer {
 public:
  // The buffer holds width × 4 × height bytes, with negative sizes taken as 0, so every channel of
  // every pixel starts at 0. view_ points into buffer_, which is why buffer_ is declared, and so
  // initialised, first.
  Layer(int width, int height)
      : buffer_(static_cast<size_t>(std::max(width, 0)) * 4 * std::max(height, 0)),
        view_(pixels::TopDownView(buffer_.data(), width, height, PixelFormat::kBgra32)) {}
  const PixelView& View() const { return view_; }
  Rect Whole() const { return Rect{0, 0, view_.width, view_.height}; }

 private:
  std::vector<uint8_t> buffer_;
  PixelView view_;
};

// ColorRef keeps red in the low byte, so the getters shift by 0, 8 and 16, while the pixel views
// store blue first.
uint8_t RedOf(ColorRef colour) { return static_cast<uint8_t>(colour); }
uint8_t GreenOf(ColorRef colour) { return static_cast<uint8_t>(colour >> 8); }
uint8_t BlueOf(ColorRef colour) { return static_cast<uint8_t>(colour >> 16); }

// Bitmap targets choose BlendLayer when smooth and SoftBlendLayer otherwise. Canvas copies use
// BlendLayerOnCanvas with the 32-bit alpha or 24-bit soft mode. The layer's top-left lands on r's
// top-left at strength 255.
void BlendOnto(const PixelView& target, PaintTarget kind, Rect r, const PixelView& layer, bool smooth) {
  if (kind == PaintTarget::kBitmap) {
    if (smooth) {
      pixels::BlendLayer(target, r, layer, Point{0, 0}, 255);
    } else {
      pixels::SoftBlendLayer(target, r, layer, Point{0, 0}, 255);
    }
    return;
  }
  pixels::BlendLayerOnCanvas(target, r, layer, Point{0, 0}, 255,
                             smooth ? pixels::CanvasBlend::kAlpha32 : pixels::CanvasBlend::kSoft24);
}

}  // namespace

Matrix CoverageOf(const PixelView& view, Rect r) {
  // A negative height or width gives an empty matrix. Reading steps by the view's bytes per pixel,
  // so 24- and 32-bit views both work.
  Matrix coverage(std::max(r.Height(), 0), std::max(r.Width(), 0));
  for (int row = 0; row < coverage.Rows(); ++row) {
    const uint8_t* pixel = view.At(r.left, r.top + row);
    for (int column = 0; column < coverage.Columns(); ++column, pixel += view.BytesPerPixel()) {
      // Channels are stored blue, green, red. A white pixel gives (299 + 587 + 114) × 255 + 500 =
      // 255500, and 255500 / 1000 = 255; black gives 0. White text on the zeroed layer therefore
      // yields coverage from 0 to 255.
      coverage.At(row, column) = (299 * pixel[2] + 587 * pixel[1] + 114 * pixel[0] + 500) / 1000;
    }
  }
  return coverage;
}

void FillRect(const PixelView& view, Rect r, ColorRef colour, uint8_t alpha) {
  // The loops are clipped to the view, so the parts of r outside it are skipped.
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, view.height); ++y) {
    for (int x = std::max(r.left, 0); x < std::min(r.right, view.width); ++x) {
      uint8_t* pixel = view.At(x, y);
      pixel[0] = BlueOf(colour);
      pixel[1] = GreenOf(colour);
      pixel[2] = RedOf(colour);
      if (view.Is32Bit()) pixel[3] = alpha;
    }
  }
}

bool WriteAlphaMatrix(const PixelView& view, Rect r, const Matrix& alpha, ColorRef colour, AlphaForm form) {
  if (!view.Is32Bit()) return false;
  const uint8_t colours[3] = {BlueOf(colour), GreenOf(colour), RedOf(colour)};
  // Covers min(matrix rows, r height) by min(matrix columns, r width) pixels from r's top-left,
  // stepping 4 bytes, with no clipping to the view.
  for (int row = 0; row < std::min(alpha.Rows(), r.Height()); ++row) {
    uint8_t* pixel = view.At(r.left, r.top + row);
    for (int column = 0; column < std::min(alpha.Columns(), r.Width()); ++column, pixel += 4) {
      // Values are clamped into 0–255, so negatives become fully transparent and anything above
      // 255 becomes opaque.
      const uint32_t a = static_cast<uint32_t>(std::clamp(alpha.At(row, column), 0, 255));
      // Example: channel 255 at alpha 128 gives (2 × 255 × 128 + 255) / 510 = 65535 / 510 = 128.
      // The straight form keeps the colour unchanged.
      for (int channel = 0; channel < 3; ++channel) {
        // trunc(c × a / 255 + 0.5), exactly.
        pixel[channel] = form == AlphaForm::kPremultiplied
                             ? static_cast<uint8_t>((2 * colours[channel] * a + 255) / 510)
                             : colours[channel];
      }
      pixel[3] = static_cast<uint8_t>(a);
    }
  }
  return true;
}

void PaintBaseText(const PixelView& target, Rect r, ColorRef colour, bool smooth, TextRasterizer& text) {
  if (r.IsEmpty()) return;
  if (!smooth) {
    text.DrawPlain(target, r, colour);
    return;
  }
  // The smooth path renders white into a fresh layer the size of r. It turns the coverage into
  // alpha in the text colour and blends with the 32-bit canvas mode whatever the target is.
  Layer layer(r.Width(), r.Height());
  text.DrawWhite(layer.View(), layer.Whole());
  WriteAlphaMatrix(layer.View(), layer.Whole(), CoverageOf(layer.View(), layer.Whole()), colour,
                   AlphaForm::kPremultiplied);
  pixels::BlendLayerOnCanvas(target, r, layer.View(), Point{0, 0}, 255, pixels::CanvasBlend::kAlpha32);
}

void PaintGlowLayer(const PixelView& target, PaintTarget kind, Rect r, ColorRef glow_colour, const GlowSettings& glow,
                    bool smooth, OuterGlowFilterFactory& factory, TextRasterizer& text) {
  if (r.IsEmpty()) return;
  Layer layer(r.Width(), r.Height());
  const Rect whole = layer.Whole();
  // The text is inset by radius on every side, leaving a margin for the filter to spread coverage
  // into.
  text.DrawWhite(layer.View(), Rect{whole.left + glow.radius, whole.top + glow.radius, whole.right - glow.radius,
                                    whole.bottom - glow.radius});
  const Matrix coverage = CoverageOf(layer.View(), whole);
  // Spread and opacity map from 0–255 to 0–1 before GetFilter is called; spread 128 gives about
  // 0.502.
  factory.SetInnerFraction(static_cast<float>(glow.spread) / 255.0f);
  factory.SetIntensity(static_cast<float>(glow.opacity) / 255.0f);
  Filter* filter = factory.GetFilter(glow.radius, glow.radius);
  // Without a filter, nothing is drawn at all, not even the text.
  if (filter == nullptr) return;
  const Matrix spread = ApplyFilter(coverage, *filter);
  factory.ReleaseFilter(filter);
  WriteAlphaMatrix(layer.View(), whole, spread, glow_colour, AlphaForm::kPremultiplied);
  BlendOnto(target, kind, r, layer.View(), smooth);
}

void PaintOuterGlowText(const PixelView& target, PaintTarget kind, Rect r, ColorRef text_colour,
                        const GlowSettings& glow, bool smooth, OuterGlowFilterFactory& factory, TextRasterizer& text) {
  // The glow is painted first so the text lies over it. Example: target (0,0,60,31), radius 4,
  // radiation (2,3). The glow layer is (2,3,60,31), with its text at (6,7,56,27). The base text
  // goes to (4,4,54,24), so the glow sits 2 right and 3 down of the text.
  if (glow.radius != 0) PaintGlowLayer(target, kind, OuterGlowLayerRect(r, glow), glow.color, glow, smooth, factory, text);
  PaintBaseText(target, OuterGlowTextRect(r, glow), text_colour, smooth, text);
}

Rect OuterGlowTextRect(Rect target, const GlowSettings& glow) {
  return Rect{target.left + glow.radius, target.top + glow.radius, target.right - glow.radius - glow.radiation.x,
              target.bottom - glow.radius - glow.radiation.y};
}

Rect OuterGlowLayerRect(Rect target, const GlowSettings& glow) {
  return Rect{target.left + glow.radiation.x, target.top + glow.radiation.y, target.right, target.bottom};
}

Rect RadiateCalcRect(Rect text, int radius) {
  // Only a rectangle with positive width and height grows, by 2 × radius to the right and bottom.
  if (text.Width() > 0 && text.Height() > 0) {
    text.right += 2 * radius;
    text.bottom += 2 * radius;
  }
  return text;
}

// Example: text (0,0,50,20), radius 4, radiation (2,3) becomes (0,0,58,28) and then (0,0,60,31).
// OuterGlowTextRect splits that target back into a 50 × 20 text area.
Rect OuterGlowCalcRect(Rect text, const GlowSettings& glow) {
  Rect grown = RadiateCalcRect(text, glow.radius);
  if (!grown.IsEmpty()) {
    grown.right += glow.radiation.x;
    grown.bottom += glow.radiation.y;
  }
  return grown;
}

void CopyBackWithOffset(const PixelView& bitmap, Rect r, const PixelView& copy) {
  // The copy holds the bitmap at the same coordinates, so r is read from the copy at r's own
  // top-left.
  pixels::CopyRectFrom(bitmap, r, copy, Point{r.left, r.top});
}

}  // namespace gs
