/*
 * Puts the loader's DriverSeam on the driver control library: each override forwards to a library
 * call and keeps no state between calls.
 */
#include "revive/win32_driver_seam.h"

#include <windows.h>

#include "control/driver_control.h"

namespace revive {

bool Win32DriverSeam::Connect() {
  // No status window: the loader reports nothing in boxes, it only closes.
  HANDLE device = ConnectToDriver(nullptr);
  // Success means only that the device opened; the handle is closed at once.
  if (device == INVALID_HANDLE_VALUE) return false;
  CloseDeviceHandle(device);
  return true;
}

uint64_t Win32DriverSeam::RecordedSlots() { return ::ReadRecordedSlots(); }

bool Win32DriverSeam::MountRecordedDisks() {
  uint64_t devices = 0;
  // The library's device count is dropped.
  return ::MountRecordedDisks(devices);
}

bool Win32DriverSeam::QueryMountPercent(uint32_t& percent) { return ::QueryMountPercent(percent); }

bool Win32DriverSeam::QueryDiskPercent(uint32_t number, uint32_t& percent) {
  return ::QueryDiskMountPercent(number, percent);
}

}  // namespace revive
