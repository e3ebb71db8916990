// The pixel side of the text painters: coverage of rendered glyphs, the glow layer, and
// the rectangles of the outer-glow painter and of the text-effect painter. The glyphs
// themselves come through TextRasterizer, which the Windows side implements with DrawText;
// everything else here is arithmetic on pixel views.
#pragma once

#include <stdint.h>

#include "gui/Painter/glow_filter.h"
#include "gui/graphics/pixel_view.h"

namespace gs {

using pixels::PixelView;
using pixels::Point;
using pixels::Rect;

// A colour as TColor holds it: red in the lowest byte, then green, then blue.
using ColorRef = uint32_t;

// trunc(0.299 × red + 0.587 × green + 0.114 × blue + 0.5) of every pixel of r, computed
// exactly in integers. r must lie inside the view (24- or 32-bit).
Matrix CoverageOf(const PixelView& view, Rect r);

enum class AlphaForm { kStraight, kPremultiplied };

// Fills r with colour and writes the matrix as alpha (values above 255 as 255); in the
// premultiplied form each colour channel becomes trunc(channel × alpha / 255 + 0.5). False
// for a view that is not 32-bit ("bitmap->PixelFormat == pf32bit" on the TBitmap side).
bool WriteAlphaMatrix(const PixelView& view, Rect r, const Matrix& alpha, ColorRef colour, AlphaForm form);

// Fills r with one colour and alpha (32-bit) or colour alone (24-bit).
void FillRect(const PixelView& view, Rect r, ColorRef colour, uint8_t alpha);

// The glyphs of one text in one font and format, drawn by the caller's system.
class TextRasterizer {
 public:
  virtual ~TextRasterizer() = default;
  // Draws the text in white with a transparent background into r of a 32-bit view.
  virtual void DrawWhite(const PixelView& target, Rect r) = 0;
  // Plain system text in a colour with a transparent background (the non-smooth path).
  virtual void DrawPlain(const PixelView& target, Rect r, ColorRef colour) = 0;
};

// Whether a painter draws onto a bitmap directly or onto a canvas (through a temporary copy).
enum class PaintTarget { kBitmap, kCanvas };

// The base painter: anti-aliased text in colour blended through a premultiplied layer
// (smooth), or plain text.
void PaintBaseText(const PixelView& target, Rect r, ColorRef colour, bool smooth, TextRasterizer& text);

struct GlowSettings {
  int opacity = 255;
  int radius = 0;
  int spread = 0;
  ColorRef color = 0xBFFFFF;
  Point radiation{0, 0};
};

// The glow layer of TRadiateTextPainter in r: the text drawn inset by the radius, its
// coverage spread by the kernel of the radius, written in glow_colour as alpha and blended
// onto the target. The layer is premultiplied in both forms, because SoftBlendLayer blends
// premultiplied layers.
void PaintGlowLayer(const PixelView& target, PaintTarget kind, Rect r, ColorRef glow_colour, const GlowSettings& glow,
                    bool smooth, OuterGlowFilterFactory& factory, TextRasterizer& text);

// TOuterGlowTextPainter.PaintText: the glow in Color under the text, shifted by the
// radiation offset, then the text in text_colour. No glow when the radius is 0.
void PaintOuterGlowText(const PixelView& target, PaintTarget kind, Rect r, ColorRef text_colour,
                        const GlowSettings& glow, bool smooth, OuterGlowFilterFactory& factory, TextRasterizer& text);

// The rectangle the text takes inside the target: (L + r, T + r, R − r − RX, B − r − RY).
Rect OuterGlowTextRect(Rect target, const GlowSettings& glow);
// The rectangle of the glow layer: (L + RX, T + RY, R, B).
Rect OuterGlowLayerRect(Rect target, const GlowSettings& glow);
// CalcRect of TRadiateTextPainter: a non-empty text rectangle grows by 2 × radius.
Rect RadiateCalcRect(Rect text, int radius);
// CalcRect of TOuterGlowTextPainter: then by the radiation offset.
Rect OuterGlowCalcRect(Rect text, const GlowSettings& glow);

// GsOuterGlowTextEffectPainter.PaintText onto a bitmap: with an offset, the painting goes
// into r moved by the offset on a copy of the bitmap, and only r of the copy comes back,
// so what crosses r's edges is cut there. paint(target, rect) does the drawing.
template <typename Paint>
void PaintWithOffset(const PixelView& bitmap, Rect r, Point offset, Paint&& paint);

// The copy-back step of PaintWithOffset, for callers that made the copy themselves.
void CopyBackWithOffset(const PixelView& bitmap, Rect r, const PixelView& copy);

}  // namespace gs

#include "gui/Painter/text_glow_inl.h"
