// Where the library's records land on 64-bit Windows, as the system's own reg.exe shows with
// /reg:32 and /reg:64: the shipped i686 library (a WoW64 process) writes the 32-bit view of
// HKEY_LOCAL_MACHINE\SOFTWARE (WOW6432Node), for its own writes and for the registry editor
// it starts; the x86_64 twin writes the 64-bit view.
#include <gtest/gtest.h>

#include <string>

#include "hovane_library.h"

namespace {

// Runs reg.exe with `arguments` and answers its exit code (-1 when it did not run or end).
int RunReg(const std::string& arguments) {
  std::string line = "reg.exe " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

bool IsWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The view of this process: 32 for the i686 library under WoW64, 64 for its x86_64 twin.
const char* OwnView() { return IsWow64() ? "32" : "64"; }
const char* OtherView() { return IsWow64() ? "64" : "32"; }

// reg.exe answers 0 when the value is there and 1 when it is not.
void ExpectOnlyInOwnView(const std::string& keyPath, const char* value) {
  const std::string query = "query \"HKLM\\" + keyPath + "\" /v " + value;
  EXPECT_EQ(RunReg(query + " /reg:" + OwnView()), 0) << keyPath << " is not in the " << OwnView() << "-bit view";
  EXPECT_EQ(RunReg(query + " /reg:" + OtherView()), 1) << keyPath << " is in the " << OtherView() << "-bit view";
}

class RegistryViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HOVANE_LOADED();
#ifndef _WIN64
    ASSERT_TRUE(IsWow64()) << "an i686 process that is not under WoW64: no registry views to tell apart";
#endif
  }
  void TearDown() override {
    for (const std::string& key : keys_) DeleteKeyTree(key);
    for (const std::string& file : files_) DeleteFileA(file.c_str());
    if (!folder_.empty()) RemoveDirectoryA(folder_.c_str());
  }
  std::string folder_;
  std::vector<std::string> keys_;
  std::vector<std::string> files_;
};

TEST_F(RegistryViewTest, ARecordLandsInTheViewOfItsProcess) {
  const std::string name = UniqueName("ViewRecord");
  keys_.push_back(RecordKeyPath(name));
  ASSERT_EQ(Hovane().RegisterUtlDynamicInfo(name.c_str(), "Tunedeck", "A utility", "C:\\T\\t.exe", "C:\\T\\u.exe",
                                            "C:\\T"),
            1);
  ExpectOnlyInOwnView(RecordKeyPath(name), "Path");
  EXPECT_EQ(Hovane().DeleteUtlInfo(name.c_str()), 1);
  EXPECT_EQ(RunReg("query \"HKLM\\" + RecordKeyPath(name) + "\" /reg:" + OwnView()), 1)
      << "the record outlived its deletion";
}

// The registry editor that a 32-bit process starts is the 32-bit one (the system folder of
// a WoW64 process is SysWOW64): a file naming HKEY_LOCAL_MACHINE\SOFTWARE imports into the
// 32-bit view too.
TEST_F(RegistryViewTest, AnImportedFileLandsInTheViewOfItsProcess) {
  const std::string keyPath = RecordKeyPath(UniqueName("ViewImport"));
  keys_.push_back(keyPath);
  // A name that is its own short form keeps its lower-case extension.
  char temp[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
  folder_ = std::string(temp) + UniqueName("view");
  ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;
  const std::string path = folder_ + "\\view.reg";
  files_.push_back(path);
  const std::string content = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + keyPath + "]\r\n\"Marker\"=\"imported\"\r\n";
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  const bool wrote = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) != FALSE;
  CloseHandle(file);
  ASSERT_TRUE(wrote);

  ASSERT_EQ(Hovane().RegisterUtlFixedInfo(path.c_str()), 1);
  bool imported = false;
  for (int attempt = 0; attempt < 300 && !imported; ++attempt) {
    imported = ReadValue(keyPath, "Marker").found;
    if (!imported) Sleep(100);
  }
  ASSERT_TRUE(imported) << keyPath << " did not appear";
  ExpectOnlyInOwnView(keyPath, "Marker");
}

}  // namespace
