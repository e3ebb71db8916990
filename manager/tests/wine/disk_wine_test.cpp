// The TEMP and TMP accessors on the real registry, and the shutdown privilege of the
// process token.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "disk/restart.h"
#include "disk/system_temp.h"

namespace {

// The machine-wide environment key holding the system TEMP and TMP values, which these tests
// overwrite and then put back.
constexpr const wchar_t* kKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// A raw copy of one registry value. When present is false, the value did not exist, and Restore
// deletes it instead of writing it back.
struct StoredValue {
  bool present = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Queries once for the type and size, then reads into a buffer of that size; RRF_NOEXPAND keeps
// %…% references as stored. The second resize trims the buffer to the size actually returned, and
// any failure leaves present false.
StoredValue Load(const wchar_t* name) {
  StoredValue value;
  DWORD size = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return value;
  }
  value.data.resize(size);
  value.present = RegGetValueW(HKEY_LOCAL_MACHINE, kKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                               value.data.data(), &size) == ERROR_SUCCESS;
  value.data.resize(size);
  return value;
}

// ASSERT in a void helper returns only from the helper, so a failed open skips the write while the
// calling test carries on.
void Store(const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

// The size counts the terminating zero: (length + 1) wide characters.
void StoreText(const wchar_t* name, DWORD type, const std::wstring& text) {
  Store(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Writes the saved bytes and type back unchanged, or removes the value when none existed before
// the test.
void Restore(const wchar_t* name, const StoredValue& value) {
  if (value.present) {
    Store(name, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
  } else {
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, name);
  }
}

// SetUp saves TEMP and TMP, and TearDown restores or removes them, so each test can overwrite the
// live system values.
class SystemTemp : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = Load(L"TEMP");
    tmp_ = Load(L"TMP");
  }
  void TearDown() override {
    Restore(L"TEMP", temp_);
    Restore(L"TMP", tmp_);
  }
  StoredValue temp_, tmp_;
};

// Both accessors return the value as stored, whether REG_SZ or REG_EXPAND_SZ, without expanding
// references. Writing the reset value stores %SystemRoot%\TEMP as REG_EXPAND_SZ with exactly one
// terminating zero: 17 characters plus one is 36 bytes.
TEST_F(SystemTemp, StringsOfEitherTypeAreReadAsStoredAndRewrittenExpandable) {
  struct Accessors {
    const wchar_t* name;
    std::wstring (*read)();
    void (*write)(const std::wstring&);
  };
  for (const Accessors& a : {Accessors{L"TEMP", ReadSystemTemp, WriteSystemTemp},
                             Accessors{L"TMP", ReadSystemTmp, WriteSystemTmp}}) {
    StoreText(a.name, REG_SZ, L"R:\\Temp");
    EXPECT_EQ(a.read(), L"R:\\Temp");
    StoreText(a.name, REG_EXPAND_SZ, L"%USERPROFILE%\\Temp");
    EXPECT_EQ(a.read(), L"%USERPROFILE%\\Temp") << "not expanded";

    a.write(kSystemTempResetValue);
    const StoredValue stored = Load(a.name);
    ASSERT_TRUE(stored.present);
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_EXPAND_SZ));
    const std::wstring expected = L"%SystemRoot%\\TEMP";
    ASSERT_EQ(stored.data.size(), (expected.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(stored.data.data())), expected);
    EXPECT_EQ(a.read(), expected);
    // Expanded, it names the TEMP folder inside the Windows folder.
    wchar_t expanded[MAX_PATH] = {};
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(ExpandEnvironmentStringsW(a.read().c_str(), expanded, MAX_PATH), 0u);
    ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", windows, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(expanded), std::wstring(windows) + L"\\TEMP");
  }
}

// An absent value and an empty one both read as empty. A value stored without its final zero is
// still read whole, while one with an inner zero is read only up to it.
TEST_F(SystemTemp, AbsentEmptyAndUnterminatedValues) {
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, L"TMP");
  EXPECT_EQ(ReadSystemTmp(), L"");
  StoreText(L"TMP", REG_SZ, L"");
  EXPECT_EQ(ReadSystemTmp(), L"");
  // Stored without its terminating zero, and with text behind an inner zero.
  const wchar_t raw[] = {L'R', L':', L'\\', L'T'};
  Store(L"TMP", REG_SZ, raw, sizeof raw);
  EXPECT_EQ(ReadSystemTmp(), L"R:\\T");
  const wchar_t inner[] = {L'A', L'\0', L'B', L'\0'};
  Store(L"TMP", REG_EXPAND_SZ, inner, sizeof inner);
  EXPECT_EQ(ReadSystemTmp(), L"A");
}

// A non-string type throws RegistryError naming the value; returning normally fails the test.
TEST_F(SystemTemp, AValueOfAnotherTypeIsAnError) {
  const DWORD number = 7;
  Store(L"TEMP", REG_DWORD, &number, sizeof number);
  try {
    ReadSystemTemp();
    FAIL() << "no error for a REG_DWORD";
  } catch (const RegistryError& error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'TEMP'");
  }
}

// Asks the process token whether SE_SHUTDOWN_NAME is enabled; if the token cannot be opened the
// answer is false.
bool ShutdownPrivilegeEnabled() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  LUID luid = {};
  LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &luid);
  PRIVILEGE_SET set = {};
  set.PrivilegeCount = 1;
  set.Control = PRIVILEGE_SET_ALL_NECESSARY;
  set.Privilege[0].Luid = luid;
  BOOL enabled = FALSE;
  PrivilegeCheck(token, &set, &enabled);
  CloseHandle(token);
  return enabled != FALSE;
}

// The enable call must report success and show on the token, and the disable call must clear it
// again.
TEST(ShutdownPrivilege, IsEnabledAndDisabledOnTheProcessToken) {
  ASSERT_TRUE(EnableShutdownPrivilege());
  EXPECT_TRUE(ShutdownPrivilegeEnabled());
  DisableShutdownPrivilege();
  EXPECT_FALSE(ShutdownPrivilegeEnabled());
}

}  // namespace
