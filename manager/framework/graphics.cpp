/*
 * Wraps GDI fonts, brushes, pens, device contexts and memory bitmaps. TFont, TBrush and TPen keep
 * their properties and build a GDI handle only when Handle is asked for. Any setter that changes
 * what the handle depends on deletes it, so the next request rebuilds it. TCanvas gets its context
 * lazily from CreateHandle; each drawing call selects just the objects it needs through Selection,
 * restores the context afterwards, then fires the change event. TBitmap owns a DIB section whose
 * pixels it reads and writes directly; resizing or reformatting builds a new section, copies the
 * pixels and swaps it in through Reset. TBitmapCanvas supplies the memory context for a bitmap,
 * and TPicture forwards its lazily made bitmap's changes as its own.
 */
#include "framework/graphics.h"

#include <string.h>

#include "framework/exceptions.h"

COLORREF ColorToRGB(TColor color) {
  // Any negative colour is sent to GetSysColor with its low byte as the index, before clNone and
  // clDefault are tested.
  if (color < 0) return GetSysColor(color & 0xFF);
  if (color == clNone || color == clDefault) return 0;
  // Only the three RGB bytes are kept; the high byte is dropped.
  return static_cast<COLORREF>(color & 0xFFFFFF);
}

// ---- TFont

TFont::TFont() = default;

TFont::~TFont() {
  if (handle_ != nullptr) DeleteObject(handle_);
}

// Dropping the cached handle makes the next Handle call build a font from the new properties;
// listeners hear of the change afterwards.
void TFont::Changed() {
  if (handle_ != nullptr) {
    DeleteObject(handle_);
    handle_ = nullptr;
  }
  on_change_(this);
}

void TFont::SetName(const std::wstring& name) {
  if (name == name_) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

// Converts the pixel height back to points. A negative height gives a positive size: at 96 pixels
// per inch, a height of -16 gives -MulDiv(-16, 72, 96) = 12.
int TFont::Size() const { return -MulDiv(height_, 72, ScreenPixelsPerInch); }

// Stores a negative height, so the font is matched by character height; 12 points at 96 pixels per
// inch becomes -16.
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, ScreenPixelsPerInch, 72)); }

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  // The colour is no part of the system's font: the handle stays.
  on_change_(this);
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

// Copying a font that differs only in colour keeps the existing handle; any other difference
// copies all four properties and drops the handle.
void TFont::Assign(const TFont* source) {
  if (source == nullptr || source == this) return;
  if (source->name_ == name_ && source->height_ == height_ && source->style_ == style_) {
    SetColor(source->color_);  // at most the colour differs: the handle stays
    return;
  }
  name_ = source->name_;
  height_ = source->height_;
  color_ = source->color_;
  style_ = source->style_;
  Changed();
}

// The handle is built from the current properties on first request and cached until a setter drops
// it.
HFONT TFont::Handle() {
  if (handle_ == nullptr) {
    LOGFONTW font = {};
    font.lfHeight = height_;
    font.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (style_ & fsItalic) ? 1 : 0;
    font.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
    font.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH;
    // Copies at most LF_FACESIZE - 1 characters, so longer names are cut; the zeroed struct
    // supplies the terminator.
    wcsncpy(font.lfFaceName, name_.c_str(), LF_FACESIZE - 1);
    handle_ = CreateFontIndirectW(&font);
    if (handle_ == nullptr) throw EOutOfResources(L"Out of system resources (font)");
  }
  return handle_;
}

// ---- TBrush, TPen

TBrush::~TBrush() { Release(); }

// Each setter calls this so that the next Handle call rebuilds the object with the new property.
void TBrush::Release() {
  if (handle_ != nullptr) DeleteObject(handle_);
  handle_ = nullptr;
}

void TBrush::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Release();
}

void TBrush::SetStyle(TBrushStyle style) {
  if (style == style_) return;
  style_ = style;
  Release();
}

HBRUSH TBrush::Handle() {
  if (handle_ == nullptr) {
    // A clear brush uses the stock NULL_BRUSH, which DeleteObject leaves alone, so Release handles
    // both kinds the same way.
    handle_ = style_ == bsClear ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(ColorToRGB(color_));
    if (handle_ == nullptr) throw EOutOfResources(L"Out of system resources (brush)");
  }
  return handle_;
}

TPen::~TPen() { Release(); }

void TPen::Release() {
  if (handle_ != nullptr) DeleteObject(handle_);
  handle_ = nullptr;
}

void TPen::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Release();
}

void TPen::SetWidth(int width) {
  if (width == width_) return;
  width_ = width;
  Release();
}

void TPen::SetStyle(TPenStyle style) {
  if (style == style_) return;
  style_ = style;
  Release();
}

HPEN TPen::Handle() {
  if (handle_ == nullptr) {
    // Indexed by the TPenStyle value, so the enumerators must keep this order.
    static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_NULL};
    handle_ = CreatePen(styles[style_], width_, ColorToRGB(color_));
    if (handle_ == nullptr) throw EOutOfResources(L"Out of system resources (pen)");
  }
  return handle_;
}

// ---- TCanvas

// Selects what one operation needs and puts the context back as it was.
class TCanvas::Selection {
 public:
  // Flags are combined with | to choose what a Selection puts into the context.
  enum : unsigned { kFont = 1, kBrush = 2, kPen = 4 };

  // Selecting the font also sets the text colour, and takes the background mode and colour from
  // the brush: a clear brush makes text transparent.
  Selection(TCanvas* canvas, unsigned what) : dc_(canvas->Handle()) {
    if (what & kFont) {
      old_font_ = SelectObject(dc_, canvas->Font()->Handle());
      old_text_ = SetTextColor(dc_, ColorToRGB(canvas->Font()->Color()));
      old_mode_ = SetBkMode(dc_, canvas->Brush()->Style() == bsClear ? TRANSPARENT : OPAQUE);
      old_back_ = SetBkColor(dc_, ColorToRGB(canvas->Brush()->Color()));
      font_ = true;
    }
    if (what & kBrush) old_brush_ = SelectObject(dc_, canvas->Brush()->Handle());
    if (what & kPen) old_pen_ = SelectObject(dc_, canvas->Pen()->Handle());
  }
  // Restores in the reverse order of selection. A selection that failed left a null old handle and
  // is skipped.
  ~Selection() {
    if (old_pen_ != nullptr) SelectObject(dc_, old_pen_);
    if (old_brush_ != nullptr) SelectObject(dc_, old_brush_);
    if (font_) {
      SelectObject(dc_, old_font_);
      SetTextColor(dc_, old_text_);
      SetBkMode(dc_, old_mode_);
      SetBkColor(dc_, old_back_);
    }
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  bool font_ = false;
  HGDIOBJ old_font_ = nullptr;
  HGDIOBJ old_brush_ = nullptr;
  HGDIOBJ old_pen_ = nullptr;
  COLORREF old_text_ = 0;
  COLORREF old_back_ = 0;
  int old_mode_ = 0;
};

TCanvas::TCanvas() : font_(new TFont), brush_(new TBrush), pen_(new TPen) {}

TCanvas::~TCanvas() = default;

// CreateHandle decides where the context comes from; a canvas whose CreateHandle leaves none
// throws rather than drawing into a null context.
HDC TCanvas::Handle() {
  if (dc_ == nullptr) CreateHandle();
  if (dc_ == nullptr) throw EInvalidOperation(L"Canvas does not allow drawing");
  return dc_;
}

void TCanvas::SetHandle(HDC dc) { dc_ = dc; }

void TCanvas::Changed() { on_change_(this); }

void TCanvas::FillRect(const TRect& rect) {
  RECT r = {rect.Left, rect.Top, rect.Right, rect.Bottom};
  // A clear brush fills nothing, so no change is fired.
  if (Brush()->Style() == bsClear) return;
  ::FillRect(Handle(), &r, Brush()->Handle());
  Changed();
}

void TCanvas::FrameRect(const TRect& rect) {
  RECT r = {rect.Left, rect.Top, rect.Right, rect.Bottom};
  ::FrameRect(Handle(), &r, Brush()->Handle());
  Changed();
}

void TCanvas::Rectangle(const TRect& rect) {
  Selection s(this, Selection::kBrush | Selection::kPen);
  ::Rectangle(s.dc(), rect.Left, rect.Top, rect.Right, rect.Bottom);
  Changed();
}

void TCanvas::Ellipse(const TRect& rect) {
  Selection s(this, Selection::kBrush | Selection::kPen);
  ::Ellipse(s.dc(), rect.Left, rect.Top, rect.Right, rect.Bottom);
  Changed();
}

// Only moves the current position, so no change is fired.
void TCanvas::MoveTo(int x, int y) { MoveToEx(Handle(), x, y, nullptr); }

void TCanvas::LineTo(int x, int y) {
  Selection s(this, Selection::kPen);
  ::LineTo(s.dc(), x, y);
  Changed();
}

void TCanvas::TextOut(int x, int y, const std::wstring& text) {
  Selection s(this, Selection::kFont);
  ::TextOutW(s.dc(), x, y, text.c_str(), static_cast<int>(text.size()));
  Changed();
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::wstring& text) {
  Selection s(this, Selection::kFont);
  RECT r = {rect.Left, rect.Top, rect.Right, rect.Bottom};
  // ETO_OPAQUE fills the rectangle with the background colour that Selection took from the brush,
  // unless the brush is clear; the text is always clipped to the rectangle.
  UINT options = ETO_CLIPPED | (Brush()->Style() != bsClear ? ETO_OPAQUE : 0);
  ::ExtTextOutW(s.dc(), x, y, options, &r, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  Changed();
}

int TCanvas::DrawText(const std::wstring& text, TRect& rect, UINT format) {
  Selection s(this, Selection::kFont);
  RECT r = {rect.Left, rect.Top, rect.Right, rect.Bottom};
  int height = ::DrawTextW(s.dc(), text.c_str(), static_cast<int>(text.size()), &r, format);
  rect = TRect(r.left, r.top, r.right, r.bottom);
  // DT_CALCRECT only measures and writes the bounds back into rect, so nothing was drawn and no
  // change is fired.
  if (!(format & DT_CALCRECT)) Changed();
  return height;
}

SIZE TCanvas::TextExtent(const std::wstring& text) {
  Selection s(this, Selection::kFont);
  SIZE size = {0, 0};
  ::GetTextExtentPoint32W(s.dc(), text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

void TCanvas::Draw(int x, int y, TBitmap* bitmap, uint8_t opacity) {
  if (bitmap == nullptr || bitmap->Empty()) return;
  // Draw is StretchDraw at the bitmap's own size, so the sizes match and the copy is 1:1.
  StretchDraw(TRect::FromSize(x, y, bitmap->Width(), bitmap->Height()), bitmap, opacity);
}

void TCanvas::StretchDraw(const TRect& rect, TBitmap* bitmap, uint8_t opacity) {
  if (bitmap == nullptr || bitmap->Empty() || rect.IsEmpty()) return;
  HDC dc = Handle();
  TBitmap* source = bitmap;
  std::unique_ptr<TBitmap> premultiplied;
  // Per-pixel alpha applies only to 32-bit bitmaps whose alpha format is not afIgnored.
  const bool per_pixel = bitmap->PixelFormat() == pf32bit && bitmap->AlphaFormat() != afIgnored;
  if (per_pixel && bitmap->AlphaFormat() == afDefined) {
    // The system blend wants premultiplied colours; the caller's pixels stay as they are.
    premultiplied.reset(new TBitmap);
    premultiplied->Assign(bitmap);
    for (int row = 0; row < premultiplied->Height(); ++row) {
      uint8_t* p = static_cast<uint8_t*>(premultiplied->ScanLine(row));
      for (int x = 0; x < premultiplied->Width(); ++x, p += 4) {
        // Each colour channel is scaled by the pixel's alpha: blue 200 with alpha 128 becomes 200
        // * 128 / 255 = 100.
        p[0] = static_cast<uint8_t>(p[0] * p[3] / 255);
        p[1] = static_cast<uint8_t>(p[1] * p[3] / 255);
        p[2] = static_cast<uint8_t>(p[2] * p[3] / 255);
      }
    }
    source = premultiplied.get();
  }
  HDC source_dc = source->Canvas()->Handle();
  // Flushes batched GDI calls before the blit reads the source context.
  GdiFlush();
  // Blends when there is per-pixel alpha or a constant opacity below 255. The opacity multiplies
  // every pixel, and with AC_SRC_ALPHA each pixel's own alpha counts as well.
  if (per_pixel || opacity != 255) {
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, opacity, static_cast<BYTE>(per_pixel ? AC_SRC_ALPHA : 0)};
    ::AlphaBlend(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), source_dc, 0, 0, source->Width(),
                 source->Height(), blend);
  } else if (rect.Width() == source->Width() && rect.Height() == source->Height()) {
    ::BitBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), source_dc, 0, 0, SRCCOPY);
  } else {
    // COLORONCOLOR stretches by dropping or repeating pixels; the old mode is put back afterwards.
    int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), source_dc, 0, 0, source->Width(),
                 source->Height(), SRCCOPY);
    SetStretchBltMode(dc, old_mode);
  }
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& source_rect) {
  HDC dc = Handle();
  HDC source_dc = source->Handle();
  // Always stretches; rectangles of equal size copy 1:1.
  int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchBlt(dc, dest.Left, dest.Top, dest.Width(), dest.Height(), source_dc, source_rect.Left, source_rect.Top,
               source_rect.Width(), source_rect.Height(), SRCCOPY);
  SetStretchBltMode(dc, old_mode);
  Changed();
}

TColor TCanvas::Pixels(int x, int y) {
  // Flushes so that pixels written straight into memory are seen by GetPixel.
  GdiFlush();
  COLORREF color = ::GetPixel(Handle(), x, y);
  // CLR_INVALID, for a point outside the clip region, is answered as clNone.
  return color == CLR_INVALID ? clNone : static_cast<TColor>(color);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  ::SetPixelV(Handle(), x, y, ColorToRGB(color));
  Changed();
}

TRect TCanvas::ClipRect() {
  RECT r = {0, 0, 0, 0};
  ::GetClipBox(Handle(), &r);
  return TRect(r.left, r.top, r.right, r.bottom);
}

// ---- TBitmap

namespace {

// pfDevice is stored as 32 bits per pixel; any other unsupported format throws.
int BitsPerPixel(TPixelFormat format) {
  switch (format) {
    case pfDevice:
    case pf32bit:
      return 32;
    case pf24bit:
      return 24;
    default:
      throw EInvalidGraphicOperation(L"Unsupported pixel format");
  }
}

// Whether the first row in memory of a section is the picture's top row. GetObject answers a
// positive height for top-down sections too (checked under Wine), so ask GDI instead: mark the
// first pixel in memory and see whether GDI finds it at (0, 0).
bool SectionIsTopDown(HBITMAP section, uint8_t* bits, int height) {
  // With fewer than two rows the row order makes no difference.
  if (height < 2) return true;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return false;
  HGDIOBJ old = SelectObject(dc, section);
  GdiFlush();
  const COLORREF top = GetPixel(dc, 0, 0);
  const COLORREF bottom = GetPixel(dc, 0, height - 1);
  uint8_t saved[3] = {bits[0], bits[1], bits[2]};
  // COLORREF keeps red in its low byte, so a small marker with blue and green at zero is exactly
  // the colour written below. It is stepped past both corner colours, so finding it at (0, 0) can
  // only come from the write.
  COLORREF marker = 1;
  while (marker == top || marker == bottom) ++marker;
  bits[0] = 0;  // blue
  bits[1] = 0;
  bits[2] = static_cast<uint8_t>(marker);  // red
  const bool top_down = GetPixel(dc, 0, 0) == marker;
  // The original first pixel is put back before the context is released.
  bits[0] = saved[0];
  bits[1] = saved[1];
  bits[2] = saved[2];
  SelectObject(dc, old);
  DeleteDC(dc);
  return top_down;
}

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
  SetPixelFormat(format);
  SetSize(width, height);
}

TBitmap::~TBitmap() {
  // The canvas goes first so that its context no longer holds the section when it is deleted.
  canvas_.reset();
  if (dib_ != nullptr) DeleteObject(dib_);
}

void TBitmap::MakeSection(const TPixelLayout& layout, HBITMAP& dib, uint8_t*& bits) const {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = layout.Width;
  // A negative biHeight asks for a top-down section.
  info.bmiHeader.biHeight = layout.TopDown ? -layout.Height : layout.Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(layout.BitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;
  void* memory = nullptr;
  dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
  if (dib == nullptr || memory == nullptr) throw EOutOfResources(L"Out of system resources (bitmap)");
  bits = static_cast<uint8_t*>(memory);
}

void TBitmap::FreeContext() {
  if (canvas_) canvas_->FreeContext();
}

// Freeing the canvas context first means the old section is no longer selected when it is deleted;
// the next canvas Handle selects the new one. Passing the current section keeps it.
void TBitmap::Reset(HBITMAP dib, uint8_t* bits, const TPixelLayout& layout, TPixelFormat format) {
  FreeContext();
  if (dib_ != nullptr && dib_ != dib) DeleteObject(dib_);
  dib_ = dib;
  bits_ = bits;
  layout_ = layout;
  format_ = format;
}

void TBitmap::Changed() { on_change_(this); }

// Negative sizes clamp to 0. A zero width or height leaves no section, and the old pixels are
// dropped.
void TBitmap::SetSize(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width == layout_.Width && height == layout_.Height) return;
  TPixelLayout layout = layout_;
  layout.BitsPerPixel = BitsPerPixel(format_);
  layout.Width = width;
  layout.Height = height;
  HBITMAP dib = nullptr;
  uint8_t* bits = nullptr;
  if (width > 0 && height > 0) {
    MakeSection(layout, dib, bits);
    if (bits_ != nullptr) {
      GdiFlush();
      CopyPixels(layout_, bits_, layout, bits);
    }
  }
  Reset(dib, bits, layout, format_);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == format_) return;
  const int bpp = BitsPerPixel(format);
  // With no pixels, or the same bit count, only the format changes: pfDevice to pf32bit keeps the
  // section as it is.
  if (bits_ == nullptr || bpp == layout_.BitsPerPixel) {
    layout_.BitsPerPixel = bpp;
    format_ = format;
    Changed();
    return;
  }
  TPixelLayout layout = layout_;
  layout.BitsPerPixel = bpp;
  HBITMAP dib = nullptr;
  uint8_t* bits = nullptr;
  MakeSection(layout, dib, bits);
  GdiFlush();
  CopyPixels(layout_, bits_, layout, bits);
  Reset(dib, bits, layout, format);
  Changed();
}

void TBitmap::SetAlphaFormat(TAlphaFormat format) {
  if (format == alpha_format_) return;
  alpha_format_ = format;
  Changed();
}

// Flushes GDI so that earlier drawing is in memory; RowOffset maps the picture row to its place in
// memory.
void* TBitmap::ScanLine(int row) {
  if (bits_ == nullptr || !layout_.ValidRow(row)) throw EInvalidGraphicOperation(L"Scan line index out of range");
  GdiFlush();
  return bits_ + layout_.RowOffset(row);
}

// The canvas is made once, and its changes come back to this bitmap through CanvasChanged.
TCanvas* TBitmap::Canvas() {
  if (!canvas_) {
    canvas_.reset(new TBitmapCanvas(this));
    canvas_->SetOnChange(TNotifyEvent::Of<&TBitmap::CanvasChanged>(this));
  }
  return canvas_.get();
}

// The bitmap takes ownership of the handle. A 24- or 32-bit DIB section with accessible bits is
// adopted as it is; any other bitmap is copied into a new 32-bit section and then deleted.
void TBitmap::SetHandle(HBITMAP bitmap) {
  if (bitmap == dib_) return;
  if (bitmap == nullptr) {
    Reset(nullptr, nullptr, TPixelLayout{0, 0, layout_.BitsPerPixel, false}, format_);
    Changed();
    return;
  }
  DIBSECTION section = {};
  if (GetObjectW(bitmap, sizeof(section), &section) == sizeof(section) && section.dsBm.bmBits != nullptr &&
      (section.dsBmih.biBitCount == 24 || section.dsBmih.biBitCount == 32) &&
      (section.dsBmih.biCompression == BI_RGB || section.dsBmih.biCompression == BI_BITFIELDS)) {
    const int height = section.dsBm.bmHeight < 0 ? -section.dsBm.bmHeight : section.dsBm.bmHeight;
    uint8_t* bits = static_cast<uint8_t*>(section.dsBm.bmBits);
    TPixelLayout layout{section.dsBm.bmWidth, height, section.dsBmih.biBitCount,
                        section.dsBmih.biHeight < 0 || SectionIsTopDown(bitmap, bits, height)};
    Reset(bitmap, bits, layout,
          section.dsBmih.biBitCount == 32 ? pf32bit : pf24bit);
    Changed();
    return;
  }
  BITMAP plain = {};
  if (GetObjectW(bitmap, sizeof(plain), &plain) == 0) throw EInvalidGraphicOperation(L"Invalid bitmap handle");
  // Bottom-up, matching the positive biHeight that GetDIBits is given below.
  TPixelLayout layout{plain.bmWidth, plain.bmHeight, 32, false};
  HBITMAP dib = nullptr;
  uint8_t* bits = nullptr;
  if (layout.Width > 0 && layout.Height > 0) {
    MakeSection(layout, dib, bits);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = layout.Width;
    info.bmiHeader.biHeight = layout.Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(layout.Height), bits, &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
  }
  // The handle passed in is deleted even when it had no pixels; only the copy remains, tagged
  // pfDevice.
  DeleteObject(bitmap);
  Reset(dib, bits, layout, pfDevice);
  Changed();
}

// The caller now owns the section and must delete it; the bitmap becomes empty but keeps its
// formats.
HBITMAP TBitmap::ReleaseHandle() {
  HBITMAP dib = dib_;
  FreeContext();
  dib_ = nullptr;
  bits_ = nullptr;
  layout_.Width = 0;
  layout_.Height = 0;
  Changed();
  return dib;
}

void TBitmap::Assign(const TBitmap* source) {
  if (source == this) return;
  // A null or empty source empties this bitmap; a non-null empty source also passes on its bit
  // count and formats.
  if (source == nullptr || source->Empty()) {
    TPixelLayout layout = layout_;
    layout.Width = 0;
    layout.Height = 0;
    if (source != nullptr) {
      layout.BitsPerPixel = source->layout_.BitsPerPixel;
      alpha_format_ = source->alpha_format_;
    }
    Reset(nullptr, nullptr, layout, source != nullptr ? source->format_ : format_);
    Changed();
    return;
  }
  HBITMAP dib = nullptr;
  uint8_t* bits = nullptr;
  MakeSection(source->layout_, dib, bits);
  GdiFlush();
  // The new section has the source's exact layout, so one memcpy copies every row including
  // padding.
  memcpy(bits, source->bits_, source->layout_.Size());
  alpha_format_ = source->alpha_format_;
  Reset(dib, bits, source->layout_, source->format_);
  Changed();
}

// Moves the section without copying it. The source's bits, layout and format are read before
// ReleaseHandle empties the source.
void TBitmap::Take(TBitmap* source) {
  if (source == nullptr || source == this) return;
  uint8_t* bits = source->bits_;
  const TPixelLayout layout = source->layout_;
  const TPixelFormat format = source->format_;
  alpha_format_ = source->alpha_format_;
  HBITMAP dib = source->ReleaseHandle();
  Reset(dib, bits, layout, format);
  Changed();
}

void TBitmap::SaveToFile(const std::wstring& path) {
  if (Empty()) throw EInvalidGraphicOperation(L"Cannot save an empty bitmap");
  GdiFlush();
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(info);
  info.biWidth = layout_.Width;
  // The file keeps the bitmap's row order; a top-down bitmap is written with a negative height.
  info.biHeight = layout_.TopDown ? -layout_.Height : layout_.Height;
  info.biPlanes = 1;
  info.biBitCount = static_cast<WORD>(layout_.BitsPerPixel);
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(layout_.Size());
  BITMAPFILEHEADER header = {};
  // bfType carries the BMP file signature.
  header.bfType = 0x4D42;
  // 24- and 32-bit data need no colour table, so pixels start right after the two headers: bfSize
  // = 14 + 40 + biSizeImage.
  header.bfOffBits = sizeof(header) + sizeof(info);
  header.bfSize = header.bfOffBits + info.biSizeImage;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw EInvalidOperation(L"Cannot create " + path);
  DWORD written = 0;
  bool ok = WriteFile(file, &header, sizeof(header), &written, nullptr) && written == sizeof(header) &&
            WriteFile(file, &info, sizeof(info), &written, nullptr) && written == sizeof(info) &&
            WriteFile(file, bits_, info.biSizeImage, &written, nullptr) && written == info.biSizeImage;
  CloseHandle(file);
  if (!ok) throw EInvalidOperation(L"Cannot write " + path);
}

TBitmapCanvas::~TBitmapCanvas() { FreeContext(); }

// Makes a memory context with the bitmap's section selected, and keeps the object it displaced so
// FreeContext can put it back before DeleteDC. An empty bitmap gets a context with nothing
// selected.
void TBitmapCanvas::CreateHandle() {
  own_dc_ = CreateCompatibleDC(nullptr);
  if (own_dc_ == nullptr) throw EOutOfResources(L"Out of system resources (device context)");
  if (bitmap_->dib_ != nullptr) old_bitmap_ = SelectObject(own_dc_, bitmap_->dib_);
  SetHandle(own_dc_);
}

void TBitmapCanvas::FreeContext() {
  if (own_dc_ == nullptr) return;
  // The canvas drops the context before it is deleted, so the next Handle call builds a fresh one.
  SetHandle(nullptr);
  if (old_bitmap_ != nullptr) SelectObject(own_dc_, old_bitmap_);
  DeleteDC(own_dc_);
  own_dc_ = nullptr;
  old_bitmap_ = nullptr;
}

// ---- TPicture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// The bitmap is made on first use, and its changes are forwarded as the picture's.
TBitmap* TPicture::Bitmap() {
  if (!bitmap_) {
    bitmap_.reset(new TBitmap);
    bitmap_->SetOnChange(TNotifyEvent::Of<&TPicture::BitmapChanged>(this));
  }
  return bitmap_.get();
}

void TPicture::SetBitmap(const TBitmap* bitmap) { Bitmap()->Assign(bitmap); }

void TPicture::Assign(const TPicture* source) {
  if (source == this) return;
  // A null source, or one with no bitmap yet, empties this picture's bitmap.
  Bitmap()->Assign(source != nullptr ? source->bitmap_.get() : nullptr);
}

void TPicture::BitmapChanged(TObject*) { on_change_(this); }
