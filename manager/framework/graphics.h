// Colours, fonts, brushes, pens, canvases, bitmaps and pictures on GDI. Bitmaps are always
// device-independent sections, so every bitmap has scan lines.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "framework/events.h"
#include "framework/object.h"
#include "framework/pixel_layout.h"
#include "framework/types.h"

// Red in the low byte; system colours carry the top bit and the system's colour index.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR, clBackground = clSystemColor | COLOR_BACKGROUND,
                 clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION, clMenu = clSystemColor | COLOR_MENU,
                 clWindow = clSystemColor | COLOR_WINDOW, clWindowFrame = clSystemColor | COLOR_WINDOWFRAME,
                 clMenuText = clSystemColor | COLOR_MENUTEXT, clWindowText = clSystemColor | COLOR_WINDOWTEXT,
                 clCaptionText = clSystemColor | COLOR_CAPTIONTEXT, clHighlight = clSystemColor | COLOR_HIGHLIGHT,
                 clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT, clBtnFace = clSystemColor | COLOR_BTNFACE,
                 clBtnShadow = clSystemColor | COLOR_BTNSHADOW, clGrayText = clSystemColor | COLOR_GRAYTEXT,
                 clBtnText = clSystemColor | COLOR_BTNTEXT, clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT,
                 cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW, cl3DLight = clSystemColor | COLOR_3DLIGHT,
                 clInfoText = clSystemColor | COLOR_INFOTEXT, clInfoBk = clSystemColor | COLOR_INFOBK;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;

// The RGB value of a colour (system colours looked up now).
COLORREF ColorToRGB(TColor color);

using TNotifyEvent = TEvent<TObject*>;

using TFontStyles = uint32_t;
enum : TFontStyles { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

constexpr int ScreenPixelsPerInch = 96;  // forms are never scaled

class TFont : public TObject {
 public:
  TFont();
  ~TFont() override;

  const std::wstring& Name() const { return name_; }
  void SetName(const std::wstring& name);
  // Negative: character height in pixels; positive: cell height.
  int Height() const { return height_; }
  void SetHeight(int height);
  // Points at 96 pixels an inch: 9 points is height -12.
  int Size() const;
  void SetSize(int points);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);

  void Assign(const TFont* source);
  HFONT Handle();

  TNotifyEvent OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = handler; }

 private:
  void Changed();

  std::wstring name_ = L"Tahoma";
  int height_ = -11;
  TColor color_ = clWindowText;
  TFontStyles style_ = 0;
  HFONT handle_ = nullptr;
  TNotifyEvent on_change_;
};

enum TBrushStyle { bsSolid, bsClear };

class TBrush : public TObject {
 public:
  ~TBrush() override;
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style);
  HBRUSH Handle();

 private:
  void Release();
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  HBRUSH handle_ = nullptr;
};

enum TPenStyle { psSolid, psDash, psDot, psClear };

class TPen : public TObject {
 public:
  ~TPen() override;
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  int Width() const { return width_; }
  void SetWidth(int width);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle style);
  HPEN Handle();

 private:
  void Release();
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  HPEN handle_ = nullptr;
};

class TBitmap;

// Drawing on a device context. The font, brush and pen are selected for each operation only,
// so they can change at any time.
class TCanvas : public TObject {
 public:
  TCanvas();
  ~TCanvas() override;

  HDC Handle();
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return dc_ != nullptr; }

  TFont* Font() { return font_.get(); }
  void SetFont(const TFont* font) { font_->Assign(font); }
  TBrush* Brush() { return brush_.get(); }
  TPen* Pen() { return pen_.get(); }

  void FillRect(const TRect& rect);
  void FrameRect(const TRect& rect);
  void Rectangle(const TRect& rect);
  void Ellipse(const TRect& rect);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void TextOut(int x, int y, const std::wstring& text);
  void TextRect(const TRect& rect, int x, int y, const std::wstring& text);
  // The system's DrawText with this canvas's font; answers the text height.
  int DrawText(const std::wstring& text, TRect& rect, UINT format);
  SIZE TextExtent(const std::wstring& text);
  int TextWidth(const std::wstring& text) { return TextExtent(text).cx; }
  int TextHeight(const std::wstring& text) { return TextExtent(text).cy; }
  // A 32-bit bitmap whose AlphaFormat is not afIgnored is blended by its alpha; others copied.
  void Draw(int x, int y, TBitmap* bitmap, uint8_t opacity = 255);
  void StretchDraw(const TRect& rect, TBitmap* bitmap, uint8_t opacity = 255);
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& source_rect);
  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);
  TRect ClipRect();

  TNotifyEvent OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = handler; }

 protected:
  // A canvas that makes its own context (a bitmap's) does it here.
  virtual void CreateHandle() {}
  void Changed();

 private:
  class Selection;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TPen> pen_;
  HDC dc_ = nullptr;
  TNotifyEvent on_change_;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };

class TBitmapCanvas;

// A bitmap is a DIB section, zero-filled when new. New sections are bottom-up, as the system
// makes them; an adopted handle keeps its own orientation; ScanLine addresses either. A new
// bitmap is pfDevice, which is a 32-bit section. AlphaFormat only says how the pixels are
// meant (Draw honours it); changing it does not touch them.
class TBitmap : public TObject {
 public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = pfDevice);
  ~TBitmap() override;

  int Width() const { return layout_.Width; }
  int Height() const { return layout_.Height; }
  void SetWidth(int width) { SetSize(width, layout_.Height); }
  void SetHeight(int height) { SetSize(layout_.Width, height); }
  // The top-left area that old and new size share keeps its pixels; the rest is zero.
  void SetSize(int width, int height);
  bool Empty() const { return layout_.Width == 0 || layout_.Height == 0; }

  TPixelFormat PixelFormat() const { return format_; }
  // Converts the pixels; only pfDevice, pf24bit and pf32bit exist here.
  void SetPixelFormat(TPixelFormat format);
  TAlphaFormat AlphaFormat() const { return alpha_format_; }
  void SetAlphaFormat(TAlphaFormat format);
  bool TopDown() const { return layout_.TopDown; }
  const TPixelLayout& Layout() const { return layout_; }

  // Row `row` of the picture (0 = top) whatever the orientation.
  void* ScanLine(int row);

  TCanvas* Canvas();

  // nullptr for an empty bitmap.
  HBITMAP Handle() const { return dib_; }
  // Takes ownership of `bitmap` (a DIB section is kept as it is, a device bitmap converted to
  // a 32-bit section and deleted); nullptr empties the bitmap.
  void SetHandle(HBITMAP bitmap);
  // Gives the section to the caller; the bitmap becomes empty.
  HBITMAP ReleaseHandle();

  // A deep copy of size, pixels, orientation, pixel and alpha format; nullptr empties.
  void Assign(const TBitmap* source);
  // What Assign gives, without the copy: the source's section itself, which leaves the source
  // empty. nullptr or the bitmap itself: nothing happens.
  void Take(TBitmap* source);
  // Writes a .bmp file (tests and demos); throws on failure.
  void SaveToFile(const std::wstring& path);

  TNotifyEvent OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = handler; }

 private:
  friend class TBitmapCanvas;
  void Reset(HBITMAP dib, uint8_t* bits, const TPixelLayout& layout, TPixelFormat format);
  void MakeSection(const TPixelLayout& layout, HBITMAP& dib, uint8_t*& bits) const;
  void FreeContext();
  void Changed();
  void CanvasChanged(TObject*) { Changed(); }

  HBITMAP dib_ = nullptr;
  uint8_t* bits_ = nullptr;
  TPixelLayout layout_;
  TPixelFormat format_ = pfDevice;
  TAlphaFormat alpha_format_ = afIgnored;
  std::unique_ptr<TBitmapCanvas> canvas_;
  TNotifyEvent on_change_;
};

class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  ~TBitmapCanvas() override;
  void FreeContext();

 protected:
  void CreateHandle() override;

 private:
  TBitmap* bitmap_;
  HDC own_dc_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
};

// A picture holds a bitmap (the only graphic this framework has).
class TPicture : public TObject {
 public:
  TPicture();
  ~TPicture() override;

  // Created on first use.
  TBitmap* Bitmap();
  void SetBitmap(const TBitmap* bitmap);
  void Assign(const TPicture* source);
  int Width() const { return bitmap_ ? bitmap_->Width() : 0; }
  int Height() const { return bitmap_ ? bitmap_->Height() : 0; }
  bool Empty() const { return !bitmap_ || bitmap_->Empty(); }

  TNotifyEvent OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = handler; }

 private:
  void BitmapChanged(TObject*);
  std::unique_ptr<TBitmap> bitmap_;
  TNotifyEvent on_change_;
};
