// Opening the driver's devices, starting its service, the version check, the device list
// and the recorded drive letters.
#include <windows.h>
#include <winternl.h>

#include <stdio.h>

#include <algorithm>

#include "control/device_handle.h"
#include "control/driver_control.h"
#include "control/recorded_slots.h"

namespace {

using control::Device;

// OBJ_CASE_INSENSITIVE, so the kernel path matches the device name whatever its letter case.
constexpr ULONG kObjCaseInsensitive = 0x40;
constexpr ULONG kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kSynchronousNonDirectory = 0x20 | 0x40;  // FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE

// Closes a service control manager handle when it leaves scope; copying is deleted so that two
// objects never hold and close the same handle.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_ != nullptr) {
      // The close would otherwise overwrite the error of the failed service call, which the caller
      // of StartDriverService reads after both handles are gone.
      const DWORD error = GetLastError();
      CloseServiceHandle(handle_);
      SetLastError(error);
    }
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

// With no owner window the error stays unreported, which matches the silent mode of the callers.
void ShowDriverError(HWND owner, const wchar_t* text) {
  if (owner != nullptr) MessageBoxW(owner, text, L"Ram Disk Driver", MB_OK | MB_ICONERROR);
}

constexpr const wchar_t* kVersionMismatch =
    L"The version of the Ram Disk Driver (vexel.sys) installed on this system does not match the version of this "
    L"control program. Please reinstall Ram Disk Driver to make sure that all components of it on this system are "
    L"from the same install package. You may have to restart your computer if you still see this message after "
    L"reinstalling.";

// Reports a failed service start as the driver's installation state explains it.
void ReportLoadFailure(HWND window, DWORD error) {
  if (window == nullptr) return;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      ShowDriverError(window, L"Cannot load vexel.sys. Please re-install Ram Disk Driver.");
      break;
    case ERROR_SERVICE_DISABLED:
      ShowDriverError(window, L"The Ram Disk Driver is disabled.");
      break;
    case ERROR_SERVICE_DOES_NOT_EXIST:
      ShowDriverError(window, L"The Ram Disk Driver is not installed. Please re-install Ram Disk.");
      break;
    default:
      ShowSystemError(window, L"Error loading Ram Disk Driver:");
      break;
  }
  // MessageBoxW may change the last error, so it is restored and the caller of ConnectToDriver
  // sees the service error.
  SetLastError(error);
}

// A request with no input into a small output; the byte count comes back in `returned`.
bool Ask(HANDLE device, DWORD code, void* output, DWORD size, DWORD& returned) {
  // Set to zero first, so a failed request reports no bytes.
  returned = 0;
  return DeviceIoControl(device, code, nullptr, 0, output, size, &returned, nullptr) != 0;
}

}  // namespace

void CloseDeviceHandle(HANDLE handle) {
  // Both INVALID_HANDLE_VALUE and null mean no handle, so a result of OpenDeviceByPath can be
  // passed here without a check.
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  const DWORD error = GetLastError();
  NtClose(handle);
  SetLastError(error);
}

// Opens a kernel device path through the native API, because such paths have no Win32 name.
// Failure returns INVALID_HANDLE_VALUE, as CreateFileW does, with the NTSTATUS turned into a Win32
// error.
HANDLE OpenDeviceByPath(const wchar_t* kernelPath, ACCESS_MASK access) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kernelPath);
  OBJECT_ATTRIBUTES attributes = {};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = nullptr;
  attributes.ObjectName = &name;
  attributes.Attributes = kObjCaseInsensitive;
  IO_STATUS_BLOCK io = {};
  HANDLE handle = nullptr;
  // SYNCHRONIZE is added because synchronous I/O (FILE_SYNCHRONOUS_IO_NONALERT) requires that
  // access on the handle.
  const NTSTATUS status =
      NtOpenFile(&handle, access | SYNCHRONIZE, &attributes, &io, kShareReadWrite, kSynchronousNonDirectory);
  // Negative NTSTATUS values are the warning and error codes; success and informational codes are
  // zero or above.
  if (status < 0) {
    SetLastError(RtlNtStatusToDosError(status));
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// Device 3, for example, opens "\Device\Memvault3".
HANDLE OpenDiskDevice(uint32_t deviceNumber, ACCESS_MASK access) {
  wchar_t path[MAX_PATH];
  _snwprintf(path, MAX_PATH, L"\\Device\\Memvault%u", deviceNumber);
  // _snwprintf writes no terminator when the text fills the buffer, so the last character is
  // forced to one.
  path[MAX_PATH - 1] = L'\0';
  return OpenDeviceByPath(path, access);
}

bool StartDriverService(const wchar_t* serviceName) {
  // Access 0 only connects to the manager; the service itself is then opened with SERVICE_START
  // alone.
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, 0));
  if (manager.get() == nullptr) return false;
  ServiceHandle service(OpenServiceW(manager.get(), serviceName, SERVICE_START));
  if (service.get() == nullptr) return false;
  if (StartServiceW(service.get(), 0, nullptr)) return true;
  // A service that is already running counts as started, so repeated calls from the retry loop in
  // ConnectToDriver succeed.
  return GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
}

bool CheckDriverVersion(HANDLE device) {
  uint32_t version = 0;
  DWORD returned = 0;
  if (!Ask(device, IOCTL_RAMDISK_QUERY_VERSION, &version, sizeof version, returned)) return false;
  // Error 0 with false tells a device of this driver with another version apart from a
  // device that is not of this driver.
  SetLastError(ERROR_SUCCESS);
  return returned >= sizeof version && version == mv::kDriverVersion;
}

// Opens the control device, starting the service while the device is missing, and then checks the
// version. The handle returned belongs to the caller; on failure the last error tells why.
HANDLE ConnectToDriver(HWND window) {
  for (int loads = 0;;) {
    SetStatusText(window, L"Opening the Ram Disk Driver...");
    HANDLE device = OpenDeviceByPath(control::kControlDevicePath, GENERIC_READ | GENERIC_WRITE);
    if (device == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // A started service may take a moment to make its control device; the attempts are
      // bounded so that a service that never makes it cannot hold the caller forever.
      if (error != ERROR_FILE_NOT_FOUND || loads == control::kMaxLoadAttempts) {
        if (window != nullptr) ShowSystemError(window, L"Error controlling the Ram Disk driver:");
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
      }
      // The first start runs at once and each later one waits 100 ms. With kMaxLoadAttempts at 50,
      // the loop gives up after 50 starts and about 4.9 seconds of waiting.
      if (loads > 0) Sleep(100);
      ++loads;
      SetStatusText(window, L"Loading the Ram Disk Driver...");
      if (!StartDriverService(control::kServiceName)) {
        ReportLoadFailure(window, GetLastError());
        return INVALID_HANDLE_VALUE;
      }
      // Keeps the status window responsive while the service comes up.
      PumpMessages();
      SetStatusText(window, L"The Ram Disk Driver was loaded.");
      continue;
    }
    if (!CheckDriverVersion(device)) {
      CloseDeviceHandle(device);
      ShowDriverError(window, kVersionMismatch);
      // A mismatch is reported as ERROR_INVALID_FUNCTION, whatever error the version query left.
      SetLastError(ERROR_INVALID_FUNCTION);
      return INVALID_HANDLE_VALUE;
    }
    return device;
  }
}

// Bit n of the bitmap stands for disk device n, which is how DeviceNumbers reads it.
uint64_t QueryDeviceList() {
  Device control(OpenDeviceByPath(control::kControlDevicePath, GENERIC_READ));
  if (!control.valid()) return 0;
  uint64_t bitmap = 0;
  DWORD returned = 0;
  if (!Ask(control.get(), IOCTL_RAMDISK_QUERY_DRIVER, &bitmap, sizeof bitmap, returned)) return 0;
  // A zero result with error 0 means the driver has no disks; zero with any other error means the
  // query failed.
  SetLastError(ERROR_SUCCESS);
  return bitmap;
}

// The caller's buffer receives the raw answer, and true needs at least
// RAMDISK_QUERY_INFORMATION_BASE bytes to come back.
bool QueryDevice(uint32_t deviceNumber, void* buffer, uint32_t bufferSize) {
  Device disk(OpenDiskDevice(deviceNumber, FILE_READ_ATTRIBUTES));
  if (!disk.valid()) return false;
  DWORD returned = 0;
  if (!DeviceIoControl(disk.get(), IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, buffer, bufferSize, &returned, nullptr)) {
    return false;
  }
  if (returned < RAMDISK_QUERY_INFORMATION_BASE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

void ListRamDiskDriveLetters(std::vector<std::wstring>& list) {
  list.clear();
  for (uint32_t number : control::DeviceNumbers(QueryDeviceList())) {
    // Aligned and zeroed so the answer can be copied into the record; a shorter answer leaves
    // zeros after its end.
    alignas(8) uint8_t answer[control::kQueryBufferSize] = {};
    RAMDISK_CREATE_DATA record;
    // Disks that cannot be queried, or that have no drive letter, are skipped. Letter 'E' becomes
    // "E:".
    if (QueryDevice(number, answer, sizeof answer) && control::ParseQueryAnswer(answer, sizeof answer, record) &&
        record.DriveLetter != 0) {
      list.push_back(std::wstring(1, static_cast<wchar_t>(record.DriveLetter)) + L":");
    }
  }
}

uint32_t ReadRecordedDriveLetters() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, control::kParametersKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD longestName = 0;
  DWORD longestData = 0;
  uint32_t mask = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName, &longestData,
                       nullptr, nullptr) == ERROR_SUCCESS) {
    // The longest name is counted in characters without its terminator, hence the extra one.
    std::vector<wchar_t> name(longestName + 1);
    // The longest data is counted in bytes; for example, 8 bytes become 4 characters plus one for
    // a terminator.
    std::vector<wchar_t> data(longestData / sizeof(wchar_t) + 1);
    for (DWORD index = 0;; ++index) {
      // RegEnumValueW overwrites both lengths, so each round resets them to the buffers' capacity.
      DWORD nameLength = static_cast<DWORD>(name.size());
      DWORD type = 0;
      // One character is held back, so a string stored without a terminator still ends in one.
      DWORD dataBytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
      // Clearing the buffer keeps the tail of a longer earlier value out of the text read now.
      std::fill(data.begin(), data.end(), L'\0');
      const LONG result = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data.data()), &dataBytes);
      if (result == ERROR_NO_MORE_ITEMS) break;
      // A value that grew since the size query, or one that is not a string, adds nothing.
      if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
      mask |= control::RecordedLetterBit(std::wstring(name.data(), nameLength), std::wstring(data.data()));
    }
  }
  RegCloseKey(key);
  return mask;
}

// Collects every value name of the Parameters key and lets CompleteSlots decide which slots hold a
// whole record.
uint64_t ReadRecordedSlots() {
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
  return control::CompleteSlots(names);
}

// Runs silently, since no window is passed; the service may be started along the way.
bool MountRecordedDisks(uint64_t& devices) {
  HANDLE device = ConnectToDriver(nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  Device control(device);
  // Set to zero first, so a short answer leaves no stray bits.
  devices = 0;
  DWORD returned = 0;
  return Ask(control.get(), IOCTL_RAMDISK_MOUNT_DISK, &devices, sizeof devices, returned);
}

namespace {

// Takes over the handle whether it is valid or not, so a failed open becomes this call's failure
// with the open's error.
bool AskMountPercent(HANDLE handle, uint32_t& percent) {
  Device device(handle);
  if (!device.valid()) return false;
  uint64_t value = 0;
  DWORD returned = 0;
  if (!Ask(device.get(), IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, &value, sizeof value, returned)) return false;
  // The answer is read as 64 bits, but four bytes are enough; the upper half, zeroed beforehand,
  // then stays zero.
  if (returned < sizeof(uint32_t)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // Values above 100 are reported as 100; for example, 150 gives 100.
  percent = static_cast<uint32_t>(value > 100 ? 100 : value);
  return true;
}

}  // namespace

bool QueryMountPercent(uint32_t& percent) {
  return AskMountPercent(OpenDeviceByPath(control::kControlDevicePath, GENERIC_READ), percent);
}

bool QueryDiskMountPercent(uint32_t number, uint32_t& percent) {
  // Numbers from 64 up cannot name a device in the 64-bit bitmap, so they are refused before any
  // open.
  if (number >= 64) return false;
  // Only the attributes: an open for reading would have Windows mount the disk's file system,
  // whose first read waits until the image is loaded, and the loader's window would hang.
  return AskMountPercent(OpenDiskDevice(number, FILE_READ_ATTRIBUTES), percent);
}
