/*
 * Win32DiskPageSystem is the DiskPageSystem built by TUiDisk's first constructor. It forwards each
 * call to the driver-control functions, the TEMP/TMP helpers, the restart code or Windows. Only
 * QueryDevice and MemoryStatus do work of their own, unpacking the answers into DiskRecord and
 * MemoryFigures.
 */
#include <windows.h>

#include <array>

#include "control/driver_control.h"
#include "disk/restart.h"
#include "disk/system_temp.h"
#include "disk/page/disk_page_system.h"

// The :: prefix calls the global driver-control function of the same name, not this member.
uint64_t Win32DiskPageSystem::QueryDeviceList() { return ::QueryDeviceList(); }

// The buffer is zeroed and sized to control::kQueryBufferSize. The answer is copied into record
// only after both the query and ParseQueryAnswer succeed, so record is untouched on failure.
bool Win32DiskPageSystem::QueryDevice(uint32_t device_number, DiskRecord& record) {
  // The answer's buffer lives on the stack: there is no allocation that could fail.
  std::array<uint8_t, control::kQueryBufferSize> buffer{};
  if (!::QueryDevice(device_number, buffer.data(), static_cast<uint32_t>(buffer.size()))) return false;
  RAMDISK_CREATE_DATA answer;
  if (!control::ParseQueryAnswer(buffer.data(), static_cast<uint32_t>(buffer.size()), answer)) return false;
  record.drive_letter = answer.DriveLetter;
  record.disk_size = answer.DiskSize;
  record.allocated_size = answer.AllocatedSize;
  record.flags = answer.Flags;
  return true;
}

uint32_t Win32DiskPageSystem::ReadRecordedDriveLetters() { return ::ReadRecordedDriveLetters(); }

uint32_t Win32DiskPageSystem::LogicalDrives() { return GetLogicalDrives(); }

bool Win32DiskPageSystem::MemoryStatus(disk_page::MemoryFigures& figures) {
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx requires dwLength to be set. Only the total and available physical memory
  // are kept, and figures stays unchanged on failure.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return false;
  figures.total_phys = status.ullTotalPhys;
  figures.avail_phys = status.ullAvailPhys;
  return true;
}

bool Win32DiskPageSystem::CreateRamDisk(HWND status_window, wchar_t letter, uint64_t size_in_bytes, bool dynamic) {
  return ::CreateRamDisk(status_window, letter, size_in_bytes, dynamic);
}

bool Win32DiskPageSystem::FormatDisk(uint32_t device_number) { return ::FormatDisk(device_number); }

bool Win32DiskPageSystem::RemoveDisk(HWND status_window, uint32_t device_number, const wchar_t* mount_point) {
  return ::RemoveDisk(status_window, device_number, mount_point);
}

std::wstring Win32DiskPageSystem::ReadSystemTemp() { return ::ReadSystemTemp(); }
std::wstring Win32DiskPageSystem::ReadSystemTmp() { return ::ReadSystemTmp(); }
void Win32DiskPageSystem::WriteSystemTemp(const std::wstring& text) { ::WriteSystemTemp(text); }
void Win32DiskPageSystem::WriteSystemTmp(const std::wstring& text) { ::WriteSystemTmp(text); }

// Mode 0 selects the plain reboot flags in disk::RestartSystem, with reason 0.
bool Win32DiskPageSystem::RestartSystem() { return disk::RestartSystem(disk::SystemPrivilegeApi(), 0, 0); }

void Win32DiskPageSystem::Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }
