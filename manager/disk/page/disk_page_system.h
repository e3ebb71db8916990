// What the disk page asks of the system: the driver (through the control library), the
// memory status, the logical drives, the machine-wide TEMP and TMP values and the restart.
// Behind a seam so that the page runs in tests against a fake as well as the real driver;
// Win32DiskPageSystem is the real one.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>

#include "disk/page/disk_page_math.h"

// The fields of a disk's query answer that the page reads.
struct DiskRecord {
  char16_t drive_letter = 0;  // 0: none
  int64_t disk_size = 0;
  uint64_t allocated_size = 0;
  uint32_t flags = 0;
};

class DiskPageSystem {
 public:
  virtual ~DiskPageSystem() = default;
  // Bit n set while disk device n exists; 0 also when the driver is absent.
  virtual uint64_t QueryDeviceList() = 0;
  virtual bool QueryDevice(uint32_t device_number, DiskRecord& record) = 0;
  virtual uint32_t ReadRecordedDriveLetters() = 0;
  virtual uint32_t LogicalDrives() = 0;
  // False when the status cannot be read.
  virtual bool MemoryStatus(disk_page::MemoryFigures& figures) = 0;
  // The status window shows the driver's progress and owns its messages (driver missing,
  // not startable, another version).
  virtual bool CreateRamDisk(HWND status_window, wchar_t letter, uint64_t size_in_bytes, bool dynamic) = 0;
  virtual bool FormatDisk(uint32_t device_number) = 0;
  // A null mount point removes the disk by its number alone.
  virtual bool RemoveDisk(HWND status_window, uint32_t device_number, const wchar_t* mount_point) = 0;
  virtual std::wstring ReadSystemTemp() = 0;
  virtual std::wstring ReadSystemTmp() = 0;
  virtual void WriteSystemTemp(const std::wstring& text) = 0;
  virtual void WriteSystemTmp(const std::wstring& text) = 0;
  virtual bool RestartSystem() = 0;
  virtual void Sleep(DWORD milliseconds) = 0;
};

class Win32DiskPageSystem : public DiskPageSystem {
 public:
  uint64_t QueryDeviceList() override;
  bool QueryDevice(uint32_t device_number, DiskRecord& record) override;
  uint32_t ReadRecordedDriveLetters() override;
  uint32_t LogicalDrives() override;
  bool MemoryStatus(disk_page::MemoryFigures& figures) override;
  bool CreateRamDisk(HWND status_window, wchar_t letter, uint64_t size_in_bytes, bool dynamic) override;
  bool FormatDisk(uint32_t device_number) override;
  bool RemoveDisk(HWND status_window, uint32_t device_number, const wchar_t* mount_point) override;
  std::wstring ReadSystemTemp() override;
  std::wstring ReadSystemTmp() override;
  void WriteSystemTemp(const std::wstring& text) override;
  void WriteSystemTmp(const std::wstring& text) override;
  bool RestartSystem() override;
  void Sleep(DWORD milliseconds) override;
};
