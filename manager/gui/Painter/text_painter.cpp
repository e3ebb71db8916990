/*
 * Connects GDI text drawing to the pixel functions of text_glow.h. GdiTextRasterizer draws glyphs
 * with DrawTextW into a temporary 32-bit DIB section and copies them into a pixel view. Each
 * PaintText builds one rasterizer per call and passes it, with colours and GlowSettings, to
 * PaintBaseText, PaintGlowLayer or PaintOuterGlowText. Canvas targets are copied into a 32-bit
 * bitmap by OnCanvasCopy and copied back; bitmaps are painted in place. Narrow-text overloads
 * convert from the ANSI code page and forward to the virtual wide ones.
 */
#include "gui/Painter/text_painter.h"

#include <memory>

#include "framework/exceptions.h"
#include "gui/graphics/image.h"

namespace gs {
namespace {

using pixels::PixelFormat;

// A 32-bit top-down DIB section of a rectangle's size with its own memory context, for
// DrawText to draw into.
class GdiSurface {
 public:
  GdiSurface(int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 is the top line, as TopDownView expects.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    section_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // If the section or DC cannot be made, construction stops here and Ready() stays false.
    if (section_ == nullptr) return;
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_ == nullptr) return;
    // The old bitmap is kept so the destructor can select it back before deleting the DC and
    // freeing the section.
    old_bitmap_ = SelectObject(dc_, section_);
    view_ = pixels::TopDownView(static_cast<uint8_t*>(bits), width, height, PixelFormat::kBgra32);
  }
  ~GdiSurface() {
    if (dc_ != nullptr) {
      SelectObject(dc_, old_bitmap_);
      DeleteDC(dc_);
    }
    if (section_ != nullptr) DeleteObject(section_);
  }
  // Copying is deleted because each surface owns its DC and section handles.
  GdiSurface(const GdiSurface&) = delete;
  GdiSurface& operator=(const GdiSurface&) = delete;

  bool Ready() const { return dc_ != nullptr && view_.bits != nullptr; }
  HDC Dc() const { return dc_; }
  const PixelView& View() const { return view_; }

 private:
  HBITMAP section_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  PixelView view_;
};

ColorRef ColourOf(TColor color) { return static_cast<ColorRef>(ColorToRGB(color)); }

Rect ToRect(const TRect& r) { return Rect{r.Left, r.Top, r.Right, r.Bottom}; }

// Runs `paint` on a 32-bit copy of the canvas rectangle (given as the copy's whole area) and
// puts the result back, so that the pixel functions can work on any device context.
template <typename Paint>
void OnCanvasCopy(TCanvas* canvas, const TRect& rect, Paint&& paint) {
  // The copy is 32-bit whatever the device context holds, so the pixel functions always see four
  // bytes per pixel. The paint works in copy coordinates from 0,0, and the second BitBlt returns
  // the whole rectangle.
  TBitmap copy(rect.Width(), rect.Height(), pf32bit);
  HDC dc = canvas->Handle();
  BitBlt(copy.Canvas()->Handle(), 0, 0, rect.Width(), rect.Height(), dc, rect.Left, rect.Top, SRCCOPY);
  paint(ViewOf(&copy), Rect{0, 0, rect.Width(), rect.Height()});
  BitBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), copy.Canvas()->Handle(), 0, 0, SRCCOPY);
}

void AssertBitmap32(TBitmap* bitmap) {
  // Reports a failed check with the expression text, file and line when the bitmap is not 32-bit.
  if (bitmap->PixelFormat() != pf32bit) AssertionFailed("bitmap->PixelFormat == pf32bit", __FILE__, __LINE__);
}

bool NothingToDraw(const std::wstring& text, const TRect& rect) { return text.empty() || rect.IsEmpty(); }

}  // namespace

// ---- GdiTextRasterizer

GdiTextRasterizer::GdiTextRasterizer(HFONT font, const std::wstring& text, UINT format)
    : font_(font), text_(text), format_(format & ~DT_CALCRECT) {}

// White text on a zeroed layer is what CoverageOf turns into full coverage.
void GdiTextRasterizer::DrawWhite(const PixelView& target, Rect r) { DrawPlain(target, r, 0xFFFFFF); }

void GdiTextRasterizer::DrawPlain(const PixelView& target, Rect r, ColorRef colour) {
  // Empty rectangles or targets, and a surface that failed, are skipped silently. The rasterizer
  // keeps a reference to the text, so the string must outlive it; the painters here build it from
  // their own parameter within one call.
  if (r.IsEmpty() || target.IsEmpty()) return;
  GdiSurface surface(r.Width(), r.Height());
  if (!surface.Ready()) return;
  const Rect whole{0, 0, r.Width(), r.Height()};
  // The text goes over what the target holds, with a transparent background.
  pixels::CopyRectFrom(surface.View(), whole, target, Point{r.left, r.top});
  HDC dc = surface.Dc();
  HGDIOBJ old_font = SelectObject(dc, font_);
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  RECT area = {0, 0, r.Width(), r.Height()};
  DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &area, format_);
  SelectObject(dc, old_font);
  // GdiFlush makes GDI finish its queued drawing into the DIB bits before they are copied back
  // into r.
  GdiFlush();
  pixels::CopyRectFrom(target, r, surface.View(), Point{0, 0});
}

// ---- TTextPainter

std::wstring AnsiToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call asks for the length in wide characters and the second converts; a failed length
  // query gives an empty string.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

TTextPainter* TTextPainter::Shared() {
  // Built on the first call and never deleted, so the pointer stays valid for the life of the
  // process.
  static TTextPainter* shared = new TTextPainter();
  return shared;
}

void TTextPainter::PaintText(TCanvas* canvas, const std::string& text, TRect rect, UINT format, int32_t layer,
                             uint8_t smooth) {
  // This call dispatches virtually, so a subclass's wide override also serves narrow text.
  PaintText(canvas, AnsiToWide(text), rect, format, layer, smooth);
}

void TTextPainter::PaintText(TBitmap* bitmap, const std::string& text, TRect rect, UINT format, int32_t layer,
                             uint8_t smooth) {
  PaintText(bitmap, AnsiToWide(text), rect, format, layer, smooth);
}

void TTextPainter::CalcRect(TCanvas* canvas, const std::string& text, TRect& rect, UINT format) {
  CalcRect(canvas, AnsiToWide(text), rect, format);
}

void TTextPainter::PaintText(TCanvas* canvas, const std::wstring& text, TRect rect, UINT format, int32_t,
                             uint8_t smooth) {
  if (canvas == nullptr || NothingToDraw(text, rect)) return;
  // The layer argument is unused. On the plain path the DC gets the font, colour and transparent
  // background mode for DrawTextW, and all three are restored afterwards.
  if (!smooth) {
    HDC dc = canvas->Handle();
    HGDIOBJ old_font = SelectObject(dc, canvas->Font()->Handle());
    const COLORREF old_colour = SetTextColor(dc, ColorToRGB(canvas->Font()->Color()));
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    RECT area = {rect.Left, rect.Top, rect.Right, rect.Bottom};
    // DT_CALCRECT is removed so DrawTextW draws instead of only measuring.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format & ~DT_CALCRECT);
    SetBkMode(dc, old_mode);
    SetTextColor(dc, old_colour);
    SelectObject(dc, old_font);
    return;
  }
  GdiTextRasterizer glyphs(canvas->Font()->Handle(), text, format);
  const ColorRef colour = ColourOf(canvas->Font()->Color());
  OnCanvasCopy(canvas, rect, [&](const PixelView& view, Rect whole) {
    PaintBaseText(view, whole, colour, true, glyphs);
  });
}

void TTextPainter::PaintText(TBitmap* bitmap, const std::wstring& text, TRect rect, UINT format, int32_t layer,
                             uint8_t smooth) {
  if (bitmap == nullptr || bitmap->Empty() || NothingToDraw(text, rect)) return;
  if (!smooth) {
    // Plain text on a bitmap goes through the canvas overload on the bitmap's canvas.
    PaintText(bitmap->Canvas(), text, rect, format, layer, smooth);
    return;
  }
  TFont* font = bitmap->Canvas()->Font();
  GdiTextRasterizer glyphs(font->Handle(), text, format);
  // Smooth text is blended straight into the bitmap's own pixels, with no copy.
  PaintBaseText(ViewOf(bitmap), ToRect(rect), ColourOf(font->Color()), true, glyphs);
}

void TTextPainter::CalcRect(TCanvas* canvas, const std::wstring& text, TRect& rect, UINT format) {
  if (canvas == nullptr) return;
  // With DT_CALCRECT, rect is rewritten to the size the text needs, and nothing is drawn.
  canvas->DrawText(text, rect, format | DT_CALCRECT);
}

// ---- TRadiateTextPainter

GlowSettings TRadiateTextPainter::Settings(ColorRef glow_colour, TPoint radiation) const {
  GlowSettings settings;
  settings.opacity = opacity_;
  settings.radius = radius_;
  settings.spread = spread_;
  settings.color = glow_colour;
  settings.radiation = Point{radiation.X, radiation.Y};
  return settings;
}

void TRadiateTextPainter::PaintText(TCanvas* canvas, const std::wstring& text, TRect rect, UINT format, int32_t,
                                    uint8_t smooth) {
  if (canvas == nullptr || NothingToDraw(text, rect)) return;
  GdiTextRasterizer glyphs(canvas->Font()->Handle(), text, format);
  const ColorRef colour = ColourOf(canvas->Font()->Color());
  // The radiate painter glows in the font colour, with no radiation offset.
  const GlowSettings glow = Settings(colour, TPoint());
  OnCanvasCopy(canvas, rect, [&](const PixelView& view, Rect whole) {
    PaintGlowLayer(view, PaintTarget::kCanvas, whole, colour, glow, smooth != 0, Factory(), glyphs);
  });
}

void TRadiateTextPainter::PaintText(TBitmap* bitmap, const std::wstring& text, TRect rect, UINT format, int32_t,
                                    uint8_t smooth) {
  if (bitmap == nullptr || bitmap->Empty() || NothingToDraw(text, rect)) return;
  // The bitmap must be 32-bit on entry. Without smoothing it is switched to 24-bit and stays so
  // after the call.
  AssertBitmap32(bitmap);
  // The straight blend of the glow works on 24 bits, as SoftBlendLayer does on a bitmap.
  if (!smooth) bitmap->SetPixelFormat(pf24bit);
  TFont* font = bitmap->Canvas()->Font();
  GdiTextRasterizer glyphs(font->Handle(), text, format);
  const ColorRef colour = ColourOf(font->Color());
  PaintGlowLayer(ViewOf(bitmap), PaintTarget::kBitmap, ToRect(rect), colour, Settings(colour, TPoint()), smooth != 0,
                 Factory(), glyphs);
}

void TRadiateTextPainter::CalcRect(TCanvas* canvas, const std::wstring& text, TRect& rect, UINT format) {
  TTextPainter::CalcRect(canvas, text, rect, format);
  // The text is measured first, then a non-empty result grows by 2 × radius: 50 × 20 with radius 4
  // becomes 58 × 28.
  const Rect grown = RadiateCalcRect(ToRect(rect), radius_);
  rect = TRect(grown.left, grown.top, grown.right, grown.bottom);
}

// ---- TOuterGlowTextPainter

void TOuterGlowTextPainter::PaintText(TCanvas* canvas, const std::wstring& text, TRect rect, UINT format, int32_t,
                                      uint8_t smooth) {
  if (canvas == nullptr || NothingToDraw(text, rect)) return;
  GdiTextRasterizer glyphs(canvas->Font()->Handle(), text, format);
  const ColorRef text_colour = ColourOf(canvas->Font()->Color());
  // The glow takes color_ and radiation_, while the text keeps the font colour.
  const GlowSettings glow = Settings(ColourOf(color_), radiation_);
  OnCanvasCopy(canvas, rect, [&](const PixelView& view, Rect whole) {
    PaintOuterGlowText(view, PaintTarget::kCanvas, whole, text_colour, glow, smooth != 0, Factory(), glyphs);
  });
}

void TOuterGlowTextPainter::PaintText(TBitmap* bitmap, const std::wstring& text, TRect rect, UINT format, int32_t,
                                      uint8_t smooth) {
  if (bitmap == nullptr || bitmap->Empty() || NothingToDraw(text, rect)) return;
  AssertBitmap32(bitmap);
  // Only a glow uses the 24-bit non-smooth blend, so with radius 0 the bitmap stays 32-bit.
  if (!smooth && Radius() != 0) bitmap->SetPixelFormat(pf24bit);
  TFont* font = bitmap->Canvas()->Font();
  GdiTextRasterizer glyphs(font->Handle(), text, format);
  PaintOuterGlowText(ViewOf(bitmap), PaintTarget::kBitmap, ToRect(rect), ColourOf(font->Color()),
                     Settings(ColourOf(color_), radiation_), smooth != 0, Factory(), glyphs);
}

void TOuterGlowTextPainter::CalcRect(TCanvas* canvas, const std::wstring& text, TRect& rect, UINT format) {
  // The base measure is called, not the radiate one, because OuterGlowCalcRect applies the radius
  // growth itself. Going through the radiate one would grow the rectangle by the radius twice.
  TTextPainter::CalcRect(canvas, text, rect, format);
  // The colour is 0 because only radius and radiation shape the rectangle.
  GlowSettings glow = Settings(0, radiation_);
  const Rect grown = OuterGlowCalcRect(Rect{rect.Left, rect.Top, rect.Right, rect.Bottom}, glow);
  rect = TRect(grown.left, grown.top, grown.right, grown.bottom);
}

}  // namespace gs
