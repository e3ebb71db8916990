// The test program's view of memvault.sys: open its devices by kernel path, send control
// requests and read and write sectors, all with the exact NTSTATUS the driver answered.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "memvault_protocol.h"

// ntdll's transfers, which winternl.h leaves out.
extern "C" {
NTSTATUS NTAPI NtReadFile(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, PLARGE_INTEGER,
                          PULONG);
NTSTATUS NTAPI NtWriteFile(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, const void*, ULONG,
                           PLARGE_INTEGER, PULONG);
}

namespace e2e {

struct Reply {
  NTSTATUS status;
  ULONG_PTR information;
};

class Device {
 public:
  Device() = default;
  explicit Device(HANDLE handle) : handle_(handle) {}
  Device(Device&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Device& operator=(Device&& other) noexcept;
  ~Device() { Close(); }

  // NtOpenFile of a kernel path such as \Device\MemvaultCtl; status in *status.
  static Device Open(const std::wstring& path, NTSTATUS* status);
  bool is_open() const { return handle_ != nullptr; }
  void Close();

  Reply Control(uint32_t code, const void* input, uint32_t input_length, void* output, uint32_t output_length);
  Reply Read(uint64_t offset, void* buffer, uint32_t length);
  Reply Write(uint64_t offset, const void* buffer, uint32_t length);

 private:
  HANDLE handle_ = nullptr;
};

std::wstring DiskPath(uint32_t number);

// A create record with its name, as the manager sends it (64 bytes + name).
std::vector<uint8_t> CreateRecord(int64_t size, uint32_t flags, wchar_t letter = 0, const std::wstring& name = L"",
                                  uint32_t number = mv::kAnyDeviceNumber);
RAMDISK_CREATE_DATA RecordHeader(const std::vector<uint8_t>& record);

uint64_t QueryBitmap(Device& control);
// Waits (up to `seconds`) until disk `number` is gone from the bitmap.
bool WaitForDiskGone(Device& control, uint32_t number, int seconds);
RAMDISK_CREATE_DATA QueryDisk(uint32_t number);
// How disk `number` has served its reads and writes so far; false when it cannot be asked.
bool QueryIoPaths(uint32_t number, RAMDISK_IO_PATHS* paths);

// The driver's Parameters and MvFlags keys.
constexpr const wchar_t* kParametersKey = L"System\\CurrentControlSet\\Services\\Memvault\\Parameters";
constexpr const wchar_t* kFlagsKey = L"System\\CurrentControlSet\\Services\\Memvault\\MvFlags";
bool ReadDword(const wchar_t* key, const wchar_t* value, DWORD* data);
bool ValueExists(const wchar_t* key, const wchar_t* value);
std::wstring ReadString(const wchar_t* key, const wchar_t* value);
void WriteDword(const wchar_t* key, const wchar_t* value, DWORD data);
void WriteQword(const wchar_t* key, const wchar_t* value, uint64_t data);
void WriteString(const wchar_t* key, const wchar_t* value, const std::wstring& data);
void DeleteValue(const wchar_t* key, const wchar_t* value);

// The folder for files the harness checks afterwards (MV_E2E_OUT, a Windows path).
std::wstring OutputFolder();
bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::wstring& path);

// IOCTL_STORAGE_MANAGE_DATA_SET_ATTRIBUTES with the trim action over (offset, length) ranges.
std::vector<uint8_t> TrimRequest(const std::vector<std::pair<uint64_t, uint64_t>>& ranges);
Reply Trim(Device& disk, const std::vector<std::pair<uint64_t, uint64_t>>& ranges);

}  // namespace e2e
