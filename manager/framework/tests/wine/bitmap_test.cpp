// Bitmaps: zero-filled, scan lines in both orientations agreeing with GDI, pixel-format
// conversion, handle adoption, deep Assign; fonts and colours.
#include <gtest/gtest.h>

#include <string.h>

#include "framework/tests/wine/gui_test_support.h"

namespace {

// Returns the address of pixel x in row y at 4 bytes per pixel, so it only suits 32-bit data; x =
// 2 is byte 8 of the row.
uint8_t* Pixel32(TBitmap& bitmap, int x, int y) { return static_cast<uint8_t*>(bitmap.ScanLine(y)) + 4 * x; }

TEST(Bitmap, NewBitmapIsEmptyThenZeroFilledBottomUpDevice) {
  TBitmap bitmap;
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Handle(), nullptr);
  EXPECT_EQ(bitmap.PixelFormat(), pfDevice);
  // The bitmap defaults to a bottom-up layout. Each of the 5 rows has 7 × 4 = 28 bytes, all zero.
  bitmap.SetSize(7, 5);
  EXPECT_FALSE(bitmap.TopDown());
  for (int y = 0; y < 5; ++y) {
    const uint8_t* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int i = 0; i < 7 * 4; ++i) ASSERT_EQ(row[i], 0) << y;
  }
  // Rows outside 0 to Height - 1 throw rather than returning a pointer.
  EXPECT_THROW(bitmap.ScanLine(5), EInvalidGraphicOperation);
  EXPECT_THROW(bitmap.ScanLine(-1), EInvalidGraphicOperation);
}

// Writes through ScanLine, reads through GDI (and the reverse) in both orientations.
void CheckScanLinesAgreeWithGdi(TBitmap& bitmap) {
  uint8_t* top_left = Pixel32(bitmap, 0, 0);
  // Bytes are in blue, green, red order, so 0x10, 0x20, 0xF0 reads back as TColor 0x1020F0, with
  // red in the low byte.
  top_left[0] = 0x10;  // blue
  top_left[1] = 0x20;
  top_left[2] = 0xF0;  // red
  uint8_t* bottom_right = Pixel32(bitmap, bitmap.Width() - 1, bitmap.Height() - 1);
  bottom_right[0] = 0xF0;
  bottom_right[1] = 0x00;
  bottom_right[2] = 0x00;
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), 0x1020F0);
  EXPECT_EQ(bitmap.Canvas()->Pixels(bitmap.Width() - 1, bitmap.Height() - 1), 0xF00000);
  // Green clLime lands as 0xFF at byte 1 and 0 at byte 2 (red).
  bitmap.Canvas()->SetPixels(1, 0, clLime);
  const uint8_t* written = Pixel32(bitmap, 1, 0);
  EXPECT_EQ(written[1], 0xFF);
  EXPECT_EQ(written[2], 0x00);
  // The row below the top row is the next scan line whatever the memory order.
  bitmap.Canvas()->SetPixels(0, 1, clBlue);
  EXPECT_EQ(Pixel32(bitmap, 0, 1)[0], 0xFF);
}

TEST(Bitmap, ScanLinesOfAnOwnBottomUpBitmap) {
  TBitmap bitmap(4, 3, pf32bit);
  ASSERT_FALSE(bitmap.TopDown());
  // In a bottom-up layout row 0 is at the highest address. A row is 4 × 4 = 16 bytes, so row 0
  // lies 32 bytes past row 2.
  EXPECT_EQ(static_cast<uint8_t*>(bitmap.ScanLine(0)) - static_cast<uint8_t*>(bitmap.ScanLine(2)), 2 * 16);
  CheckScanLinesAgreeWithGdi(bitmap);
}

TEST(Bitmap, ScanLinesOfAnAdoptedTopDownSection) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 4;
  // A negative height makes GDI create a top-down section.
  info.bmiHeader.biHeight = -3;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  // The byte is written before adoption; reading it back afterwards, together with ScanLine(0) ==
  // bits, shows the section's memory is used in place.
  static_cast<uint8_t*>(bits)[3] = 0x80;  // alpha of the top-left pixel
  TBitmap bitmap;
  bitmap.SetHandle(section);
  EXPECT_EQ(bitmap.Handle(), section);
  EXPECT_TRUE(bitmap.TopDown());
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 3);
  EXPECT_EQ(bitmap.ScanLine(0), bits);
  EXPECT_EQ(Pixel32(bitmap, 0, 0)[3], 0x80);
  CheckScanLinesAgreeWithGdi(bitmap);
}

TEST(Bitmap, AdoptsADeviceBitmapAsA32BitSection) {
  HDC screen = GetDC(nullptr);
  // A device bitmap has no usable bits, so SetHandle swaps in a new section; Handle no longer
  // equals device.
  HBITMAP device = CreateCompatibleBitmap(screen, 6, 2);
  ReleaseDC(nullptr, screen);
  TBitmap bitmap;
  bitmap.SetHandle(device);
  EXPECT_EQ(bitmap.Width(), 6);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_NE(bitmap.Handle(), device);
  EXPECT_NE(bitmap.ScanLine(1), nullptr);
  // Passing a null handle empties the bitmap.
  bitmap.SetHandle(nullptr);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(Bitmap, PixelFormatConversionKeepsTheColours) {
  TBitmap bitmap(3, 2, pf32bit);
  Pixel32(bitmap, 2, 1)[0] = 11;
  Pixel32(bitmap, 2, 1)[1] = 22;
  Pixel32(bitmap, 2, 1)[2] = 33;
  Pixel32(bitmap, 2, 1)[3] = 44;
  // Going from 32 to 24 bits keeps blue, green and red and drops the alpha.
  bitmap.SetPixelFormat(pf24bit);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  const uint8_t* p24 = static_cast<uint8_t*>(bitmap.ScanLine(1)) + 3 * 2;
  EXPECT_EQ(p24[0], 11);
  EXPECT_EQ(p24[1], 22);
  EXPECT_EQ(p24[2], 33);
  // Red 33 (0x21) is the low byte, then green 22 (0x16) and blue 11 (0x0B): 0x0B1621.
  EXPECT_EQ(bitmap.Canvas()->Pixels(2, 1), 0x0B1621);
  bitmap.SetPixelFormat(pf32bit);
  EXPECT_EQ(Pixel32(bitmap, 2, 1)[2], 33);
  // Going back to 32 bits leaves alpha at 0, because the 24-bit data had none.
  EXPECT_EQ(Pixel32(bitmap, 2, 1)[3], 0);
  // A conversion to 8 bits is refused with an exception.
  EXPECT_THROW(bitmap.SetPixelFormat(pf8bit), EInvalidGraphicOperation);
}

TEST(Bitmap, ResizingKeepsTheSharedAreaAndZeroesTheRest) {
  TBitmap bitmap(2, 2, pf32bit);
  Pixel32(bitmap, 1, 1)[2] = 200;
  // Growing from 2x2 to 4x3 keeps pixel (1, 1), and the new column and row are zero.
  bitmap.SetSize(4, 3);
  EXPECT_EQ(Pixel32(bitmap, 1, 1)[2], 200);
  EXPECT_EQ(Pixel32(bitmap, 3, 2)[2], 0);
}

TEST(Bitmap, AssignIsADeepCopy) {
  TBitmap source(3, 3, pf32bit);
  source.SetAlphaFormat(afPremultiplied);
  Pixel32(source, 1, 2)[1] = 77;
  TBitmap copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Width(), 3);
  EXPECT_EQ(copy.PixelFormat(), pf32bit);
  EXPECT_EQ(copy.AlphaFormat(), afPremultiplied);
  // The copy has its own section, so later writes to the source do not reach it.
  EXPECT_NE(copy.Handle(), source.Handle());
  EXPECT_EQ(Pixel32(copy, 1, 2)[1], 77);
  Pixel32(source, 1, 2)[1] = 1;
  EXPECT_EQ(Pixel32(copy, 1, 2)[1], 77);
  // Assigning null empties the target.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
}

// Take gives what Assign gives (orientation and formats included, whatever the section's
// rows look like) but moves the section itself; the source is left empty.
TEST(Bitmap, TakeMovesTheSectionWithItsLayoutAndFormats) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 3;
  info.bmiHeader.biHeight = -2;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP top_down = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(top_down, nullptr);
  const struct {
    const char* what;
    TPixelFormat format;
    bool top_down;
    TAlphaFormat alpha;
  } cases[] = {
      {"24-bit bottom-up", pf24bit, false, afIgnored},
      {"32-bit top-down, premultiplied", pf32bit, true, afPremultiplied},
  };
  for (const auto& c : cases) {
    TBitmap source(3, 2, c.format);
    // For the top-down case the fresh section is replaced by the adopted one, so that section is
    // what Take must move.
    if (c.top_down) source.SetHandle(top_down);
    source.SetAlphaFormat(c.alpha);
    source.Canvas()->SetPixels(1, 0, 0x123456);
    const HBITMAP section = source.Handle();
    TBitmap target(5, 5, pf32bit);
    // Drawing first gives the target a canvas context bound to its old section. Take must rebind
    // it, which the read at the end of the loop checks.
    target.Canvas()->SetPixels(0, 0, clRed);  // a context on the old section
    int changes = 0;
    struct Counter {
      int* count;
      void Changed(TObject*) { ++*count; }
    } counter{&changes};
    target.SetOnChange(TNotifyEvent::Of<&Counter::Changed>(&counter));
    target.Take(&source);
    EXPECT_TRUE(source.Empty()) << c.what;
    EXPECT_EQ(source.Handle(), nullptr) << c.what;
    EXPECT_EQ(target.Handle(), section) << c.what << ": the section itself, not a copy";
    EXPECT_EQ(target.Width(), 3) << c.what;
    EXPECT_EQ(target.Height(), 2) << c.what;
    EXPECT_EQ(target.PixelFormat(), c.format) << c.what;
    EXPECT_EQ(target.TopDown(), c.top_down) << c.what;
    EXPECT_EQ(target.AlphaFormat(), c.alpha) << c.what;
    EXPECT_EQ(target.Canvas()->Pixels(1, 0), 0x123456) << c.what << ": drawn through the new section";
    EXPECT_GE(changes, 1) << c.what;
  }
  TBitmap empty;
  TBitmap target(2, 2, pf32bit);
  // Taking from an empty bitmap empties the target.
  target.Take(&empty);
  EXPECT_TRUE(target.Empty());
  target.Take(nullptr);
  // A null source and the target itself are both accepted without throwing.
  target.Take(&target);
  EXPECT_TRUE(target.Empty());
}

TEST(Bitmap, ChangesAreReported) {
  struct Counter {
    void Changed(TObject*) { ++count; }
    int count = 0;
  } counter;
  TPicture picture;
  picture.SetOnChange(TNotifyEvent::Of<&Counter::Changed>(&counter));
  TBitmap source(5, 4, pf32bit);
  // SetBitmap fires the picture's OnChange once. Drawing on the picture's bitmap fires it again,
  // so bitmap changes reach the picture.
  picture.SetBitmap(&source);
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(picture.Width(), 5);
  picture.Bitmap()->Canvas()->SetPixels(0, 0, clRed);
  EXPECT_EQ(counter.count, 2);
}

TEST(Bitmap, DrawBlendsPremultipliedPixelsAndCopiesOpaqueOnes) {
  TBitmap target(2, 1, pf32bit);
  // TColor keeps red in the low byte: 0x000064 is red 100.
  target.Canvas()->Brush()->SetColor(0x000064);  // red 100
  target.Canvas()->FillRect(TRect(0, 0, 2, 1));
  TBitmap layer(1, 1, pf32bit);
  // White at half alpha, premultiplied.
  memset(Pixel32(layer, 0, 0), 128, 4);
  layer.SetAlphaFormat(afPremultiplied);
  target.Canvas()->Draw(0, 0, &layer);
  layer.SetAlphaFormat(afIgnored);
  target.Canvas()->Draw(1, 0, &layer);
  const uint8_t* blended = Pixel32(target, 0, 0);
  // The blend is source + destination × (255 − 128) / 255, so red is 128 + 100 × 127 / 255 ≈ 177.
  // Blue had no destination, so it is 128.
  EXPECT_NEAR(blended[2], 128 + 100 * 127 / 255, 1);
  EXPECT_NEAR(blended[0], 128, 1);
  // With afIgnored the layer is copied unblended, so red is just 128.
  EXPECT_EQ(Pixel32(target, 1, 0)[2], 128);
}

TEST(Font, NinePointsIsHeightMinusTwelveAt96Dpi) {
  TFont font;
  font.SetName(L"Arial");
  font.SetSize(9);
  // 9 points at 96 dpi is 9 × 96 / 72 = 12 pixels. The height is negative, meaning character
  // height.
  EXPECT_EQ(font.Height(), -12);
  EXPECT_EQ(font.Size(), 9);
  font.SetHeight(13);
  // A positive height gives a negative size: 13 × 72 / 96 = 9.75, rounded to 10.
  EXPECT_EQ(font.Size(), -10);
  LOGFONTW logical = {};
  ASSERT_EQ(GetObjectW(font.Handle(), sizeof(logical), &logical), static_cast<int>(sizeof(logical)));
  // The font handle's LOGFONT carries the height as set, positive 13.
  EXPECT_EQ(logical.lfHeight, 13);
  EXPECT_STREQ(logical.lfFaceName, L"Arial");
}

TEST(Font, ControlsFollowTheirParentsFontUntilTheyGetTheirOwn) {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  form.Font()->SetName(L"Arial");
  form.Font()->SetSize(9);
  // The label has no font of its own yet, so it follows the form's 9 points (-12).
  EXPECT_EQ(label->Font()->Height(), -12);
  EXPECT_TRUE(label->ParentFont());
  // Changing any property of the label's font ends ParentFont, so the form's later 12 points does
  // not reach the label.
  label->Font()->SetColor(clRed);
  EXPECT_FALSE(label->ParentFont());
  form.Font()->SetSize(12);
  EXPECT_EQ(label->Font()->Height(), -12);
}

TEST(Color, SystemColoursResolveThroughTheSystem) {
  // System colours resolve through GetSysColor, while plain RGB values and clGray pass through as
  // numbers.
  EXPECT_EQ(ColorToRGB(clGrayText), GetSysColor(COLOR_GRAYTEXT));
  EXPECT_EQ(ColorToRGB(clHighlight), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(ColorToRGB(clHighlightText), GetSysColor(COLOR_HIGHLIGHTTEXT));
  EXPECT_EQ(ColorToRGB(0xDCFF3B), 0xDCFF3Bu);
  EXPECT_EQ(ColorToRGB(clGray), 0x808080u);
}

}  // namespace
