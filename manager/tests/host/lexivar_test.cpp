/*
 * Tests IniAccessor reads through a fake profile API and Lexivar's choice of language and lookup
 * of texts, with FakeEnvironment supplying the system language identifier, the executable folder
 * and the profile. Each test seeds the fake profile with file, section and key values at paths
 * built from kFolder, then checks what the code under test returns. Lexivar reads the "Languages"
 * section of the index file to pick a language file, then reads "Translations" from that file and
 * from the English file.
 */
#include "shell/lexivar.h"

#include <gtest/gtest.h>

#include "tests/host/fake_profile_api.h"
#include "shell/ini_accessor.h"

namespace {

constexpr const char* kFolder = "C:\\Program Files\\Memvault\\";
// The tests seed values at these exact paths, so they must match the paths Lexivar builds from
// ExecutableFolder, or every lookup falls back.
const std::string kIndex = std::string(kFolder) + "LangFiles\\Lexivar.ini";
const std::string kEnglish = std::string(kFolder) + "LangFiles\\English\\English.ini";
const std::string kGerman = std::string(kFolder) + "LangFiles\\German\\German.ini";

class FakeEnvironment : public gs::LanguageEnvironment {
 public:
  uint16_t SystemDefaultLangId() override { return lang_id; }
  std::string ExecutableFolder() override { return kFolder; }
  gs::ProfileApi& Profile() override { return profile; }
  // With 0x0407 the full key is "0407" and the primary key is "07".
  uint16_t lang_id = 0x0407;
  FakeProfileApi profile;
};

TEST(IniAccessor, GrowsUntilValuesOfAnyLengthFitWhole) {
  // The lengths straddle 127/128 and 255/256 so growth is checked on both sides. Length 0 expects
  // an empty string back, not the fallback.
  for (size_t length : {0u, 126u, 127u, 128u, 200u, 255u, 256u, 5000u}) {
    FakeProfileApi profile;
    const std::string value(length, 'v');
    profile.Set("a.ini", "S", "K", value);
    gs::IniAccessor accessor(profile);
    accessor.Open("a.ini");
    EXPECT_EQ(accessor.ReadString("S", "K", "dflt"), value) << "length " << length;
  }
}

TEST(IniAccessor, MissingFileSectionOrKeyGivesTheFallback) {
  FakeProfileApi profile;
  profile.Set("a.ini", "S", "K", "value");
  gs::IniAccessor accessor(profile);
  accessor.Open("a.ini");
  EXPECT_EQ(accessor.ReadString("S", "K", "dflt"), "value");
  // Section and key lookups ignore case.
  EXPECT_EQ(accessor.ReadString("s", "k", "dflt"), "value");
  EXPECT_EQ(accessor.ReadString("S", "Other", "dflt"), "dflt");
  EXPECT_EQ(accessor.ReadString("Other", "K", "dflt"), "dflt");
  accessor.Close();
  accessor.Open("b.ini");
  EXPECT_EQ(accessor.ReadString("S", "K", "dflt"), "dflt");
}

TEST(IniAccessor, CloseFlushesTheFileOnceAndAllowsReopening) {
  FakeProfileApi profile;
  {
    gs::IniAccessor accessor(profile);
    EXPECT_FALSE(accessor.IsOpen());
    accessor.Open("a.ini");
    EXPECT_TRUE(accessor.IsOpen());
    accessor.Close();
    EXPECT_FALSE(accessor.IsOpen());
    // A second Close does nothing, so "a.ini" is flushed only once.
    accessor.Close();
    accessor.Open("b.ini");
  }
  // "b.ini" is flushed when the accessor is destroyed while still open.
  EXPECT_EQ(profile.flushed_, (std::vector<std::string>{"a.ini", "b.ini"}));
}

struct LanguageCase {
  const char* name;
  uint16_t lang_id;
  std::vector<std::pair<std::string, std::string>> index;
  const char* expected;
};

class LanguageChoice : public ::testing::TestWithParam<LanguageCase> {};

// For 0x0C0A the full key is "0C0A", and the primary key is the low ten bits, 0x00A, written as
// "0A".
TEST_P(LanguageChoice, PicksFullThenPrimaryIdentifierThenEnglish) {
  FakeEnvironment env;
  env.lang_id = GetParam().lang_id;
  for (const auto& [key, name] : GetParam().index) env.profile.Set(kIndex, "Languages", key, name);
  gs::Lexivar lexivar(env);
  EXPECT_EQ(lexivar.GetLanguageName(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lexivar, LanguageChoice,
    ::testing::Values(
        LanguageCase{"Full", 0x0407, {{"0407", "German"}, {"07", "Other"}}, "German"},
        LanguageCase{"PrimaryOnly", 0x0407, {{"07", "German"}}, "German"},
        LanguageCase{"Neither", 0x0407, {{"0409", "English"}, {"09", "English"}}, "English"},
        LanguageCase{"NoIndex", 0x0407, {}, "English"},
        LanguageCase{"UpperCaseHex", 0x0C0A, {{"0C0A", "Spanish"}}, "Spanish"},
        LanguageCase{"LowerCaseKeysInFile", 0x0C0A, {{"0c0a", "Spanish"}}, "Spanish"},
        // 0x7C04: the low ten bits are 0x004, written with two digits.
        LanguageCase{"PrimaryIsLowTenBits", 0x7C04, {{"04", "Chinese"}}, "Chinese"},
        LanguageCase{"IndexNamingError737IsIgnored", 0x0407, {{"0407", "Error 737"}, {"07", "German"}}, "German"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lexivar, TextComesFromTheLanguageThenEnglishThenError737) {
  FakeEnvironment env;
  env.profile.Set(kIndex, "Languages", "0407", "German");
  env.profile.Set(kGerman, "Translations", "Add", "Hinzufuegen");
  env.profile.Set(kEnglish, "Translations", "Add", "Add");
  env.profile.Set(kEnglish, "Translations", "Browse", "Browse");
  gs::Lexivar lexivar(env);
  EXPECT_EQ(lexivar.GetText("Add"), "Hinzufuegen");
  // Text keys ignore case as well.
  EXPECT_EQ(lexivar.GetText("ADD"), "Hinzufuegen");
  EXPECT_EQ(lexivar.GetText("Browse"), "Browse");
  // A key found in neither the chosen language nor English yields the literal "Error 737".
  EXPECT_EQ(lexivar.GetText("Missing"), "Error 737");
}

TEST(Lexivar, TextsAreReturnedVerbatimAndNeverCached) {
  FakeEnvironment env;
  env.profile.Set(kEnglish, "Translations", "JUNCTION_OK", "Moved.\\n Backup: %??%");
  gs::Lexivar lexivar(env);
  EXPECT_EQ(lexivar.GetText("JUNCTION_OK"), "Moved.\\n Backup: %??%");
  env.profile.Set(kEnglish, "Translations", "JUNCTION_OK", "changed");
  // Changing the value after construction shows each GetText reads the profile anew.
  EXPECT_EQ(lexivar.GetText("JUNCTION_OK"), "changed");
}

TEST(Lexivar, FolderOfPathKeepsTheLastBackslash) {
  EXPECT_EQ(gs::FolderOfPath("C:\\a\\b\\Memvault.exe"), "C:\\a\\b\\");
  EXPECT_EQ(gs::FolderOfPath("C:\\Memvault.exe"), "C:\\");
  // A path with no backslash gives an empty folder.
  EXPECT_EQ(gs::FolderOfPath("Memvault.exe"), "");
}

}  // namespace
