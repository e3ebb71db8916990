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

// A program named like the registry editor in the caller's current folder (a download
// folder, say) must not be what runs: the system's editor, found by its full path, imports
// the file. Windows looks for a bare program name in the current folder first; Wine's shell
// does not, so here only the import by the editor's full path is shown, and the planted
// program's not running is Windows' to show.
TEST_F(ImportTest, AnEditorPlantedInTheCurrentFolderIsNotRun) {
  char own[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
  ASSERT_TRUE(length > 0 && length < MAX_PATH);
  std::string standin(own, length);
  standin = standin.substr(0, standin.rfind('\\') + 1) + "regedit_standin.exe";
  const std::string planted = folder_ + "\\regedit.exe";
  const std::string marker = folder_ + "\\planted-ran.txt";
  ASSERT_TRUE(CopyFileA(standin.c_str(), planted.c_str(), FALSE)) << standin;
  files_.push_back(planted);
  files_.push_back(marker);
  char previous[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(folder_.c_str()));
  const std::string path = WriteRegFile("planted.reg");
  const int answer = Hovane().RegisterUtlFixedInfo(path.c_str());
  SetCurrentDirectoryA(previous);
  ASSERT_EQ(answer, 1);
  EXPECT_TRUE(ImportedKeyAppears()) << "the system's editor did not import the file";
  EXPECT_EQ(GetFileAttributesA(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "the planted program ran";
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
