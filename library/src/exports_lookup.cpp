// Looking for a running program's window and for a present device.
#include <windows.h>
#include <setupapi.h>

#include "device_id_match.h"
#include "hovane.h"

namespace {

// Device instance identifiers are at most 200 characters (MAX_DEVICE_ID_LEN).
constexpr DWORD kDeviceIdCapacity = 201;

bool AnyPresentDeviceIdContains(HDEVINFO devices, const char* text) {
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof(device);
  char deviceId[kDeviceIdCapacity];
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    // A device whose identifier cannot be read is passed over, not taken as the end.
    if (!SetupDiGetDeviceInstanceIdA(devices, &device, deviceId, kDeviceIdCapacity, nullptr)) continue;
    if (hovane::DeviceIdContains(deviceId, text)) return true;
  }
  return false;
}

}  // namespace

extern "C" int WINAPI CheckAppIsRunning(const char* className, const char* windowName) {
  return FindWindowA(className, windowName) != nullptr ? 1 : 0;
}

extern "C" int WINAPI FindSystemHWID(const char* text) {
  if (text == nullptr) return 0;
  const HDEVINFO devices = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return 0;
  const bool found = AnyPresentDeviceIdContains(devices, text);
  SetupDiDestroyDeviceInfoList(devices);
  return found ? 1 : 0;
}
