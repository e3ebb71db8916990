/*
 * Wraps the driver for end-to-end tests. Device owns one ntdll handle, moves it but never copies
 * it, and returns each transfer's NTSTATUS with its byte count. Free helpers build create and trim
 * requests, query disks by number, poll for a disk's removal, and read and write the driver's HKLM
 * registry values and files for the harness.
 */
#include "driver_client.h"

#include <string.h>

namespace e2e {

Device& Device::operator=(Device&& other) noexcept {
  // The self-check keeps a self-move from closing the handle it is meant to keep; afterwards only
  // this object closes it.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

void Device::Close() {
  // Cleared so that a second Close, or the destructor after one, closes nothing.
  if (handle_ != nullptr) NtClose(handle_);
  handle_ = nullptr;
}

Device Device::Open(const std::wstring& path, NTSTATUS* status) {
  UNICODE_STRING name;
  name.Buffer = const_cast<PWSTR>(path.c_str());
  name.Length = static_cast<USHORT>(path.size() * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  *status = NtOpenFile(&handle, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &attributes, &io,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SYNCHRONOUS_IO_NONALERT);
  // A failed open yields a closed Device; the reason is only in *status.
  return Device(NT_SUCCESS(*status) ? handle : nullptr);
}

Reply Device::Control(uint32_t code, const void* input, uint32_t input_length, void* output,
                      uint32_t output_length) {
  IO_STATUS_BLOCK io{};
  // The handle was opened for synchronous I/O, so io is filled when this returns, with the bytes
  // transferred in Information.
  const NTSTATUS status = NtDeviceIoControlFile(handle_, nullptr, nullptr, nullptr, &io, code,
                                                const_cast<void*>(input), input_length, output, output_length);
  return {status, io.Information};
}

Reply Device::Read(uint64_t offset, void* buffer, uint32_t length) {
  IO_STATUS_BLOCK io{};
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  const NTSTATUS status = NtReadFile(handle_, nullptr, nullptr, nullptr, &io, buffer, length, &position, nullptr);
  return {status, io.Information};
}

Reply Device::Write(uint64_t offset, const void* buffer, uint32_t length) {
  IO_STATUS_BLOCK io{};
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  const NTSTATUS status = NtWriteFile(handle_, nullptr, nullptr, nullptr, &io, buffer, length, &position, nullptr);
  return {status, io.Information};
}

std::wstring DiskPath(uint32_t number) { return L"\\Device\\Memvault" + std::to_wstring(number); }

std::vector<uint8_t> CreateRecord(int64_t size, uint32_t flags, wchar_t letter, const std::wstring& name,
                                  uint32_t number) {
  const size_t name_bytes = name.size() * sizeof(wchar_t);
  std::vector<uint8_t> bytes(RAMDISK_MANAGER_RECORD_SIZE + name_bytes, 0);
  RAMDISK_CREATE_DATA header{};
  header.DeviceNumber = number;
  header.DiskSize = size;
  header.Flags = flags;
  header.DriveLetter = static_cast<char16_t>(letter);
  header.FileNameLength = static_cast<uint16_t>(name_bytes);
  // Only the header up to FileName is copied, then the unterminated name right after it;
  // FileNameLength counts bytes, so L"a.img" gives 10.
  memcpy(bytes.data(), &header, offsetof(RAMDISK_CREATE_DATA, FileName));
  memcpy(bytes.data() + offsetof(RAMDISK_CREATE_DATA, FileName), name.data(), name_bytes);
  return bytes;
}

RAMDISK_CREATE_DATA RecordHeader(const std::vector<uint8_t>& record) {
  RAMDISK_CREATE_DATA header{};
  // Only the fixed part is read; any name after it is ignored.
  memcpy(&header, record.data(), offsetof(RAMDISK_CREATE_DATA, FileName));
  return header;
}

uint64_t QueryBitmap(Device& control) {
  uint64_t bitmap = 0;
  // The reply status is ignored: a failed query leaves bitmap at 0, as if no disk existed.
  control.Control(IOCTL_RAMDISK_QUERY_DRIVER, nullptr, 0, &bitmap, sizeof(bitmap));
  return bitmap;
}

bool WaitForDiskGone(Device& control, uint32_t number, int seconds) {
  // Polls every 50 ms, so 5 seconds allows 100 queries; a failed query reads as the disk being
  // gone.
  for (int i = 0; i < seconds * 20; ++i) {
    if ((QueryBitmap(control) & (uint64_t{1} << number)) == 0) return true;
    Sleep(50);
  }
  return false;
}

RAMDISK_CREATE_DATA QueryDisk(uint32_t number) {
  NTSTATUS status;
  Device disk = Device::Open(DiskPath(number), &status);
  std::vector<uint8_t> answer(1104, 0);
  RAMDISK_CREATE_DATA header{};
  if (disk.is_open() &&
      NT_SUCCESS(disk.Control(IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer.data(), answer.size()).status)) {
    memcpy(&header, answer.data(), offsetof(RAMDISK_CREATE_DATA, FileName));
  }
  return header;
}

bool QueryIoPaths(uint32_t number, RAMDISK_IO_PATHS* paths) {
  NTSTATUS status;
  Device disk = Device::Open(DiskPath(number), &status);
  *paths = RAMDISK_IO_PATHS{};
  if (!disk.is_open()) return false;
  const Reply reply = disk.Control(IOCTL_RAMDISK_QUERY_IO_PATHS, nullptr, 0, paths, sizeof(*paths));
  return NT_SUCCESS(reply.status) && reply.information == sizeof(*paths);
}

namespace {

LSTATUS QueryValue(const wchar_t* key, const wchar_t* value, DWORD* type, void* data, DWORD* size) {
  // Any value type is accepted and REG_EXPAND_SZ is left unexpanded; callers test the type
  // themselves.
  return RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_ANY | RRF_NOEXPAND, type, data, size);
}

void SetValue(const wchar_t* key, const wchar_t* value, DWORD type, const void* data, DWORD size) {
  HKEY handle = nullptr;
  // Creates the key when it is absent; failures to create it or to set the value are dropped
  // silently.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) ==
      ERROR_SUCCESS) {
    RegSetValueExW(handle, value, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(handle);
  }
}

}  // namespace

bool ReadDword(const wchar_t* key, const wchar_t* value, DWORD* data) {
  DWORD type = 0;
  DWORD size = sizeof(*data);
  // True only for a REG_DWORD that fits; a larger value fails with a too-small buffer.
  return QueryValue(key, value, &type, data, &size) == ERROR_SUCCESS && type == REG_DWORD;
}

bool ValueExists(const wchar_t* key, const wchar_t* value) {
  DWORD type = 0;
  DWORD size = 0;
  return QueryValue(key, value, &type, nullptr, &size) == ERROR_SUCCESS;
}

std::wstring ReadString(const wchar_t* key, const wchar_t* value) {
  wchar_t buffer[600] = {};
  DWORD type = 0;
  // One character is held back so that the zeroed buffer stays terminated even when the stored
  // string is not. Absent, non-REG_SZ or too-long values give "<missing>".
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  if (QueryValue(key, value, &type, buffer, &size) != ERROR_SUCCESS || type != REG_SZ) return L"<missing>";
  return buffer;
}

void WriteDword(const wchar_t* key, const wchar_t* value, DWORD data) {
  SetValue(key, value, REG_DWORD, &data, sizeof(data));
}

void WriteQword(const wchar_t* key, const wchar_t* value, uint64_t data) {
  SetValue(key, value, REG_QWORD, &data, sizeof(data));
}

void WriteString(const wchar_t* key, const wchar_t* value, const std::wstring& data) {
  SetValue(key, value, REG_SZ, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

void DeleteValue(const wchar_t* key, const wchar_t* value) { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, value); }

std::wstring OutputFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"MV_E2E_OUT", buffer, MAX_PATH);
  // A result of 0 means unset and MAX_PATH or more means too long; both fall back to the default
  // folder.
  return length == 0 || length >= MAX_PATH ? L"C:\\mv-e2e" : buffer;
}

bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    DWORD written = 0;
    // WriteFile takes a DWORD length, so at most 1 GiB goes per call: 3.5 GiB is written as 1, 1,
    // 1 and 0.5 GiB. The loop stops at the first short or failed write.
    const DWORD piece = static_cast<DWORD>(bytes.size() - done > (1u << 30) ? (1u << 30) : bytes.size() - done);
    ok = WriteFile(file, bytes.data() + done, piece, &written, nullptr) && written == piece;
    done += written;
  }
  CloseHandle(file);
  return ok;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<uint8_t> TrimRequest(const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  // A 28-byte DEVICE_MANAGE_DATA_SET_ATTRIBUTES header padded to 32, then 16-byte ranges, each a
  // start offset and a length; two ranges make 64 bytes.
  std::vector<uint8_t> buffer(32 + ranges.size() * 16, 0);
  auto put32 = [&](size_t at, uint32_t value) { memcpy(buffer.data() + at, &value, 4); };
  put32(0, 28);  // Size
  put32(4, 1);   // DeviceDsmAction_Trim
  // The flag and parameter-block fields stay zero; only the range offset and total range length
  // are set.
  put32(20, 32);
  put32(24, static_cast<uint32_t>(ranges.size() * 16));
  for (size_t i = 0; i < ranges.size(); ++i) {
    memcpy(buffer.data() + 32 + i * 16, &ranges[i].first, 8);
    memcpy(buffer.data() + 32 + i * 16 + 8, &ranges[i].second, 8);
  }
  return buffer;
}

Reply Trim(Device& disk, const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  std::vector<uint8_t> request = TrimRequest(ranges);
  return disk.Control(mv::code::kStorageManageDataSetAttributes, request.data(), static_cast<uint32_t>(request.size()),
                      nullptr, 0);
}

}  // namespace e2e
