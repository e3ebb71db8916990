// RegisterUtlDynamicInfo and DeleteUtlInfo through the loaded DLL, checked in the registry.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "hovane_library.h"

namespace {

// Default values of the five strings Register passes after the name. Tests copy it and change
// single fields.
struct Record {
  std::string displayName = "Tunedeck II";
  std::string description = "Tunes the deck";
  std::string path = "C:\\Program Files\\Morvane\\Tunedeck\\Tunedeck.exe";
  std::string uninstallPath = "C:\\Program Files\\Morvane\\Tunedeck\\uninst.exe /quiet";
  std::string installedDir = "C:\\Program Files\\Morvane\\Tunedeck";
};

// Passes the fields in the DLL's argument order and returns its answer, which the tests expect to
// be 1 on success.
int Register(const char* name, const Record& record) {
  return Hovane().RegisterUtlDynamicInfo(name, record.displayName.c_str(), record.description.c_str(),
                                         record.path.c_str(), record.uninstallPath.c_str(),
                                         record.installedDir.c_str());
}

// A REG_SZ value written with its terminating zero, read back in full.
void ExpectStringValue(const std::string& keyPath, const char* valueName, const std::string& text) {
  const RegistryValue value = ReadValue(keyPath, valueName);
  ASSERT_TRUE(value.found) << valueName;
  EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ)) << valueName;
  // The size is checked before the text. A value stored without its zero, or with bytes to spare,
  // fails here rather than being hidden by the string read below.
  ASSERT_EQ(value.bytes.size(), text.size() + 1) << valueName << ": byte count must include the terminating zero";
  EXPECT_EQ(value.bytes.back(), '\0') << valueName;
  EXPECT_EQ(std::string(value.bytes.data()), text) << valueName;
}

// Seconds since 1601, from FILETIME's 100-nanosecond ticks divided by 10,000,000. Returns 0 when
// SystemTimeToFileTime rejects the time, as it does for month 14.
ULONGLONG SecondsOf(const SYSTEMTIME& time) {
  FILETIME file;
  if (!SystemTimeToFileTime(&time, &file)) return 0;
  return ((static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime) / 10000000ULL;
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_HOVANE_LOADED(); }
  void TearDown() override {
    // Every name NewName gave out is deleted, whether or not the test got as far as creating its
    // key, because DeleteKeyTree ignores failures.
    for (const std::string& name : created_) DeleteKeyTree(RecordKeyPath(name));
    if (!extra_name_.empty()) DeleteKeyTree(RecordKeyPath(extra_name_));
  }
  // The name is stored before it is used, so TearDown removes its key even when an assertion ends
  // the test early.
  std::string NewName(const char* stem) {
    created_.push_back(UniqueName(stem));
    return created_.back();
  }

  // A second key a test may create besides those of NewName.
  std::string extra_name_;

 private:
  std::vector<std::string> created_;
};

TEST_F(RecordTest, ANewRecordHoldsTheSixValuesWithTheirTerminatingZeros) {
  const std::string name = NewName("Tunedeck");
  const Record record;
  SYSTEMTIME before;
  GetLocalTime(&before);
  // Local time is read on both sides of the call so the recorded time can be bounded from below
  // and above.
  ASSERT_EQ(Register(name.c_str(), record), 1);
  SYSTEMTIME after;
  GetLocalTime(&after);

  const std::string keyPath = RecordKeyPath(name);
  ASSERT_TRUE(KeyExists(keyPath));
  ExpectStringValue(keyPath, "Path", record.path);
  ExpectStringValue(keyPath, "InstalledDir", record.installedDir);
  ExpectStringValue(keyPath, "UninstallPath", record.uninstallPath);
  ExpectStringValue(keyPath, "DisplayName", record.displayName);
  ExpectStringValue(keyPath, "Description", record.description);

  // InstalledTime: "hh:mm:ss MM/DD/YYYY", the local time of the call.
  const RegistryValue installedTime = ReadValue(keyPath, "InstalledTime");
  ASSERT_TRUE(installedTime.found);
  EXPECT_EQ(installedTime.type, static_cast<DWORD>(REG_SZ));
  // hh:mm:ss is 8 characters, then a space, then MM/DD/YYYY at 10, giving 19.
  ASSERT_EQ(installedTime.bytes.size(), 20u) << "19 characters and the terminating zero";
  ASSERT_EQ(installedTime.bytes.back(), '\0');
  const std::string text(installedTime.bytes.data());
  for (size_t index : {2u, 5u}) EXPECT_EQ(text[index], ':') << text;
  EXPECT_EQ(text[8], ' ') << text;
  for (size_t index : {11u, 14u}) EXPECT_EQ(text[index], '/') << text;
  SYSTEMTIME recorded = {};
  int consumed = 0;
  // The fields are read in hour, minute, second, month, day, year order. %n stores how many
  // characters were read and is not counted in the 6 sscanf returns.
  ASSERT_EQ(sscanf(text.c_str(), "%2hu:%2hu:%2hu %2hu/%2hu/%4hu%n", &recorded.wHour, &recorded.wMinute,
                   &recorded.wSecond, &recorded.wMonth, &recorded.wDay, &recorded.wYear, &consumed),
            6)
      << text;
  // 19 characters consumed means nothing follows the year, such as a fifth year digit.
  EXPECT_EQ(consumed, 19) << text;
  const ULONGLONG recordedSeconds = SecondsOf(recorded);
  ASSERT_NE(recordedSeconds, 0u) << text << " is not a valid time (month and day swapped?)";
  // The recorded text has no milliseconds. Dropping before's milliseconds keeps a call made in the
  // same second from looking earlier than before.
  before.wMilliseconds = 0;
  EXPECT_GE(recordedSeconds, SecondsOf(before)) << text;
  EXPECT_LE(recordedSeconds, SecondsOf(after)) << text;
}

// An empty text is where a byte count without the terminating zero shows: the system adds
// the zero that follows a longer string, but an empty one would be stored with no bytes.
TEST_F(RecordTest, RegisteringAgainReplacesTheValuesEmptyTextIncluded) {
  const std::string name = NewName("Tunedeck");
  // The first registration fills every value, so the second must overwrite existing values rather
  // than only create missing ones.
  ASSERT_EQ(Register(name.c_str(), Record{}), 1);
  Record update;
  update.displayName = "Tunedeck III";
  update.description = "";
  ASSERT_EQ(Register(name.c_str(), update), 1);
  ExpectStringValue(RecordKeyPath(name), "DisplayName", "Tunedeck III");
  ExpectStringValue(RecordKeyPath(name), "Description", "");
}

// Counts the subkeys directly under SOFTWARE\Morvane, or returns 0 if it cannot be opened. A
// refused call must leave the count unchanged.
DWORD RecordCount() {
  HKEY morvane = nullptr;
  DWORD records = 0;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMorvaneKey, 0, KEY_READ, &morvane) == ERROR_SUCCESS) {
    RegQueryInfoKeyA(morvane, nullptr, nullptr, nullptr, &records, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(morvane);
  }
  return records;
}

TEST_F(RecordTest, RefusalsCreateNothing) {
  const Record record;
  const std::string prefix = NewName("Refused");
  // "SOFTWARE\Morvane\" and the name must fit 259 characters; a longer name must not be
  // cut down to the key of another name.
  const std::string tooLong = prefix + std::string(259 - 17 + 1 - prefix.size(), 'x');
  // The path of tooLong is 260 characters. extra_name_ is tooLong without its last character, so
  // its path is exactly 259: the key a call that cut tooLong short would create. The loop checks
  // that key never appears, and TearDown removes it if it did.
  extra_name_ = tooLong.substr(0, tooLong.size() - 1);
  struct Case {
    const char* label;
    const char* name;
    bool null_description;
  };
  const Case cases[] = {
      {"null name", nullptr, false},
      {"empty name", "", false},
      {"name too long", tooLong.c_str(), false},
      {"null description", prefix.c_str(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DWORD recordsBefore = RecordCount();
    // This case passes a valid name, so only the null description can explain a refusal.
    const int result = c.null_description ? Hovane().RegisterUtlDynamicInfo(c.name, "Name", nullptr, "p", "u", "d")
                                         : Register(c.name, record);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(RecordCount(), recordsBefore) << "no record may appear";
    EXPECT_FALSE(KeyExists(RecordKeyPath(prefix)));
    EXPECT_FALSE(KeyExists(RecordKeyPath(extra_name_)));
  }
}

TEST_F(RecordTest, TheLongestNameThatFitsIsRecorded) {
  const std::string prefix = NewName("Longest");
  // The 17-character "SOFTWARE\Morvane\" plus this name make exactly 259 characters, the longest
  // path that leaves the zero room in 260.
  const std::string longest = prefix + std::string(259 - 17 - prefix.size(), 'x');
  ASSERT_EQ(std::string(kMorvaneKey).size() + 1 + longest.size(), 259u);
  // Set so TearDown removes this key, since created_ holds only prefix.
  extra_name_ = longest;
  ASSERT_EQ(Register(longest.c_str(), Record{}), 1);
  EXPECT_TRUE(KeyExists(RecordKeyPath(longest)));
}

TEST_F(RecordTest, DeletingARecordRemovesItsSubkeysAndValues) {
  const std::string name = NewName("Deleted");
  ASSERT_EQ(Register(name.c_str(), Record{}), 1);
  HKEY deep = nullptr;
  // A nested subkey with a value of its own means the record cannot be removed by deleting a
  // single empty key. DeleteUtlInfo must remove the whole subtree for the key to be gone.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (RecordKeyPath(name) + "\\Plugins\\Equaliser").c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &deep, nullptr),
            ERROR_SUCCESS);
  const char setting[] = "on";
  RegSetValueExA(deep, "State", 0, REG_SZ, reinterpret_cast<const BYTE*>(setting), sizeof(setting));
  RegCloseKey(deep);

  EXPECT_EQ(Hovane().DeleteUtlInfo(name.c_str()), 1);
  EXPECT_FALSE(KeyExists(RecordKeyPath(name)));
}

TEST_F(RecordTest, DeletionRefusesMissingAndEmptyNamesAndLeavesOtherRecords) {
  const std::string kept = NewName("Kept");
  ASSERT_EQ(Register(kept.c_str(), Record{}), 1);
  const std::string missing = UniqueName("Missing");
  // An empty name would give the path of SOFTWARE\Morvane itself, the parent of every record.
  // After each refusal, the kept record and its value are checked to be intact.
  const char* names[] = {missing.c_str(), "", nullptr};
  for (const char* name : names) {
    SCOPED_TRACE(name == nullptr ? "null" : name[0] == '\0' ? "empty" : name);
    EXPECT_EQ(Hovane().DeleteUtlInfo(name), 0);
    EXPECT_TRUE(KeyExists(RecordKeyPath(kept)));
    ExpectStringValue(RecordKeyPath(kept), "DisplayName", Record{}.displayName);
  }
}

}  // namespace
