// The language lookup on the system's own private-profile functions, with language files
// written by the test, and the shipped files beside the program.
#include <gtest/gtest.h>

#include "shell/ini_accessor.h"
#include "shell/lang_text.h"
#include "shell/lexivar.h"
#include "shell/text_keys.h"
#include "tests/wine/temp_folder.h"

namespace {

// FolderEnvironment fixes the language id and the program folder to whatever the test passes,
// while every profile read goes through gs::SystemProfileApi, the system's own private-profile
// functions.
class FolderEnvironment : public gs::LanguageEnvironment {
 public:
  FolderEnvironment(std::string folder, uint16_t id) : folder_(std::move(folder)), id_(id) {}
  uint16_t SystemDefaultLangId() override { return id_; }
  std::string ExecutableFolder() override { return folder_; }
  gs::ProfileApi& Profile() override { return gs::SystemProfileApi(); }

 private:
  std::string folder_;
  uint16_t id_;
};

class LanguageFiles : public ::testing::Test {
 protected:
  // SetUp builds the LangFiles tree. Lexivar.ini maps language ids to names: the full id 0407 for
  // German, but only the primary ids 0c and 09 for French and English. Each language then gets its
  // own translation file.
  void SetUp() override {
    const std::wstring lang = temp_.path() + L"\\LangFiles";
    CreateDirectoryW(lang.c_str(), nullptr);
    CreateDirectoryW((lang + L"\\English").c_str(), nullptr);
    CreateDirectoryW((lang + L"\\German").c_str(), nullptr);
    CreateDirectoryW((lang + L"\\French").c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(lang + L"\\Lexivar.ini", "[Languages]\r\n0407=German\r\n0c=French\r\n09=English\r\n"));
    ASSERT_TRUE(WriteBytes(lang + L"\\English\\English.ini",
                           "[Translations]\r\nAdd=Add\r\nBrowse=Browse\r\nLong=" + kLong + "\r\n"));
    // Section and key are lowercase here, which lets the test check that lookups match in any
    // case. The value holds one non-ASCII byte, and the test compares it byte for byte.
    ASSERT_TRUE(WriteBytes(lang + L"\\German\\German.ini", "[translations]\r\nadd=Hinzuf\xfcgen\r\n"));
    // This file uses bare LF line ends instead of CRLF, so reading is also checked without
    // carriage returns.
    ASSERT_TRUE(WriteBytes(lang + L"\\French\\French.ini", "[Translations]\nAdd=Ajouter\n"));
  }

  // Each call builds a new environment and a new Lexivar. The folder is passed with a trailing
  // backslash.
  std::string Text(uint16_t id, const char* key) {
    FolderEnvironment env(temp_.narrow() + "\\", id);
    return gs::Lexivar(env).GetText(key);
  }
  std::string Language(uint16_t id) {
    FolderEnvironment env(temp_.narrow() + "\\", id);
    return gs::Lexivar(env).GetLanguageName();
  }

  // kLong is 200 characters: 100 'a' followed by 100 'b'. It checks that a long value comes back
  // without being cut short.
  const std::string kLong = std::string(100, 'a') + std::string(100, 'b');
  TempFolder temp_;
};

// The primary id is the low ten bits of a language id. 0x0407 matches 0407 exactly. 0x0807 has
// primary 0x07, which is not listed, so it falls back to English. 0x040C and 0x080C both reduce to
// 0x0C, so both give French. 0x0411 has primary 0x11, which is not listed, so it gives English.
TEST_F(LanguageFiles, FullThenPrimaryIdentifierThenEnglish) {
  EXPECT_EQ(Language(0x0407), "German");
  EXPECT_EQ(Language(0x0807), "English") << "only 0407 names German";
  EXPECT_EQ(Language(0x040C), "French");
  EXPECT_EQ(Language(0x080C), "French");
  EXPECT_EQ(Language(0x0411), "English");
}

// Browse is missing from the German file and comes from English. 0x0411 reads English directly. A
// key found in neither file returns the fixed text "Error 737".
TEST_F(LanguageFiles, TextsFallBackToEnglishAndThenToError737) {
  EXPECT_EQ(Text(0x0407, "Add"), "Hinzuf\xfcgen");
  EXPECT_EQ(Text(0x0407, "ADD"), "Hinzuf\xfcgen") << "keys and sections match in any case";
  EXPECT_EQ(Text(0x040C, "Add"), "Ajouter");
  EXPECT_EQ(Text(0x0407, "Browse"), "Browse");
  EXPECT_EQ(Text(0x0411, "Add"), "Add");
  EXPECT_EQ(Text(0x0407, "Nowhere"), "Error 737");
}

TEST_F(LanguageFiles, ALongValueComesBackWhole) {
  EXPECT_EQ(Text(0x0407, "Long"), kLong);
  gs::IniAccessor accessor(gs::SystemProfileApi());
  accessor.Open(temp_.narrow() + "\\LangFiles\\English\\English.ini");
  // A null key asks for the names of every key in the section. The three names take 3+1, 6+1 and
  // 4+1 bytes, 16 in all.
  const std::string names = accessor.ReadString("Translations", nullptr, "");
  accessor.Close();
  EXPECT_EQ(names, std::string("Add\0Browse\0Long\0", 16)) << "a key list ends each name with a zero";
}

// This test reads the files shipped beside the test program. "Error 737" is the default, so a key
// missing from a language shows up as that text.
TEST(ShippedLanguageFiles, EveryLanguageHasATextForEveryKey) {
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring wideFolder = exe;
  // The path keeps everything up to and including the last backslash, so base already ends with a
  // separator.
  wideFolder.resize(wideFolder.rfind(L'\\') + 1);
  const std::string base(wideFolder.begin(), wideFolder.end());
  for (const char* language : {"English", "German"}) {
    gs::IniAccessor accessor(gs::SystemProfileApi());
    accessor.Open(base + "LangFiles\\" + language + "\\" + language + ".ini");
    for (const char* key : gs::kTextKeys) {
      const std::string text = accessor.ReadString("Translations", key, "Error 737");
      EXPECT_NE(text, "Error 737") << language << " lacks " << key;
      EXPECT_FALSE(text.empty()) << language << " " << key;
    }
    accessor.Close();
  }
}

// This test uses the process-wide Lexivar instance, so the language comes from the real system.
// The expected text for Add depends on whether that language resolves to German.
TEST(ShippedLanguageFiles, LangTextReadsTheSystemLanguageBesideTheProgram) {
  const std::string language = gs::Lexivar::Instance().GetLanguageName();
  const std::wstring add = LangText("Add");
  const std::wstring expected = language == "German" ? L"Hinzuf\u00fcgen" : L"Add";
  EXPECT_EQ(add, expected) << "language " << language;
  EXPECT_EQ(LangText("NoSuchKey"), L"Error 737");
}

}  // namespace
