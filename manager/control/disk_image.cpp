// Saving disks to their image files on demand.
#include <windows.h>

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

bool SaveAllDiskImages() { return SendSaveRequest(RAMDISK_SAVE_ALL_DISKS); }
