#include "win32_driver_seam.h"

#include <windows.h>

#include <string>
#include <vector>

#include "control/driver_control.h"
#include "recorded_slots.h"

namespace revive {

bool Win32DriverSeam::Connect() {
  // No status window: the loader reports nothing in boxes, it only closes.
  HANDLE device = ConnectToDriver(nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  CloseDeviceHandle(device);
  return true;
}

uint64_t Win32DriverSeam::RecordedSlots() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, control::kParametersKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD longest = 0;
  std::vector<std::wstring> names;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                       nullptr) == ERROR_SUCCESS) {
    std::vector<wchar_t> name(longest + 1);
    for (DWORD index = 0;; ++index) {
      DWORD length = static_cast<DWORD>(name.size());
      const LONG result = RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
      if (result == ERROR_NO_MORE_ITEMS) break;
      // A name that grew since the size query is no name the driver writes.
      if (result != ERROR_SUCCESS) continue;
      names.emplace_back(name.data(), length);
    }
  }
  RegCloseKey(key);
  return CompleteSlots(names);
}

bool Win32DriverSeam::MountRecordedDisks() {
  uint64_t devices = 0;
  return ::MountRecordedDisks(devices);
}

bool Win32DriverSeam::QueryMountPercent(uint32_t& percent) { return ::QueryMountPercent(percent); }

bool Win32DriverSeam::QueryDiskPercent(uint32_t number, uint32_t& percent) {
  return ::QueryDiskMountPercent(number, percent);
}

}  // namespace revive
