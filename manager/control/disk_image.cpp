// Saving disks to their image files on demand, the flush before it, and the driver's
// periodic save.
#include <windows.h>

#include <string.h>

#include "control/device_handle.h"
#include "control/driver_control.h"

namespace {

using control::Device;

// The driver answers with the save's status; DeviceIoControl turns it into the last error.
bool SendSaveRequest(uint32_t deviceNumber) {
  // No service start here: a driver that is not running has no disk to save.
  Device device(OpenDeviceByPath(control::kControlDevicePath, GENERIC_READ | GENERIC_WRITE));
  if (!device.valid()) return false;
  DWORD returned = 0;
  if (!DeviceIoControl(device.get(), IOCTL_RAMDISK_SAVE_IMAGE, &deviceNumber, sizeof deviceNumber, nullptr, 0,
                       &returned, nullptr)) {
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace

bool SaveDiskImage(uint32_t deviceNumber) {
  // The all-disks value is not a disk number; only SaveAllDiskImages sends it.
  if (deviceNumber == RAMDISK_SAVE_ALL_DISKS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return SendSaveRequest(deviceNumber);
}

bool FlushVolume(wchar_t driveLetter) {
  wchar_t path[] = L"\\\\.\\ :";
  path[4] = driveLetter;
  HANDLE volume = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  DWORD error = GetLastError();
  bool flushed = false;
  if (volume != INVALID_HANDLE_VALUE) {
    flushed = FlushFileBuffers(volume) != 0;
    error = GetLastError();
    CloseHandle(volume);
  }
  if (flushed || control::FlushErrorMeansNoVolume(error)) {
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  SetLastError(error);
  return false;
}

bool SetAutoSaveInterval(uint32_t minutes) {
  Device device(OpenDeviceByPath(control::kControlDevicePath, GENERIC_READ | GENERIC_WRITE));
  if (!device.valid()) return false;
  DWORD returned = 0;
  if (!DeviceIoControl(device.get(), IOCTL_RAMDISK_SET_AUTOSAVE, &minutes, sizeof minutes, nullptr, 0, &returned,
                       nullptr)) {
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool QuerySaveState(uint32_t deviceNumber, RAMDISK_SAVE_STATE& state) {
  Device device(OpenDeviceByPath(control::kControlDevicePath, GENERIC_READ));
  if (!device.valid()) return false;
  // Input and output share the buffer: the number goes in where the answer comes back.
  alignas(8) uint8_t buffer[sizeof(RAMDISK_SAVE_STATE)] = {};
  memcpy(buffer, &deviceNumber, sizeof deviceNumber);
  DWORD returned = 0;
  if (!DeviceIoControl(device.get(), IOCTL_RAMDISK_QUERY_SAVE_STATE, buffer, sizeof deviceNumber, buffer,
                       sizeof buffer, &returned, nullptr)) {
    return false;
  }
  if (returned < sizeof state) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  memcpy(&state, buffer, sizeof state);
  SetLastError(ERROR_SUCCESS);
  return true;
}
