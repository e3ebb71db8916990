/*
 * Reads and writes the TEMP and TMP values under the machine-wide Session Manager environment key.
 * Each call opens the key afresh through EnvironmentKey, which closes it when the call returns, so
 * no handle is shared between calls. A read asks for the size first, then for the data, and trims
 * the text at the first NUL. A write stores REG_EXPAND_SZ with the terminating NUL counted in its
 * size.
 */
#include "disk/system_temp.h"

#include <windows.h>

#include <vector>

namespace {

constexpr const wchar_t* kEnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

class EnvironmentKey {
 public:
  EnvironmentKey() {
    // KEY_ALL_ACCESS on HKLM needs administrative rights; a failed open leaves key_ null, which
    // ReadValue answers with an empty string and WriteValue with doing nothing.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~EnvironmentKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  EnvironmentKey(const EnvironmentKey&) = delete;
  EnvironmentKey& operator=(const EnvironmentKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Truncates each wide character to one char; it only builds error messages, and the names passed
// here are plain ASCII.
std::string Narrow(const wchar_t* name) {
  std::string text;
  for (const wchar_t* c = name; *c; ++c) text.push_back(static_cast<char>(*c));
  return text;
}

std::wstring ReadValue(const wchar_t* name) {
  EnvironmentKey key;
  if (key.get() == nullptr) return std::wstring();
  // The value may change between the size query and the read; ask again until it fits.
  for (;;) {
    DWORD type = 0;
    DWORD bytes = 0;
    LONG result = RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &bytes);
    // An absent value gives the same empty string as an empty one.
    if (result == ERROR_FILE_NOT_FOUND) return std::wstring();
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return std::wstring();
    // A value that is not a string throws instead of answering empty, so a caller can tell a value
    // of the wrong kind from an absent one.
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw RegistryError("Invalid data type for '" + Narrow(name) + "'");
    // One spare character so that data stored without its NUL still ends.
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = bytes;
    result = RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    // The value grew after the size query; the loop asks for the size again.
    if (result == ERROR_MORE_DATA) continue;
    if (result != ERROR_SUCCESS) return std::wstring();
    // Checked again because the type may have changed along with the data between the two queries.
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw RegistryError("Invalid data type for '" + Narrow(name) + "'");
    // Counts the characters the second query reported, never past the spare slot: for 10 bytes the
    // vector holds 6 characters and chars is 5; a reported size that reaches the vector's length
    // falls back to size() - 1.
    const size_t chars = size / sizeof(wchar_t) < data.size() ? size / sizeof(wchar_t) : data.size() - 1;
    std::wstring text(data.data(), chars);
    // Stored strings usually end with their NUL; cutting at the first NUL drops it and anything
    // after it.
    const size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos) text.resize(nul);
    return text;
  }
}

void WriteValue(const wchar_t* name, const std::wstring& text) {
  EnvironmentKey key;
  if (key.get() == nullptr) return;
  // The byte count includes the terminating NUL: the 17 characters of kSystemTempResetValue are
  // written as (17 + 1) * 2 = 36 bytes.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  if (RegSetValueExW(key.get(), name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) !=
      ERROR_SUCCESS) {
    throw RegistryError("Failed to set data for '" + Narrow(name) + "'");
  }
}

}  // namespace

std::wstring ReadSystemTemp() { return ReadValue(L"TEMP"); }
std::wstring ReadSystemTmp() { return ReadValue(L"TMP"); }
void WriteSystemTemp(const std::wstring& text) { WriteValue(L"TEMP", text); }
void WriteSystemTmp(const std::wstring& text) { WriteValue(L"TMP", text); }
