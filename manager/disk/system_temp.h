// The machine-wide TEMP and TMP variables (HKLM ...\Session Manager\Environment): read as
// stored, and reset as expandable strings when the RAM disk that holds them goes away.
#pragma once

#include <stdexcept>
#include <string>

// A registry value of the wrong type, or a write that the registry refused; the message
// names the value ("Invalid data type for 'TEMP'", "Failed to set data for 'TMP'").
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reset value, stored as REG_EXPAND_SZ: the Windows folder's TEMP. SystemRoot has no
// trailing backslash, so the separator is part of the value.
inline constexpr const wchar_t* kSystemTempResetValue = L"%SystemRoot%\\TEMP";

// The value as stored (not expanded); empty when the key cannot be opened or the value is
// absent or empty. Throws RegistryError for a value that is not a string.
std::wstring ReadSystemTemp();
std::wstring ReadSystemTmp();

// Stores `text` as REG_EXPAND_SZ; does nothing when the key cannot be opened (no
// administrative rights). Throws RegistryError when the write is refused.
void WriteSystemTemp(const std::wstring& text);
void WriteSystemTmp(const std::wstring& text);
