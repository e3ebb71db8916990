// Skin pictures through Kromalo.dll: every file of both skins at its size with its sampled
// premultiplied pixel, the fallbacks (missing, unreadable or truncated files, a missing
// library, a library without the loading entry point, a library whose loads fail), and the
// TBitmap forms of the compositing primitives; SkinPictureReuse.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/graphics/image.h"
#include "gui/tests/wine/gui_wine_support.h"

namespace gs {
namespace {

// One manifest line: a picture's path, its size, one sample point, and that pixel's expected blue,
// green, red and alpha.
struct ManifestEntry {
  std::string path;  // relative to the build root, the programs' folder's parent
  int width = 0, height = 0, x = 0, y = 0;
  int bgra[4] = {};
};

// The generator's manifest (MV_SKIN_MANIFEST, a Unix path): every picture of both skins.
std::vector<ManifestEntry> ReadManifest() {
  std::vector<ManifestEntry> entries;
  const char* unix_path = getenv("MV_SKIN_MANIFEST");
  // Without MV_SKIN_MANIFEST the list is empty, so the test that uses it fails its count check
  // instead of passing on nothing.
  if (unix_path == nullptr) return entries;
  std::istringstream in(ReadFile(WindowsPathOf(unix_path)));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ManifestEntry e;
    fields >> e.path >> e.width >> e.height >> e.x >> e.y >> e.bgra[0] >> e.bgra[1] >> e.bgra[2] >> e.bgra[3];
    // A line whose nine fields do not all parse sets the stream's fail state and is dropped.
    if (fields) entries.push_back(e);
  }
  return entries;
}

// Steps 3 bytes per pixel for 24-bit bitmaps and 4 bytes otherwise, so it serves both pixel
// formats in the tests below.
const uint8_t* PixelOf(TBitmap* bitmap, int x, int y) {
  return static_cast<const uint8_t*>(bitmap->ScanLine(y)) + x * (bitmap->PixelFormat() == pf24bit ? 3 : 4);
}

TEST(LoadSkinImage, EveryFileOfBothSkinsLoadsAtItsSizePremultiplied) {
  const std::vector<ManifestEntry> entries = ReadManifest();
  ASSERT_GT(entries.size(), 100u) << "MV_SKIN_MANIFEST names the generator's manifest";
  // Manifest paths are relative to the parent of the programs' folder.
  const std::wstring root = ProgramFolder() + L"..\\";
  for (const ManifestEntry& e : entries) {
    TBitmap bitmap;
    LoadSkinImage(root + std::wstring(e.path.begin(), e.path.end()), &bitmap);
    ASSERT_EQ(bitmap.Width(), e.width) << e.path;
    ASSERT_EQ(bitmap.Height(), e.height) << e.path;
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit) << e.path;
    EXPECT_EQ(bitmap.AlphaFormat(), afPremultiplied) << e.path;
    const uint8_t* pixel = PixelOf(&bitmap, e.x, e.y);
    for (int channel = 0; channel < 4; ++channel) {
      // Decoding may differ by one per channel.
      EXPECT_NEAR(pixel[channel], e.bgra[channel], 1) << e.path << " channel " << channel;
    }
    // A premultiplied colour never exceeds its alpha; for example, alpha 128 allows at most 128 in
    // each colour byte.
    for (int channel = 0; channel < 3; ++channel) EXPECT_LE(pixel[channel], pixel[3]) << e.path;
  }
}

// Flipping every bit of one byte with XOR 0xFF makes the change certain. The second bitmap's byte
// must keep its old value, which shows the two loads share no pixels.
TEST(LoadSkinImage, TwoLoadsOfOneFileAreIndependent) {
  TBitmap first;
  TBitmap second;
  LoadSkinImage(SkinFolder(Application->ExeName()) + L"S.png", &first);
  LoadSkinImage(SkinFolder(Application->ExeName()) + L"S.png", &second);
  ASSERT_FALSE(first.Empty());
  ASSERT_NE(first.Handle(), second.Handle());
  const uint8_t before = PixelOf(&second, 50, 50)[0];
  static_cast<uint8_t*>(first.ScanLine(50))[50 * 4] = static_cast<uint8_t>(before ^ 0xFF);
  EXPECT_EQ(PixelOf(&second, 50, 50)[0], before);
}

TEST(LoadSkinImage, WhatCannotBeReadGivesAnEmptyBitmap) {
  const std::wstring folder = WorkFolder();
  ASSERT_FALSE(folder.empty());
  WriteFile(folder + L"not-a-png.png", "this is no picture");
  // The first 200 bytes of a real picture: a header without its image data.
  const std::string head = ReadFile(SkinFolder(Application->ExeName()) + L"ram_bg03_a.png", 200);
  ASSERT_EQ(head.size(), 200u);
  WriteFile(folder + L"truncated.png", head);
  const struct {
    const char* what;
    std::wstring path;
  } cases[] = {
      {"missing file", SkinFolder(Application->ExeName()) + L"no-such-picture.png"},
      {"missing folder", L"C:\\no\\such\\folder\\x.png"},
      {"not a PNG", folder + L"not-a-png.png"},
      {"truncated PNG", folder + L"truncated.png"},
      {"empty path", L""},
  };
  // Each case first loads S.png, so an empty result shows that a failed load clears what was
  // there, leaving a null handle rather than a stray one.
  for (const auto& c : cases) {
    TBitmap bitmap;
    LoadSkinImage(SkinFolder(Application->ExeName()) + L"S.png", &bitmap);
    ASSERT_FALSE(bitmap.Empty()) << c.what;
    // Whatever the bitmap held is replaced, by nothing.
    LoadSkinImage(c.path, &bitmap);
    EXPECT_TRUE(bitmap.Empty()) << c.what;
    EXPECT_EQ(bitmap.Handle(), nullptr) << c.what;
  }
}

// While a SkinPictureReuse exists a control piece's path is read once: a file changed after
// the first load still gives the first picture, as independent copies of it; once the reuse
// has gone the file is read again. Covers a picture and a failed load.
TEST(SkinPictureReuse, APathIsReadOnceWhileItExistsAndAgainAfterwards) {
  const std::wstring folder = WorkFolder();
  ASSERT_FALSE(folder.empty());
  const std::wstring skin = SkinFolder(Application->ExeName());
  const std::string piece = ReadFile(skin + L"warning_icon.png");
  const std::string other_piece = ReadFile(skin + L"check_box\\check_n.png");
  ASSERT_FALSE(piece.empty());
  ASSERT_FALSE(other_piece.empty());
  TBitmap reference;
  LoadSkinImage(skin + L"warning_icon.png", &reference);
  TBitmap replacement;
  LoadSkinImage(skin + L"check_box\\check_n.png", &replacement);
  ASSERT_NE(reference.Width(), replacement.Width());
  const struct {
    const char* what;
    std::string first;  // the file's content at the first load; empty: no picture
    int first_width;    // 0: an empty bitmap
  } cases[] = {
      {"a picture", piece, reference.Width()},
      {"not a picture", "this is no picture", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::wstring path = folder + L"reused-" + std::to_wstring(n++) + L".png";
    WriteFile(path, c.first);
    {
      SkinPictureReuse reuse;
      TBitmap first;
      LoadSkinImage(path, &first);
      EXPECT_EQ(first.Width(), c.first_width) << c.what;
      // The file now holds another piece of a different width. Inside the reuse, the next load of
      // this path must still give the first result, even when that result was a failed load.
      WriteFile(path, other_piece);
      TBitmap second;
      // second is filled with another picture first, so its emptiness in the failed case shows
      // that the reused result replaced it.
      LoadSkinImage(skin + L"warning_icon.png", &second);
      ASSERT_FALSE(second.Empty()) << c.what;
      LoadSkinImage(path, &second);
      EXPECT_EQ(second.Width(), c.first_width) << c.what << ": the first picture again";
      EXPECT_EQ(second.Empty(), c.first_width == 0) << c.what;
      if (c.first_width != 0) {
        ASSERT_NE(first.Handle(), second.Handle()) << c.what;
        EXPECT_EQ(second.PixelFormat(), pf32bit);
        EXPECT_EQ(second.AlphaFormat(), afPremultiplied);
        EXPECT_EQ(memcmp(PixelOf(&second, 20, 20), PixelOf(&reference, 20, 20), 4), 0) << c.what;
        const uint8_t before = PixelOf(&second, 20, 20)[0];
        // Changing first must leave second alone: the reuse hands out copies.
        static_cast<uint8_t*>(first.ScanLine(20))[20 * 4] = static_cast<uint8_t>(before ^ 0xFF);
        EXPECT_EQ(PixelOf(&second, 20, 20)[0], before) << c.what << ": copies, not one shared picture";
      }
    }
    // Once the reuse is out of scope, the file, which now holds the check-box piece, is read
    // again.
    TBitmap after;
    LoadSkinImage(path, &after);
    EXPECT_EQ(after.Width(), replacement.Width()) << c.what << ": read again once the reuse has gone";
  }
}

// A window-sized picture is not copied at its first load: its second load reads the file
// again and is kept, and the third is a copy of that.
TEST(SkinPictureReuse, AWindowSizedPictureIsKeptFromItsSecondLoad) {
  const std::wstring folder = WorkFolder();
  ASSERT_FALSE(folder.empty());
  const std::wstring skin = SkinFolder(Application->ExeName());
  // Three window-sized pictures with differing heights, so each load's height tells which file
  // content it came from.
  const char* const names[] = {"S.png", "soft_loading.png", "ram_bg03_a.png"};
  int heights[3] = {};
  std::string contents[3];
  for (int i = 0; i < 3; ++i) {
    const std::wstring name(names[i], names[i] + strlen(names[i]));
    contents[i] = ReadFile(skin + name);
    ASSERT_FALSE(contents[i].empty()) << names[i];
    TBitmap picture;
    LoadSkinImage(skin + name, &picture);
    // The test relies on each area exceeding 16384 pixels, with the product taken in 64 bits.
    ASSERT_GT(int64_t{picture.Width()} * picture.Height(), 16384) << names[i];
    heights[i] = picture.Height();
  }
  ASSERT_NE(heights[0], heights[1]);
  ASSERT_NE(heights[1], heights[2]);
  const std::wstring path = folder + L"reused-large.png";
  SkinPictureReuse reuse;
  // Totals are compared before and after, so loads from earlier tests do not count.
  const SkinLoadStatistics before = SkinLoadTotals();
  TBitmap loads[3];
  // The file changes before each load. Load 1 decodes and keeps nothing; load 2 decodes the new
  // content and keeps it; load 3 copies the kept picture even though the file changed. That gives
  // 2 decoded and 1 copied.
  for (int i = 0; i < 3; ++i) {
    WriteFile(path, contents[i]);
    LoadSkinImage(path, &loads[i]);
  }
  EXPECT_EQ(loads[0].Height(), heights[0]);
  EXPECT_EQ(loads[1].Height(), heights[1]) << "the second load reads the file again";
  EXPECT_EQ(loads[2].Height(), heights[1]) << "the third is a copy of the second";
  ASSERT_FALSE(loads[2].Empty());
  EXPECT_NE(loads[2].Handle(), loads[1].Handle());
  EXPECT_EQ(loads[2].PixelFormat(), pf32bit);
  EXPECT_EQ(loads[2].AlphaFormat(), afPremultiplied);
  EXPECT_EQ(memcmp(PixelOf(&loads[2], 100, 100), PixelOf(&loads[1], 100, 100), 4), 0);
  const SkinLoadStatistics after = SkinLoadTotals();
  EXPECT_EQ(after.decoded - before.decoded, 2u);
  EXPECT_EQ(after.copied - before.copied, 1u);

  // A second load that fails (the file unreadable for a moment) keeps nothing: the next load
  // reads the file again, and its picture is the one kept.
  const std::wstring flaky = folder + L"reused-large-flaky.png";
  const std::string steps[] = {contents[0], "no picture now", contents[1], "no picture either"};
  const int expected_heights[] = {heights[0], 0, heights[1], heights[1]};
  // Trace: load 1 decodes contents[0] and keeps nothing, and load 2 fails and keeps nothing. Load
  // 3 decodes contents[1] and keeps it, and load 4 is a copy of that, so the unreadable file still
  // gives heights[1].
  for (int i = 0; i < 4; ++i) {
    WriteFile(flaky, steps[i]);
    TBitmap loaded;
    LoadSkinImage(flaky, &loaded);
    EXPECT_EQ(loaded.Height(), expected_heights[i]) << "load " << i + 1;
  }
}

TEST(LoadSkinImage, TheProcessConverterUsesKromaloBesideTheProgramWithDefaultAttributes) {
  // The process converter is a single instance. Without an attribute key, every attribute is 100
  // except hue, which is 180. KromaloPath puts ".\" between the program's folder and Kromalo.dll.
  CImageConverter& converter = CImageConverter::Instance();
  EXPECT_NE(converter.Module(), nullptr);
  EXPECT_TRUE(converter.HasLoadFromFile());
  EXPECT_TRUE(converter.HasChangeImageAttr());
  EXPECT_TRUE(converter.HasDestroy());
  EXPECT_EQ(&converter, &CImageConverter::Instance());
  // A fresh prefix has no attribute key.
  const ImageAttr& attr = converter.Attr();
  EXPECT_EQ(attr.contrast, 100);
  EXPECT_EQ(attr.brightness, 100);
  EXPECT_EQ(attr.saturation, 100);
  EXPECT_EQ(attr.hue, 180);
  EXPECT_EQ(attr.gamma, 100);
  EXPECT_EQ(KromaloPath(L"C:\\Program Files\\Memvault\\Memvault.exe"), L"C:\\Program Files\\Memvault\\.\\Kromalo.dll");
}

// Answers only the Brightness value. Every other read fails, so those attributes keep their
// defaults, as the hue of 180 below shows.
class FakeRegistry : public ImageAttrRegistry {
 public:
  explicit FakeRegistry(uint32_t brightness) : brightness_(brightness) {}
  bool ReadDword(const wchar_t*, const wchar_t* value_name, uint32_t& value) override {
    if (std::wstring(value_name) != L"Brightness") return false;
    value = brightness_;
    return true;
  }

 private:
  uint32_t brightness_;
};

// Two converters over the same library differ only in brightness, 100 against 160. The opaque
// pixel at (300,300) must gain more than 60 over its three colour bytes.
TEST(CImageConverter, PassesItsAttributesToTheLibrary) {
  const std::wstring picture = SkinFolder(Application->ExeName()) + L"ram_bg03_a.png";
  FakeRegistry neutral(100);
  FakeRegistry brighter(160);
  CImageConverter plain(KromaloPath(Application->ExeName()), neutral);
  CImageConverter bright(KromaloPath(Application->ExeName()), brighter);
  EXPECT_EQ(bright.Attr().brightness, 160);
  TBitmap a;
  TBitmap b;
  plain.Load(picture, &a);
  bright.Load(picture, &b);
  ASSERT_FALSE(a.Empty());
  ASSERT_EQ(a.Width(), b.Width());
  // An opaque pixel inside the picture gets lighter.
  const uint8_t* dark = PixelOf(&a, 300, 300);
  const uint8_t* light = PixelOf(&b, 300, 300);
  EXPECT_EQ(dark[3], 255);
  EXPECT_GT(light[0] + light[1] + light[2], dark[0] + dark[1] + dark[2] + 60);
}

// A library that cannot be loaded leaves no module and no entry point, yet the attributes are
// still read. Load then leaves the 8x8 bitmap empty.
TEST(CImageConverter, AMissingLibraryLeavesEveryEntryPointUnsetAndLoadsNothing) {
  FakeRegistry registry(100);
  CImageConverter converter(ProgramFolder() + L"fakes\\no-such-library.dll", registry);
  EXPECT_EQ(converter.Module(), nullptr);
  EXPECT_FALSE(converter.HasLoadFromFile());
  EXPECT_FALSE(converter.HasChangeImageAttr());
  EXPECT_FALSE(converter.HasDestroy());
  EXPECT_EQ(converter.Attr().hue, 180);
  TBitmap bitmap(8, 8, pf32bit);
  converter.Load(SkinFolder(Application->ExeName()) + L"S.png", &bitmap);
  EXPECT_TRUE(bitmap.Empty());
}

// The no-entry fake exports only ChangeImageAttr, so the converter holds a module but cannot load
// through it, and the bitmap ends empty.
TEST(CImageConverter, ALibraryWithoutTheLoadingEntryPointIsNeverCalledThroughIt) {
  FakeRegistry registry(100);
  CImageConverter converter(ProgramFolder() + L"fakes\\fake_kromalo_no_entry.dll", registry);
  ASSERT_NE(converter.Module(), nullptr);
  EXPECT_FALSE(converter.HasLoadFromFile());
  EXPECT_TRUE(converter.HasChangeImageAttr());
  EXPECT_FALSE(converter.HasDestroy());
  TBitmap bitmap(8, 8, pf32bit);
  converter.Load(SkinFolder(Application->ExeName()) + L"S.png", &bitmap);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(CImageConverter, AFailedLoadIgnoresTheStrayHandleAndTheLibraryIsDestroyedOnce) {
  const std::wstring path = ProgramFolder() + L"fakes\\fake_kromalo_fails.dll";
  // Held by the test too, so that its counters outlive the converter's FreeLibrary.
  HMODULE pinned = LoadLibraryW(path.c_str());
  ASSERT_NE(pinned, nullptr);
  using Counter = LONG(WINAPI*)();
  // GetProcAddress's result is cast through void (*)() before it takes the counter's signature.
  auto destroy_calls = reinterpret_cast<Counter>(reinterpret_cast<void (*)()>(GetProcAddress(pinned, "FakeKromalo_DestroyCalls")));
  auto load_calls = reinterpret_cast<Counter>(reinterpret_cast<void (*)()>(GetProcAddress(pinned, "FakeKromalo_LoadCalls")));
  ASSERT_TRUE(destroy_calls && load_calls);
  {
    FakeRegistry registry(100);
    // The fake's load fails after writing a stray value into the out handle. The bitmap, filled
    // from S.png first, must end empty with a null handle, and Kromalo_Destroy must not run while
    // the converter exists.
    CImageConverter converter(path, registry);
    EXPECT_TRUE(converter.HasLoadFromFile() && converter.HasDestroy());
    TBitmap bitmap;
    LoadSkinImage(SkinFolder(Application->ExeName()) + L"S.png", &bitmap);
    ASSERT_FALSE(bitmap.Empty());
    converter.Load(SkinFolder(Application->ExeName()) + L"S.png", &bitmap);
    EXPECT_EQ(load_calls(), 1);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Handle(), nullptr);
    EXPECT_EQ(destroy_calls(), 0);
  }
  // The converter's destruction called Kromalo_Destroy exactly once; the pinned reference keeps
  // the counter callable.
  EXPECT_EQ(destroy_calls(), 1);
  FreeLibrary(pinned);
}

// ---- the compositing primitives on TBitmap

void SetPixel(TBitmap* bitmap, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  // Bytes are stored as blue, green, red, alpha, the order the tests read back through PixelOf.
  uint8_t* p = static_cast<uint8_t*>(bitmap->ScanLine(y)) + x * 4;
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = a;
}

// Returns the assertion's message, or an empty string when the call asserts nothing, so a missing
// assertion fails the find checks.
std::string AssertionOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EAssertionFailed& failed) {
    return failed.what();
  }
  return "";
}

// Each colour is scaled by alpha/255. For example, 200*128/255 is about 100.4, giving 100; in the
// same way 100 gives 50 and 50 gives 25. A 24-bit bitmap has no alpha and is left as it was.
TEST(Compositing, PremultiplyAlphaOnTBitmaps) {
  TBitmap bitmap(2, 2, pf32bit);
  SetPixel(&bitmap, 1, 1, 200, 100, 50, 128);
  PremultiplyAlpha(&bitmap);
  const uint8_t* p = PixelOf(&bitmap, 1, 1);
  EXPECT_EQ(p[0], 100);
  EXPECT_EQ(p[1], 50);
  EXPECT_EQ(p[2], 25);
  EXPECT_EQ(p[3], 128);
  TBitmap rgb(2, 2, pf24bit);
  uint8_t* q = static_cast<uint8_t*>(rgb.ScanLine(0));
  q[0] = 200, q[1] = 100, q[2] = 50;
  PremultiplyAlpha(&rgb);
  EXPECT_EQ(q[0], 200);
  EXPECT_EQ(q[1], 100);
  EXPECT_EQ(q[2], 50);
}

// Skins load top-down while a new TBitmap is bottom-up. The 100x60 area copied from (10,10) must
// land row for row, checked at two corners and one inner point.
TEST(Compositing, CopyRectFromReadsTopDownSkinsIntoBottomUpBitmaps) {
  TBitmap skin;
  LoadSkinImage(SkinFolder(Application->ExeName()) + L"ram_bg03_a.png", &skin);
  ASSERT_TRUE(skin.TopDown());
  TBitmap target(100, 60, pf32bit);
  ASSERT_FALSE(target.TopDown());
  CopyRectFrom(&target, TRect(0, 0, 100, 60), &skin, TPoint(10, 10));
  for (const TPoint at : {TPoint(0, 0), TPoint(99, 59), TPoint(40, 17)}) {
    EXPECT_EQ(0, memcmp(PixelOf(&target, at.X, at.Y), PixelOf(&skin, at.X + 10, at.Y + 10), 4)) << at.X << "," << at.Y;
  }
  // Onto a canvas through GDI: the same pixels.
  TBitmap through_canvas(100, 60, pf32bit);
  // The copy goes through the canvas and GDI, so only the three colour bytes are compared.
  CopyRectFrom(through_canvas.Canvas(), TRect(0, 0, 100, 60), &skin, TPoint(10, 10));
  GdiFlush();
  EXPECT_EQ(0, memcmp(PixelOf(&through_canvas, 40, 17), PixelOf(&skin, 50, 27), 3));
}

TEST(Compositing, ClipLayerRectAndBlends) {
  TBitmap destination(200, 100, pf32bit);
  TBitmap source(50, 20, pf32bit);
  TPoint origin(0, 0);
  // The 100x50 rectangle at (10,10) is cut to the 50x20 source, giving right 10+50=60 and bottom
  // 10+20=30; the origin stays (0,0).
  EXPECT_EQ(ClipLayerRect(&destination, TRect(10, 10, 110, 60), &source, origin), TRect(10, 10, 60, 30));
  EXPECT_EQ(origin, TPoint(0, 0));

  // SoftBlendLayer: opacity 128 of an opaque 255 over 0 is 128; the destination turns 24-bit.
  TBitmap layer(1, 1, pf32bit);
  SetPixel(&layer, 0, 0, 255, 255, 255, 255);
  TBitmap soft(4, 4, pf32bit);
  // Opacity 128 of opaque white over black gives 255*128/255 = 128 in the red byte at (1,1). The
  // pixel at (0,0), outside the rectangle, stays 0.
  SoftBlendLayer(&soft, TRect(1, 1, 2, 2), &layer, TPoint(0, 0), 128);
  EXPECT_EQ(soft.PixelFormat(), pf24bit);
  EXPECT_EQ(PixelOf(&soft, 1, 1)[2], 128);
  EXPECT_EQ(PixelOf(&soft, 0, 0)[2], 0);

  // BlendLayer and the 32-bit BlendLayerOnCanvas agree.
  SetPixel(&layer, 0, 0, 40, 80, 120, 160);
  TBitmap direct(3, 3, pf32bit);
  TBitmap via_canvas(3, 3, pf32bit);
  for (TBitmap* b : {&direct, &via_canvas}) SetPixel(b, 1, 1, 200, 100, 50, 255);
  // Both paths blend a partly transparent layer pixel (alpha 160) over an opaque one. They must
  // agree on the colour bytes, and red must move away from the 50 underneath, which shows a blend
  // took place.
  BlendLayer(&direct, TRect(1, 1, 2, 2), &layer, TPoint(0, 0), 255);
  BlendLayerOnCanvas(via_canvas.Canvas(), TRect(1, 1, 2, 2), &layer, TPoint(0, 0), 255, pixels::CanvasBlend::kAlpha32);
  GdiFlush();
  EXPECT_EQ(0, memcmp(PixelOf(&direct, 1, 1), PixelOf(&via_canvas, 1, 1), 3));
  EXPECT_NE(PixelOf(&direct, 1, 1)[2], 50);
}

// A 24-bit layer fails each function's assertion, and each message names the pixel-format
// condition it checks.
TEST(Compositing, ANon32BitLayerIsAProgrammingError) {
  TBitmap destination(4, 4, pf32bit);
  TBitmap rgb(2, 2, pf24bit);
  EXPECT_NE(AssertionOf([&] { BlendLayer(&destination, TRect(0, 0, 2, 2), &rgb, TPoint(), 255); })
                .find("layer->PixelFormat == pf32bit"),
            std::string::npos);
  EXPECT_NE(AssertionOf([&] { SoftBlendLayer(&destination, TRect(0, 0, 2, 2), &rgb, TPoint(), 255); })
                .find("src->PixelFormat == pf32bit"),
            std::string::npos);
  EXPECT_NE(AssertionOf([&] { BlendLayerOnCanvas(destination.Canvas(), TRect(0, 0, 2, 2), &rgb, TPoint(), 255); })
                .find("layer->PixelFormat == pf32bit"),
            std::string::npos);
}

}  // namespace
}  // namespace gs
