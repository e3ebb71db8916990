// Kromalo.dll under Wine: every skin file decodes to a top-down premultiplied DIB of its
// size with the pixel the generator sampled; the other PNG kinds; failures; attributes.
//
// Environment: KROMALO_BUILD_ROOT is the build tree (Windows form); Kromalo.dll and
// resource\ lie in its bin folder, the flat skin in flat-skin\, and KROMALO_MANIFEST names
// the generator's list of files with their sizes and sampled pixels.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kromalo.h"
#include "png_fixtures.h"
#include "png_maker.h"

namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Environment(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

struct ManifestEntry {
  std::string path;  // relative to the build root
  int width = 0, height = 0, x = 0, y = 0;
  int bgra[4] = {};
};

std::vector<ManifestEntry> ReadManifest() {
  std::vector<ManifestEntry> entries;
  std::ifstream in(Environment("KROMALO_MANIFEST"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ManifestEntry entry;
    fields >> entry.path >> entry.width >> entry.height >> entry.x >> entry.y >> entry.bgra[0] >> entry.bgra[1] >>
        entry.bgra[2] >> entry.bgra[3];
    if (fields) entries.push_back(entry);
  }
  return entries;
}

// Every file the windows name, relative to resource\.
std::vector<std::string> SkinFileNames() {
  std::vector<std::string> names;
  for (const char* base : {"button\\button", "X\\x", "Q\\help", "delete\\delete", "format_icon\\format_2"}) {
    for (const char* state : {"_n", "_d", "_o", "_x"}) names.push_back(std::string(base) + state + ".png");
  }
  for (const char* state : {"_n", "_o", "_un", "_c_n", "_c_o", "_c_un"}) names.push_back(std::string("check_box\\check") + state + ".png");
  for (const char* tab : {"disk_n", "disk_o", "jun_n", "jun_o"}) names.push_back(std::string("tab\\") + tab + ".png");
  for (const char* combo : {"combo_bg01", "combo_bg01_un", "combo_bg_down", "combo_bg_middle", "combo_bg02", "combo_bg02_un",
                            "combo_02_down", "combo_02_middle", "button_n", "button_d", "button_o", "button_un"}) {
    names.push_back(std::string("combo_box\\") + combo + ".png");
  }
  for (const char* slider : {"slider_bg", "slider_bg_left", "slider_bg_middle", "slider_bg_right", "light_left",
                             "light_middle", "light_right", "button_n", "button_o"}) {
    names.push_back(std::string("slider\\") + slider + ".png");
  }
  for (const char* arrow : {"up", "down"}) {
    for (const char* state : {"n", "d", "o", "x"}) {
      names.push_back(std::string("Scroll4-verticle\\Scroll4_") + arrow + "_" + state + ".png");
    }
  }
  for (const char* piece : {"bar_n-01", "bar_n-02", "bar_n-03", "dynamic-01", "dynamic-02", "dynamic-03"}) {
    names.push_back(std::string("Scroll4-verticle\\Scroll4_") + piece + ".png");
  }
  for (const char* single : {"ram_bg03_a", "form\\form_ran", "form\\form_jun", "S", "warning_icon", "soft_loading",
                             "text_box_01", "text_box_02", "pie\\20120920\\gray_bg01", "pie\\20120928\\gray_bg01",
                             "pie\\20120928\\black_cycle01", "pie\\purple", "pie\\red", "pie\\gray",
                             "disk_icon\\dynamic", "form\\line01"}) {
    names.push_back(std::string(single) + ".png");
  }
  return names;
}

// A decoded picture: its DIB section's description and a copy of its pixels in the order
// they are stored. (GetObject answers a positive height for a top-down section under Wine,
// so the orientation is checked by content: the stored first row must be the top row.)
struct Decoded {
  bool loaded = false;
  int width = 0, height = 0, bits_per_pixel = 0;
  std::vector<uint8_t> pixels;  // first stored row first, width × 4 bytes a row
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

class KromaloTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = Environment("KROMALO_BUILD_ROOT");
    const std::wstring dll = Widen(root_ + "\\bin\\Kromalo.dll");
    module_ = LoadLibraryW(dll.c_str());
    ASSERT_NE(module_, nullptr) << "cannot load " << root_ << "\\bin\\Kromalo.dll";
    load_ = reinterpret_cast<ChangeImageAttrLoadFromFileFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "ChangeImageAttr_LoadFromFile")));
    change_ = reinterpret_cast<ChangeImageAttrFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "ChangeImageAttr")));
    destroy_ = reinterpret_cast<KromaloDestroyFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "Kromalo_Destroy")));
    // The test twin of the library, whose extra exports load through WIC alone and through
    // our decoder alone.
    seam_module_ = LoadLibraryW(Widen(root_ + "\\kromalo\\Kromalo_seam.dll").c_str());
    if (seam_module_ != nullptr) {
      wic_load_ = reinterpret_cast<ChangeImageAttrLoadFromFileFunction>(
          reinterpret_cast<void*>(GetProcAddress(seam_module_, "Kromalo_LoadThroughWic")));
      own_load_ = reinterpret_cast<ChangeImageAttrLoadFromFileFunction>(
          reinterpret_cast<void*>(GetProcAddress(seam_module_, "Kromalo_LoadThroughOwn")));
      seam_destroy_ = reinterpret_cast<KromaloDestroyFunction>(
          reinterpret_cast<void*>(GetProcAddress(seam_module_, "Kromalo_Destroy")));
    }
  }
  static void TearDownTestSuite() {
    if (destroy_ != nullptr) destroy_();
    if (module_ != nullptr) FreeLibrary(module_);
    if (seam_destroy_ != nullptr) seam_destroy_();
    if (seam_module_ != nullptr) FreeLibrary(seam_module_);
  }

  void SetUp() override {
    ASSERT_NE(load_, nullptr);
    ASSERT_NE(change_, nullptr);
    ASSERT_NE(destroy_, nullptr);
  }

  static Decoded Describe(HBITMAP bitmap) {
    Decoded decoded;
    DIBSECTION section = {};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(section), &section) != sizeof(section)) return decoded;
    decoded.loaded = true;
    decoded.width = section.dsBm.bmWidth;
    decoded.height = section.dsBm.bmHeight;
    decoded.bits_per_pixel = section.dsBm.bmBitsPixel;
    if (decoded.bits_per_pixel != 32 || section.dsBm.bmBits == nullptr) return decoded;
    const uint8_t* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    for (int y = 0; y < decoded.height; ++y) {
      const uint8_t* row = bits + static_cast<size_t>(y) * section.dsBm.bmWidthBytes;
      decoded.pixels.insert(decoded.pixels.end(), row, row + decoded.width * 4);
    }
    return decoded;
  }

  static Decoded Load(const std::wstring& path, const KromaloImageAttr* attributes) {
    return LoadThrough(load_, path, attributes);
  }

  static Decoded LoadThrough(ChangeImageAttrLoadFromFileFunction load, const std::wstring& path,
                             const KromaloImageAttr* attributes) {
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    const BOOL ok = load(path.c_str(), &bitmap, attributes);
    EXPECT_EQ(ok != FALSE, bitmap != nullptr);
    Decoded decoded = Describe(bitmap);
    if (bitmap != nullptr) {
      EXPECT_TRUE(DeleteObject(bitmap));
    }
    return decoded;
  }

  static std::wstring WriteFixture(const char* name, const unsigned char* bytes, size_t size) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + Widen(name);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr));
    CloseHandle(file);
    return path;
  }

  static constexpr KromaloImageAttr kNeutral = {100, 100, 100, 180, 100};
  static inline std::string root_;
  static inline HMODULE module_ = nullptr;
  static inline ChangeImageAttrLoadFromFileFunction load_ = nullptr;
  static inline ChangeImageAttrFunction change_ = nullptr;
  static inline KromaloDestroyFunction destroy_ = nullptr;
  static inline HMODULE seam_module_ = nullptr;
  static inline ChangeImageAttrLoadFromFileFunction wic_load_ = nullptr;
  static inline ChangeImageAttrLoadFromFileFunction own_load_ = nullptr;
  static inline KromaloDestroyFunction seam_destroy_ = nullptr;
};

TEST_F(KromaloTest, EveryNamedSkinFileIsListedInBothSkins) {
  std::set<std::string> listed;
  for (const ManifestEntry& entry : ReadManifest()) listed.insert(entry.path);
  const std::vector<std::string> names = SkinFileNames();
  EXPECT_EQ(names.size(), 81u);
  for (const std::string& name : names) {
    EXPECT_EQ(listed.count("bin\\resource\\" + name), 1u) << name;
    EXPECT_EQ(listed.count("flat-skin\\resource\\" + name), 1u) << name;
  }
  EXPECT_EQ(listed.size(), 2 * names.size());
}

TEST_F(KromaloTest, EverySkinFileLoadsWithItsSizeAndSampledPremultipliedPixel) {
  const std::vector<ManifestEntry> entries = ReadManifest();
  ASSERT_FALSE(entries.empty());
  for (const ManifestEntry& entry : entries) {
    const Decoded decoded = Load(Widen(root_ + "\\" + entry.path), &kNeutral);
    ASSERT_TRUE(decoded.loaded) << entry.path;
    EXPECT_EQ(decoded.width, entry.width) << entry.path;
    EXPECT_EQ(decoded.height, entry.height) << entry.path;
    EXPECT_EQ(decoded.bits_per_pixel, 32) << entry.path;
    if (decoded.pixels.empty()) continue;
    const uint8_t* pixel = decoded.At(entry.x, entry.y);
    // Two decoders premultiply the stored straight colour; they may round apart by one.
    for (int channel = 0; channel < 4; ++channel) {
      EXPECT_NEAR(pixel[channel], entry.bgra[channel], channel == 3 ? 0 : 1)
          << entry.path << " at " << entry.x << "," << entry.y << " channel " << channel;
    }
    // Premultiplied: no colour above its alpha anywhere.
    for (size_t i = 0; i < decoded.pixels.size(); i += 4) {
      const uint8_t* p = &decoded.pixels[i];
      if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) {
        ADD_FAILURE() << entry.path << ": colour above alpha at byte " << i;
        break;
      }
    }
  }
}

TEST_F(KromaloTest, ShapedBackgroundsKeyOnAnOpaqueColourUsedNowhereInside) {
  for (const char* name : {"ram_bg03_a.png", "S.png"}) {
    const Decoded decoded = Load(Widen(root_ + "\\bin\\resource\\" + name), &kNeutral);
    ASSERT_TRUE(decoded.loaded) << name;
    const uint8_t* key = decoded.At(0, 0);
    EXPECT_EQ(key[3], 255) << name << ": a transparent corner would make black the key";
    int inside = 0, keyed = 0;
    for (int y = 0; y < decoded.height; ++y) {
      for (int x = 0; x < decoded.width; ++x) {
        const uint8_t* p = decoded.At(x, y);
        EXPECT_EQ(p[3], 255) << name << " at " << x << "," << y;
        if (p[3] != 255) return;
        if (memcmp(p, key, 4) != 0) continue;
        ++keyed;
        // The key fills only the cut-off corners, never the picture's interior.
        if (x > 16 && x < decoded.width - 17 && y > 16 && y < decoded.height - 17) ++inside;
      }
    }
    EXPECT_EQ(inside, 0) << name;
    EXPECT_GT(keyed, 4) << name << ": the corners should be cut off";
  }
}

TEST_F(KromaloTest, FlatSkinStatesAreDistinctSolidColours) {
  std::map<uint32_t, std::string> seen;
  for (const std::string& name : SkinFileNames()) {
    const Decoded decoded = Load(Widen(root_ + "\\flat-skin\\resource\\" + name), &kNeutral);
    ASSERT_TRUE(decoded.loaded) << name;
    const uint8_t* centre = decoded.At(decoded.width / 2, decoded.height / 2);
    uint32_t colour;
    memcpy(&colour, centre, 4);
    EXPECT_EQ(centre[3], 255) << name;
    EXPECT_TRUE(seen.emplace(colour, name).second) << name << " has the colour of " << seen[colour];
    // Solid apart from the colour-key corner of the shaped backgrounds.
    const uint8_t* corner = decoded.At(decoded.width - 1, decoded.height - 1);
    EXPECT_EQ(memcmp(corner, centre, 4), 0) << name;
  }
}

// The grey and palette files differ from row to row, so they also show that the first
// stored row is the top one.
TEST_F(KromaloTest, DecodesGreyPaletteAndRgbFilesToPremultipliedBgraTopDown) {
  struct Case {
    const char* name;
    const unsigned char* bytes;
    size_t size;
    int width, height;
    std::vector<std::vector<int>> pixels;  // BGRA, row by row
  } cases[] = {
      {"kromalo_grey.png", kGreyPng, sizeof(kGreyPng), 2, 2,
       {{0, 0, 0, 255}, {200, 200, 200, 255}, {255, 255, 255, 255}, {90, 90, 90, 255}}},
      {"kromalo_grey_alpha.png", kGreyAlphaPng, sizeof(kGreyAlphaPng), 2, 1, {{100, 100, 100, 128}, {0, 0, 0, 0}}},
      {"kromalo_palette.png", kPalettePng, sizeof(kPalettePng), 2, 2,
       {{20, 20, 110, 128}, {30, 200, 10, 255}, {255, 0, 0, 255}, {30, 200, 10, 255}}},
      {"kromalo_rgb.png", kRgbPng, sizeof(kRgbPng), 2, 1, {{40, 40, 220, 255}, {3, 2, 1, 255}}},
  };
  for (const Case& c : cases) {
    const std::wstring path = WriteFixture(c.name, c.bytes, c.size);
    const Decoded decoded = Load(path, nullptr);
    DeleteFileW(path.c_str());
    ASSERT_TRUE(decoded.loaded) << c.name;
    ASSERT_EQ(decoded.width, c.width) << c.name;
    ASSERT_EQ(decoded.height, c.height) << c.name;
    for (int i = 0; i < c.width * c.height; ++i) {
      const uint8_t* pixel = decoded.At(i % c.width, i / c.width);
      for (int channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(pixel[channel], c.pixels[i][channel], 1) << c.name << " pixel " << i << " channel " << channel;
      }
    }
  }
}

TEST_F(KromaloTest, FailuresLeaveANullHandle) {
  const unsigned char not_png[] = "this is not a picture";
  const std::wstring garbage = WriteFixture("kromalo_garbage.png", not_png, sizeof(not_png));
  const std::wstring truncated = WriteFixture("kromalo_truncated.png", kRgbPng, 40);
  for (const std::wstring& path : {std::wstring(L"C:\\no\\such\\file.png"), garbage, truncated, std::wstring()}) {
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    EXPECT_FALSE(load_(path.c_str(), &bitmap, &kNeutral));
    EXPECT_EQ(bitmap, nullptr);
  }
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
  EXPECT_FALSE(load_(nullptr, &bitmap, &kNeutral));
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_FALSE(load_(garbage.c_str(), nullptr, &kNeutral));
  DeleteFileW(garbage.c_str());
  DeleteFileW(truncated.c_str());
  EXPECT_FALSE(change_(nullptr, &kNeutral));
}

TEST_F(KromaloTest, AttributesApplyToTheDecodedPixels) {
  const std::wstring path = Widen(root_ + "\\bin\\resource\\button\\button_o.png");
  const Decoded plain = Load(path, &kNeutral);
  ASSERT_FALSE(plain.pixels.empty());
  EXPECT_EQ(Load(path, nullptr).pixels, plain.pixels);
  const KromaloImageAttr out_of_range = {19, 201, 301, -1, 401};
  EXPECT_EQ(Load(path, &out_of_range).pixels, plain.pixels);

  const KromaloImageAttr black = {100, 0, 100, 180, 100};
  const Decoded dark = Load(path, &black);
  ASSERT_EQ(dark.pixels.size(), plain.pixels.size());
  for (size_t i = 0; i < dark.pixels.size(); i += 4) {
    EXPECT_EQ(dark.pixels[i] + dark.pixels[i + 1] + dark.pixels[i + 2], 0);
    EXPECT_EQ(dark.pixels[i + 3], plain.pixels[i + 3]);
  }
}

TEST_F(KromaloTest, ChangeImageAttrWorksOnABottomUpSection) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = 2;  // bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  const uint8_t stored[8] = {0, 0, 128, 128, 0, 0, 255, 255};  // bottom: half red; top: red
  memcpy(bits, stored, sizeof(stored));
  const KromaloImageAttr turn = {100, 100, 100, 300, 100};  // +120 degrees: red becomes green
  EXPECT_TRUE(change_(bitmap, &turn));
  const uint8_t* after = static_cast<const uint8_t*>(bits);
  const uint8_t expected[8] = {0, 128, 0, 128, 0, 255, 0, 255};
  EXPECT_EQ(memcmp(after, expected, sizeof(expected)), 0);
  DeleteObject(bitmap);

  HBITMAP device_bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  EXPECT_FALSE(change_(device_bitmap, &turn));  // not a DIB section
  DeleteObject(device_bitmap);
}

// A 9 x 9 RGB picture in Adam7 order, which our decoder leaves to WIC: pixel (x, y) is red
// x × 20, green y × 20, blue 100.
png_maker::Bytes InterlacedFile() {
  png_maker::Picture interlaced;
  interlaced.width = 9;
  interlaced.height = 9;
  interlaced.colour_type = 2;
  interlaced.interlace = 1;
  const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  for (const auto& pass : passes) {
    if (pass[0] >= 9 || pass[1] >= 9) continue;  // a pass without pixels has no rows
    for (int y = pass[1]; y < 9; y += pass[3]) {
      interlaced.rows.push_back(0);
      for (int x = pass[0]; x < 9; x += pass[2]) {
        interlaced.rows.insert(interlaced.rows.end(), {uint8_t(x * 20), uint8_t(y * 20), 100});
      }
    }
  }
  return png_maker::File(interlaced);
}

// Our decoder against WIC alone: the same size and every byte the same, or the first bytes
// that differ.
void ExpectSameAsWic(const Decoded& own, const Decoded& wic, const std::string& name) {
  ASSERT_TRUE(own.loaded) << name;
  ASSERT_TRUE(wic.loaded) << name;
  ASSERT_EQ(own.width, wic.width) << name;
  ASSERT_EQ(own.height, wic.height) << name;
  ASSERT_EQ(own.pixels.size(), wic.pixels.size()) << name;
  int reported = 0;
  size_t differing = 0;
  for (size_t i = 0; i < own.pixels.size(); ++i) {
    if (own.pixels[i] == wic.pixels[i]) continue;
    ++differing;
    if (reported++ < 8) {
      const uint8_t* o = &own.pixels[i / 4 * 4];
      const uint8_t* w = &wic.pixels[i / 4 * 4];
      ADD_FAILURE() << name << ": pixel " << i / 4 << " (" << (i / 4) % own.width << "," << (i / 4) / own.width
                    << ") own " << int(o[0]) << "," << int(o[1]) << "," << int(o[2]) << "," << int(o[3]) << " WIC "
                    << int(w[0]) << "," << int(w[1]) << "," << int(w[2]) << "," << int(w[3]);
    }
  }
  EXPECT_EQ(differing, 0u) << name << ": bytes that differ from WIC's";
}

// Our decoder alone (no fallback, so a file it refused would not load) against WIC alone;
// the shipped load gives the same bytes.
TEST_F(KromaloTest, EverySkinFileDecodesThroughOurDecoderToWicsBytes) {
  ASSERT_NE(wic_load_, nullptr) << "Kromalo_seam.dll or its WIC export is missing";
  ASSERT_NE(own_load_, nullptr) << "Kromalo_seam.dll or its own-decoder export is missing";
  const std::vector<ManifestEntry> entries = ReadManifest();
  ASSERT_FALSE(entries.empty());
  for (const ManifestEntry& entry : entries) {
    const std::wstring path = Widen(root_ + "\\" + entry.path);
    const Decoded own = LoadThrough(own_load_, path, &kNeutral);
    ASSERT_TRUE(own.loaded) << entry.path << ": our decoder refused it";
    ExpectSameAsWic(own, LoadThrough(wic_load_, path, &kNeutral), entry.path);
    EXPECT_EQ(Load(path, &kNeutral).pixels, own.pixels) << entry.path << ": the shipped load differs";
  }
}

// Each colour with each alpha, and the other kinds of file the decoder reads (colour keys
// of grey and RGB, a full palette with alphas), byte for byte as WIC converts them.
TEST_F(KromaloTest, EveryColourAndAlphaDecodesThroughOurDecoderToWicsBytes) {
  ASSERT_NE(wic_load_, nullptr);
  ASSERT_NE(own_load_, nullptr);
  png_maker::Picture rgba;
  rgba.width = 256;
  rgba.height = 256;
  png_maker::Picture grey_alpha = rgba;
  grey_alpha.colour_type = 4;
  png_maker::Picture palette = rgba;
  palette.colour_type = 3;
  for (int i = 0; i < 256; ++i) {
    palette.palette.insert(palette.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    palette.transparency.push_back(static_cast<uint8_t>(255 - i));
  }
  for (int alpha = 0; alpha < 256; ++alpha) {
    rgba.rows.push_back(0);
    grey_alpha.rows.push_back(0);
    palette.rows.push_back(0);
    for (int colour = 0; colour < 256; ++colour) {
      rgba.rows.insert(rgba.rows.end(), {uint8_t(colour), uint8_t(255 - colour), uint8_t(colour ^ 0x55), uint8_t(alpha)});
      grey_alpha.rows.insert(grey_alpha.rows.end(), {uint8_t(colour), uint8_t(alpha)});
      palette.rows.push_back(static_cast<uint8_t>(colour + alpha));
    }
  }
  png_maker::Picture grey_key;
  grey_key.width = 3;
  grey_key.height = 1;
  grey_key.colour_type = 0;
  grey_key.rows = {0, 10, 200, 10};
  grey_key.transparency = {0, 10};
  png_maker::Picture rgb_key = grey_key;
  rgb_key.width = 2;
  rgb_key.colour_type = 2;
  rgb_key.rows = {0, 1, 2, 3, 1, 2, 4};
  rgb_key.transparency = {0, 1, 0, 2, 0, 3};

  const struct {
    const char* name;
    png_maker::Bytes file;
  } cases[] = {
      {"kromalo_every_alpha.png", png_maker::File(rgba)},
      {"kromalo_every_grey_alpha.png", png_maker::File(grey_alpha)},
      {"kromalo_every_palette_alpha.png", png_maker::File(palette)},
      {"kromalo_grey_key.png", png_maker::File(grey_key)},
      {"kromalo_rgb_key.png", png_maker::File(rgb_key)},
      {"kromalo_grey.png", png_maker::Bytes(kGreyPng, kGreyPng + sizeof(kGreyPng))},
      {"kromalo_grey_alpha.png", png_maker::Bytes(kGreyAlphaPng, kGreyAlphaPng + sizeof(kGreyAlphaPng))},
      {"kromalo_palette.png", png_maker::Bytes(kPalettePng, kPalettePng + sizeof(kPalettePng))},
      {"kromalo_rgb.png", png_maker::Bytes(kRgbPng, kRgbPng + sizeof(kRgbPng))},
  };
  for (const auto& c : cases) {
    const std::wstring path = WriteFixture(c.name, c.file.data(), c.file.size());
    const Decoded own = LoadThrough(own_load_, path, nullptr);
    EXPECT_TRUE(own.loaded) << c.name << ": our decoder refused it";
    ExpectSameAsWic(own, LoadThrough(wic_load_, path, nullptr), c.name);
    EXPECT_EQ(Load(path, nullptr).pixels, own.pixels) << c.name << ": the shipped load differs";
    DeleteFileW(path.c_str());
  }
}

// PNG kinds our decoder leaves to WIC still load: Adam7 interlacing and 16 bits a sample.
// Our decoder alone refuses both, so these loads went through WIC.
TEST_F(KromaloTest, InterlacedAndSixteenBitFilesStillLoadThroughWic) {
  ASSERT_NE(own_load_, nullptr);
  png_maker::Picture wide;
  wide.width = 2;
  wide.height = 1;
  wide.depth = 16;
  wide.colour_type = 6;
  wide.rows = {0, 0xff, 0xff, 0x80, 0x80, 0, 0, 0xff, 0xff, /**/ 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x80, 0x80};

  const png_maker::Bytes interlaced_file = InterlacedFile();
  const std::wstring interlaced_path = WriteFixture("kromalo_interlaced.png", interlaced_file.data(), interlaced_file.size());
  const Decoded adam7 = Load(interlaced_path, nullptr);
  EXPECT_FALSE(LoadThrough(own_load_, interlaced_path, nullptr).loaded) << "interlaced through our decoder";
  DeleteFileW(interlaced_path.c_str());
  ASSERT_TRUE(adam7.loaded);
  ASSERT_EQ(adam7.width, 9);
  ASSERT_EQ(adam7.height, 9);
  ASSERT_EQ(adam7.pixels.size(), 9u * 9 * 4);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      const uint8_t* p = adam7.At(x, y);
      EXPECT_TRUE(p[0] == 100 && p[1] == y * 20 && p[2] == x * 20 && p[3] == 255) << "interlaced at " << x << "," << y;
    }
  }

  const png_maker::Bytes wide_file = png_maker::File(wide);
  const std::wstring wide_path = WriteFixture("kromalo_16bit.png", wide_file.data(), wide_file.size());
  const Decoded sixteen = Load(wide_path, nullptr);
  EXPECT_FALSE(LoadThrough(own_load_, wide_path, nullptr).loaded) << "16-bit through our decoder";
  DeleteFileW(wide_path.c_str());
  ASSERT_TRUE(sixteen.loaded);
  ASSERT_EQ(sixteen.pixels.size(), 2u * 4);
  const int expected[8] = {0, 128, 255, 255, 128, 128, 128, 128};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(sixteen.pixels[i], expected[i], 1) << "16-bit byte " << i;
}

// A stream of empty blocks far longer than the rows: our decoder refuses it before inflating,
// and the load still succeeds through WIC with WIC's bytes.
TEST_F(KromaloTest, DataFarAboveTheRowsSizeIsLeftToWic) {
  ASSERT_NE(wic_load_, nullptr);
  ASSERT_NE(own_load_, nullptr);
  png_maker::Picture padded;
  padded.width = 2;
  padded.height = 2;
  padded.rows = {0, 10, 20, 30, 255, 40, 50, 60, 128, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  padded.empty_blocks = 1000;  // 5000 bytes, above the rows' 18 bytes plus 4 KiB
  const png_maker::Bytes file = png_maker::File(padded);
  const std::wstring path = WriteFixture("kromalo_empty_blocks.png", file.data(), file.size());
  EXPECT_FALSE(LoadThrough(own_load_, path, nullptr).loaded);
  ExpectSameAsWic(Load(path, nullptr), LoadThrough(wic_load_, path, nullptr), "kromalo_empty_blocks.png");
  DeleteFileW(path.c_str());
}

}  // namespace

// A load in a thread of its own with its own apartment (a thread start routine: stdcall on
// i686, which no lambda converts to).
struct LoadOnThread {
  std::wstring path;
  Decoded (*load)(const std::wstring&, const KromaloImageAttr*);
  const KromaloImageAttr* attributes;
  std::vector<uint8_t> pixels;
};

DWORD WINAPI LoadInOwnApartment(void* parameter) {
  auto* load = static_cast<LoadOnThread*>(parameter);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  load->pixels = load->load(load->path, load->attributes).pixels;
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

// The library keeps one imaging factory while the caller's thread stays in COM. Loads must
// give the same pixels with no COM, inside the caller's apartment (first and later loads),
// on a second thread with an apartment of its own, after Kromalo_Destroy, and after the
// caller's COM has ended. The picture is interlaced, so every load goes through WIC.
TEST_F(KromaloTest, LoadsAlikeWhateverTheCallersComAndAfterDestroy) {
  const png_maker::Bytes interlaced = InterlacedFile();
  const std::wstring path = WriteFixture("kromalo_com_states.png", interlaced.data(), interlaced.size());
  const Decoded reference = Load(path, &kNeutral);
  ASSERT_FALSE(reference.pixels.empty());

  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  EXPECT_EQ(Load(path, &kNeutral).pixels, reference.pixels) << "first load in the apartment";
  EXPECT_EQ(Load(path, &kNeutral).pixels, reference.pixels) << "later load in the apartment";

  LoadOnThread other{path, &Load, &kNeutral, {}};
  HANDLE thread = CreateThread(nullptr, 0, LoadInOwnApartment, &other, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(other.pixels, reference.pixels) << "another thread's apartment";

  destroy_();
  EXPECT_EQ(Load(path, &kNeutral).pixels, reference.pixels) << "after Kromalo_Destroy";
  CoUninitialize();
  EXPECT_EQ(Load(path, &kNeutral).pixels, reference.pixels) << "after the caller's COM ended";
  destroy_();
  EXPECT_EQ(Load(path, &kNeutral).pixels, reference.pixels) << "after a second Kromalo_Destroy";

  // The caller's COM ends and starts again while a factory is kept: the kept one still works.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  EXPECT_EQ(Load(path, &kNeutral).pixels, reference.pixels);
  CoUninitialize();
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  EXPECT_EQ(Load(path, &kNeutral).pixels, reference.pixels) << "kept across the caller's COM ending";
  destroy_();
  CoUninitialize();
  DeleteFileW(path.c_str());
}
