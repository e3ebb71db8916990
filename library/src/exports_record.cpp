// Recording and deleting a utility's record under HKEY_LOCAL_MACHINE\SOFTWARE\Morvane.
#include <windows.h>
#include <shlwapi.h>

#include "hovane.h"
#include "utility_record.h"

namespace {

bool SetStringValue(HKEY key, const char* valueName, const char* text) {
  uint32_t byteCount = 0;
  if (!hovane::RegistryStringByteCount(text, &byteCount)) return false;
  return RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), byteCount) == ERROR_SUCCESS;
}

// Opens the record's key for writing, creating it when it does not exist yet.
bool OpenOrCreateRecordKey(const char* keyPath, HKEY* key) {
  const LSTATUS opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_WRITE, key);
  if (opened == ERROR_SUCCESS) return true;
  if (opened != ERROR_FILE_NOT_FOUND) return false;
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, key, nullptr) == ERROR_SUCCESS;
}

}  // namespace

extern "C" int WINAPI RegisterUtlDynamicInfo(const char* name, const char* displayName, const char* description,
                                             const char* path, const char* uninstallPath, const char* installedDir) {
  char keyPath[hovane::kKeyPathCapacity];
  if (!hovane::FormatUtilityKeyPath(name, keyPath)) return 0;
  // A missing string would leave a half-written record behind: refuse before creating it.
  if (displayName == nullptr || description == nullptr || path == nullptr || uninstallPath == nullptr ||
      installedDir == nullptr) {
    return 0;
  }

  HKEY key = nullptr;
  if (!OpenOrCreateRecordKey(keyPath, &key)) return 0;

  SYSTEMTIME now;
  GetLocalTime(&now);
  char installedTime[hovane::kInstalledTimeCapacity];
  hovane::FormatInstalledTime({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond}, installedTime);

  // Every value is written even after a failure, so the record is as complete as it can be.
  bool allWritten = SetStringValue(key, "Path", path);
  allWritten = SetStringValue(key, "InstalledDir", installedDir) && allWritten;
  allWritten = SetStringValue(key, "UninstallPath", uninstallPath) && allWritten;
  allWritten = SetStringValue(key, "InstalledTime", installedTime) && allWritten;
  allWritten = SetStringValue(key, "DisplayName", displayName) && allWritten;
  allWritten = SetStringValue(key, "Description", description) && allWritten;

  RegCloseKey(key);
  return allWritten ? 1 : 0;
}

extern "C" int WINAPI DeleteUtlInfo(const char* name) {
  // An empty name would make the deletion empty the whole Morvane key, every record with it.
  if (name == nullptr || name[0] == '\0') return 0;
  HKEY morvane = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, hovane::kMorvaneKey, 0, KEY_ALL_ACCESS, &morvane) != ERROR_SUCCESS) return 0;
  const LSTATUS deleted = SHDeleteKeyA(morvane, name);
  RegCloseKey(morvane);
  return deleted == ERROR_SUCCESS ? 1 : 0;
}
