// The shipped language files: every text that names a disk or a path carries the marker
// that the program replaces, in every language, and the texts of failures exist.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::map<std::string, std::string> ReadTranslations(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::map<std::string, std::string> texts;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals != std::string::npos) texts[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return texts;
}

TEST(LangFiles, TextsThatNameADiskOrAPathCarryTheMarker) {
  for (const char* language : {"English", "German"}) {
    const std::string path = std::string(MEMVAULT_LANGFILES_SOURCE_DIR) + "/" + language + "/" + language + ".ini";
    const auto texts = ReadTranslations(path);
    ASSERT_FALSE(texts.empty()) << path;
    for (const char* key : {"FORMAT_DISK", "REMOVE_DISK", "REMOVE_JUNCTION", "JUNCTION_OK", "FOLDER_AT_BACKUP",
                            "RELEASE_FAIL", "RELEASE_AT_RAM", "LETTER_TAKEN"}) {
      const auto it = texts.find(key);
      ASSERT_NE(it, texts.end()) << language << " " << key;
      EXPECT_NE(it->second.find("%??%"), std::string::npos) << language << " " << key;
    }
    for (const char* key : {"SYNC_FAIL", "SynchronizationFailed"}) {
      EXPECT_NE(texts.count(key), 0u) << language << " " << key;
    }
  }
}

}  // namespace
