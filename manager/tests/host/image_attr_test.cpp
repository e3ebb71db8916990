#include "gui/graphics/image_attr.h"

#include <gtest/gtest.h>

#include <wchar.h>

#include <map>
#include <string>
#include <vector>

#include "gui/graphics/skin_folder.h"

namespace {

// Values of the attribute key; every read opens and closes the key on its own.
class FakeImageAttrRegistry : public gs::ImageAttrRegistry {
 public:
  // Key and value name are logged before any lookup, so reads against a missing key are still
  // recorded.
  bool ReadDword(const wchar_t* key, const wchar_t* value_name, uint32_t& value) override {
    keys.push_back(key);
    names.push_back(value_name);
    // A false key_exists fails every read, as a missing key would.
    if (!key_exists) return false;
    const auto found = values.find(value_name);
    if (found == values.end()) return false;
    value = found->second;
    return true;
  }

  bool key_exists = true;
  std::map<std::wstring, uint32_t> values;
  std::vector<std::wstring> keys, names;
};

void ExpectAttr(const gs::ImageAttr& attr, int32_t contrast, int32_t brightness, int32_t saturation, int32_t hue,
                int32_t gamma) {
  EXPECT_EQ(attr.contrast, contrast);
  EXPECT_EQ(attr.brightness, brightness);
  EXPECT_EQ(attr.saturation, saturation);
  EXPECT_EQ(attr.hue, hue);
  EXPECT_EQ(attr.gamma, gamma);
}

TEST(ImageAttr, DefaultsAndTheFieldOrderPassedToTheLibrary) {
  const gs::ImageAttr attr;
  ExpectAttr(attr, 100, 100, 100, 180, 100);
  // Reading the struct as an int32 array checks that hue is the fourth of the five fields, the
  // order in which the fields are handed on.
  const int32_t* fields = reinterpret_cast<const int32_t*>(&attr);
  EXPECT_EQ(fields[3], 180);
}

TEST(ImageAttr, ReadsTheFiveValuesInOrderFromTheMachineKey) {
  FakeImageAttrRegistry registry;
  registry.values = {{L"Contrast", 150}, {L"Brightness", 0}, {L"Saturation", 300}, {L"Hue", 360}, {L"Gamma", 20}};
  ExpectAttr(gs::ReadImageAttr(registry), 150, 0, 300, 360, 20);
  EXPECT_EQ(registry.names, (std::vector<std::wstring>{L"Contrast", L"Brightness", L"Saturation", L"Hue", L"Gamma"}));
  // Each of the five reads opens the same machine key, spelled with a trailing backslash.
  for (const std::wstring& key : registry.keys) EXPECT_EQ(key, L"SOFTWARE\\MORVANE\\TUNEDECK_II\\");
}

// The cases show the accepted ranges: contrast 20..400, brightness 0..200, saturation 0..300, hue
// 0..360, gamma 20..400. Stored DWORDs are taken as signed, so 0xFFFFFFFF is -1 and 0x80000000 is
// negative; both fall back to the default.
TEST(ImageAttr, ValuesOutsideTheirRangesTakeTheirDefaults) {
  struct Case {
    const wchar_t* name;
    uint32_t stored;
    int32_t used;
  } cases[] = {
      {L"Contrast", 19, 100},   {L"Contrast", 20, 20},     {L"Contrast", 400, 400}, {L"Contrast", 401, 100},
      {L"Brightness", 0, 0},    {L"Brightness", 200, 200}, {L"Brightness", 201, 100},
      {L"Saturation", 0, 0},    {L"Saturation", 301, 100}, {L"Hue", 0xFFFFFFFFu, 180},  // -1
      {L"Hue", 0, 0},           {L"Hue", 361, 180},        {L"Gamma", 401, 100},      {L"Gamma", 19, 100},
      {L"Gamma", 0x80000000u, 100},
  };
  for (const Case& c : cases) {
    FakeImageAttrRegistry registry;
    registry.values[c.name] = c.stored;
    const gs::ImageAttr attr = gs::ReadImageAttr(registry);
    // Only the field named by the case may change; every other field must keep its default from
    // kImageAttrFields.
    for (const gs::ImageAttrField& field : gs::kImageAttrFields) {
      const int32_t expected = std::wstring(field.value_name) == c.name ? c.used : field.default_value;
      // The wide name is narrowed one character per byte for the failure message.
      EXPECT_EQ(attr.*field.member, expected) << std::string(c.name, c.name + wcslen(c.name)) << " " << c.stored;
    }
  }
}

TEST(ImageAttr, MissingValuesOrKeyGiveDefaultsForThoseFieldsOnly) {
  FakeImageAttrRegistry registry;
  registry.values = {{L"Contrast", 50}, {L"Brightness", 60}, {L"Saturation", 70}, {L"Gamma", 80}};
  ExpectAttr(gs::ReadImageAttr(registry), 50, 60, 70, 180, 80);
  // All five names are still read even though Hue is missing.
  EXPECT_EQ(registry.names.size(), 5u);

  registry.key_exists = false;
  ExpectAttr(gs::ReadImageAttr(registry), 100, 100, 100, 180, 100);
}

TEST(SkinFolder, IsTheExecutablesFolderFollowedByResource) {
  struct Case {
    const wchar_t* executable;
    const wchar_t* folder;
  } cases[] = {
      {L"C:\\Program Files\\Memvault\\Memvault.exe", L"C:\\Program Files\\Memvault\\resource\\"},
      {L"C:\\Memvault.exe", L"C:\\resource\\"},
      {L"\\\\server\\share\\m.exe", L"\\\\server\\share\\resource\\"},
      {L"Memvault.exe", L"resource\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(gs::SkinFolder(c.executable), c.folder);
}

TEST(SkinFolder, BothSpellingsNameOneFolder) {
  const std::wstring folder = L"C:\\Program Files\\Memvault\\";
  const std::wstring canonical = gs::SkinFolder(folder + L"Memvault.exe") + L"button\\button_n.png";
  // The folder already ends in a backslash, so this spelling carries a doubled one before
  // resource.
  const std::wstring other = folder + L"\\resource\\" + L"button\\button_n.png";
  EXPECT_NE(canonical, other);
  EXPECT_EQ(gs::CollapseSeparators(other), canonical);
  EXPECT_EQ(gs::CollapseSeparators(canonical), canonical);
  // The two leading backslashes of a UNC path survive; doubled or tripled ones further on become
  // one.
  EXPECT_EQ(gs::CollapseSeparators(L"\\\\server\\\\share\\\\\\resource\\"), L"\\\\server\\share\\resource\\");
  EXPECT_EQ(gs::CollapseSeparators(L"\\\\?\\C:\\x\\\\y"), L"\\\\?\\C:\\x\\y");
}

}  // namespace
