// RegisterUtlFixedInfo: the refusals, and a real silent import by the registry editor.
#include <gtest/gtest.h>

#include <string>

#include "hovane_library.h"

namespace {

// A folder of its own under the temporary folder, with a space in its name.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HOVANE_LOADED();
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    folder_ = std::string(temp) + UniqueName("hovane import");
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;
    imported_key_ = RecordKeyPath(UniqueName("Imported"));
  }

  void TearDown() override {
    for (const std::string& file : files_) DeleteFileA(file.c_str());
    RemoveDirectoryA(folder_.c_str());
    DeleteKeyTree(imported_key_);
  }

  // A registry file that creates imported_key_ with a marker value.
  std::string WriteRegFile(const char* fileName) {
    const std::string path = folder_ + "\\" + fileName;
    const std::string content = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + imported_key_ + "]\r\n\"Marker\"=\"imported\"\r\n";
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    CloseHandle(file);
    files_.push_back(path);
    return path;
  }

  // The import runs in the registry editor's process; give it time to finish.
  bool ImportedKeyAppears() const {
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (ReadValue(imported_key_, "Marker").found) return true;
      Sleep(100);
    }
    return false;
  }

  std::string folder_;
  std::string imported_key_;
  std::vector<std::string> files_;
};

TEST_F(ImportTest, ASilentImportCreatesTheFilesKey) {
  const std::string path = WriteRegFile("import.reg");
  ASSERT_EQ(Hovane().RegisterUtlFixedInfo(path.c_str()), 1);
  ASSERT_TRUE(ImportedKeyAppears()) << imported_key_ << " did not appear";
  const RegistryValue marker = ReadValue(imported_key_, "Marker");
  EXPECT_EQ(std::string(marker.bytes.data()), "imported");
}

TEST_F(ImportTest, RefusesWhatIsNotAReadableLowerCaseRegFile) {
  const std::string upperCase = WriteRegFile("IMPORT.REG");
  const std::string longName = WriteRegFile("Import Settings.reg");
  const std::string text = WriteRegFile("import.txt");
  const std::string missing = folder_ + "\\absent.reg";
  struct Case {
    const char* label;
    const char* path;
  };
  const Case cases[] = {
      {"null path", nullptr},
      {"no such file", missing.c_str()},
      {"upper-case extension", upperCase.c_str()},
      {"generated short name, upper case", longName.c_str()},
      {"not a registry file", text.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Hovane().RegisterUtlFixedInfo(c.path), 0);
  }
}

TEST_F(ImportTest, AFileOthersHoldExclusivelyIsRefusedUntilReleased) {
  const std::string path = WriteRegFile("locked.reg");
  const HANDLE exclusive = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Hovane().RegisterUtlFixedInfo(path.c_str()), 0);
  CloseHandle(exclusive);

  ASSERT_EQ(Hovane().RegisterUtlFixedInfo(path.c_str()), 1);
  EXPECT_TRUE(ImportedKeyAppears()) << imported_key_ << " did not appear";
}

}  // namespace
