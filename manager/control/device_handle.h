// A device handle from OpenDeviceByPath or CreateFileW that closes itself with NtClose,
// keeping the last error, so every path of an operation releases it.
#pragma once

#include <windows.h>

#include "control/driver_control.h"

namespace control {

class Device {
 public:
  explicit Device(HANDLE handle) : handle_(handle) {}
  ~Device() { CloseDeviceHandle(handle_); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace control
