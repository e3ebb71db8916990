// The text painters on GDI: TTextPainter (anti-aliased text through a premultiplied layer, or
// plain system text), TRadiateTextPainter (the glow of the text alone) and
// TOuterGlowTextPainter (glow, then the text over it). The pixel work is text_glow.h's; the
// glyphs come from DrawText through GdiTextRasterizer.
//
// Flags of PaintText: smooth = 1 blends anti-aliased text through a premultiplied 32-bit
// layer; smooth = 0 draws plain system text (and the glow through a straight blend onto a
// 24-bit copy). The layer = 1 output (the rendered layer itself) is not built: it is drawn as
// layer = 0.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>

#include "gui/Painter/glow_filter.h"
#include "gui/Painter/text_glow.h"
#include "framework/graphics.h"

namespace gs {

// The glyphs of one text in one font and DrawText format, drawn with GDI into a DIB section
// and copied into the target view.
class GdiTextRasterizer : public TextRasterizer {
 public:
  GdiTextRasterizer(HFONT font, const std::wstring& text, UINT format);
  void DrawWhite(const PixelView& target, Rect r) override;
  void DrawPlain(const PixelView& target, Rect r, ColorRef colour) override;

 private:
  HFONT font_;
  const std::wstring& text_;
  UINT format_;
};

class TTextPainter {
 public:
  TTextPainter() = default;
  TTextPainter(const TTextPainter&) = delete;
  TTextPainter& operator=(const TTextPainter&) = delete;

  // Narrow texts are taken in the ANSI code page.
  virtual void PaintText(TCanvas* canvas, const std::string& text, TRect rect, UINT format, int32_t layer,
                         uint8_t smooth);
  virtual void PaintText(TCanvas* canvas, const std::wstring& text, TRect rect, UINT format, int32_t layer,
                         uint8_t smooth);
  virtual void PaintText(TBitmap* bitmap, const std::string& text, TRect rect, UINT format, int32_t layer,
                         uint8_t smooth);
  virtual void PaintText(TBitmap* bitmap, const std::wstring& text, TRect rect, UINT format, int32_t layer,
                         uint8_t smooth);
  // The rectangle the text needs (DrawText with DT_CALCRECT), grown by the glow painters.
  virtual void CalcRect(TCanvas* canvas, const std::string& text, TRect& rect, UINT format);
  virtual void CalcRect(TCanvas* canvas, const std::wstring& text, TRect& rect, UINT format);
  // Ends a painter handed out with `new`; the shared base painter stays.
  virtual void Release() {}
  virtual ~TTextPainter() = default;

  // The base painter of the process, made on first use and never destroyed.
  static TTextPainter* Shared();
};

// Draws only the glow of the text, in the canvas font's colour.
class TRadiateTextPainter : public TTextPainter {
 public:
  using TTextPainter::CalcRect;
  using TTextPainter::PaintText;
  void PaintText(TCanvas* canvas, const std::wstring& text, TRect rect, UINT format, int32_t layer,
                 uint8_t smooth) override;
  void PaintText(TBitmap* bitmap, const std::wstring& text, TRect rect, UINT format, int32_t layer,
                 uint8_t smooth) override;
  void CalcRect(TCanvas* canvas, const std::wstring& text, TRect& rect, UINT format) override;

  int32_t Opacity() const { return opacity_; }
  void SetOpacity(int32_t opacity) { opacity_ = opacity; }
  int32_t Radius() const { return radius_; }
  void SetRadius(int32_t radius) { radius_ = radius; }
  int32_t Spread() const { return spread_; }
  void SetSpread(int32_t spread) { spread_ = spread; }
  OuterGlowFilterFactory& Factory() { return factory_; }

 protected:
  // The settings of the pixel functions, with the glow colour given.
  GlowSettings Settings(ColorRef glow_colour, TPoint radiation) const;

 private:
  int32_t opacity_ = 255;
  int32_t radius_ = 0;
  int32_t spread_ = 0;
  OuterGlowFilterFactory factory_;
};

// The glow in Color under the text, shifted by the radiation offset, then the text in the
// font's colour. Release destroys it.
class TOuterGlowTextPainter : public TRadiateTextPainter {
 public:
  using TRadiateTextPainter::CalcRect;
  using TRadiateTextPainter::PaintText;
  void PaintText(TCanvas* canvas, const std::wstring& text, TRect rect, UINT format, int32_t layer,
                 uint8_t smooth) override;
  void PaintText(TBitmap* bitmap, const std::wstring& text, TRect rect, UINT format, int32_t layer,
                 uint8_t smooth) override;
  void CalcRect(TCanvas* canvas, const std::wstring& text, TRect& rect, UINT format) override;
  void Release() override { delete this; }

  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  TPoint Radiation() const { return radiation_; }
  void SetRadiation(TPoint radiation) { radiation_ = radiation; }

 private:
  TColor color_ = 0xBFFFFF;
  TPoint radiation_;
};

// A wide string from the ANSI code page.
std::wstring AnsiToWide(const std::string& text);

}  // namespace gs
