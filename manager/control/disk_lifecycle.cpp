// Creating, announcing, removing and formatting RAM disks.
#include <windows.h>
#include <dbt.h>
#include <winioctl.h>

#include <stdio.h>

#include "control/device_handle.h"
#include "control/driver_control.h"

namespace {

using control::Device;

// Each broadcast waits up to this long; SendMessageTimeoutW applies the timeout to every receiving
// window in turn, and SMTO_ABORTIFHUNG skips windows that are already hung, so one stuck window
// cannot hold up a removal for good.
constexpr UINT kBroadcastTimeoutMs = 4000;
// FormatDisk sleeps this long after each DBT_DEVNODES_CHANGED it sends: once between the dismount
// and the format request, and once before the arrival notice.
constexpr DWORD kFormatSettleMs = 200;

// The answer in `result` is never read, so a window that refuses DBT_DEVICEQUERYREMOVE does not
// stop the removal that follows. SMTO_BLOCK keeps the calling thread from handling other messages
// while it waits.
void Broadcast(WPARAM event, DEV_BROADCAST_VOLUME* volume) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(volume),
                      SMTO_BLOCK | SMTO_ABORTIFHUNG, kBroadcastTimeoutMs, &result);
}

// Builds the volume record that every broadcast here carries; `flags` is 0 or DBTF_MEDIA, and a
// unit mask of 0 names no drive.
DEV_BROADCAST_VOLUME VolumeRecord(uint32_t unitMask, WORD flags) {
  DEV_BROADCAST_VOLUME volume = {};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  volume.dbcv_unitmask = unitMask;
  volume.dbcv_flags = flags;
  return volume;
}
// Receivers read the record's size from dbcv_size, so a change in the struct's packing fails the
// build instead of sending a different layout.
static_assert(sizeof(DEV_BROADCAST_VOLUME) == 20);

// Only A to Z count as drive letters; any other mount point character gets no volume broadcast,
// because it has no unit mask bit.
bool IsUpperLetter(wchar_t c) { return c >= L'A' && c <= L'Z'; }

// Silent when there is no owner window: window-less callers such as RemoveDiskByNumber learn of
// the failure only through the return value and the last error.
void ShowDriverMessage(HWND owner, const wchar_t* templateText, const std::wstring& insert) {
  if (owner != nullptr) ShowInsertMessage(owner, MB_ICONERROR, L"Ram Disk Driver", templateText, {insert});
}

// Read-write, then read-only, then attribute access: the first open that succeeds.
HANDLE OpenDiskDeviceForControl(uint32_t deviceNumber) {
  // When all three opens fail, the last error is the one left by the attribute-only attempt.
  for (ACCESS_MASK access : {ACCESS_MASK(GENERIC_READ | GENERIC_WRITE), ACCESS_MASK(GENERIC_READ),
                             ACCESS_MASK(FILE_READ_ATTRIBUTES)}) {
    HANDLE handle = OpenDiskDevice(deviceNumber, access);
    if (handle != INVALID_HANDLE_VALUE) return handle;
  }
  return INVALID_HANDLE_VALUE;
}

// Opens the volume "\\.\X:" with the letter written over the space at index 4, so 'R' gives
// "\\.\R:". It tries the same three access levels as the disk device, most to least.
HANDLE OpenVolumeForControl(wchar_t letter) {
  wchar_t path[] = L"\\\\.\\ :";
  path[4] = letter;
  for (DWORD access : {DWORD(GENERIC_READ | GENERIC_WRITE), DWORD(GENERIC_READ), DWORD(FILE_READ_ATTRIBUTES)}) {
    HANDLE handle = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_NO_BUFFERING, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
  }
  return INVALID_HANDLE_VALUE;
}

// The result is ignored: locking, dismounting and unlocking are done where they can be, and a
// volume that refuses them is still handled by the steps after.
void Control(HANDLE device, DWORD code) {
  DWORD returned = 0;
  DeviceIoControl(device, code, nullptr, 0, nullptr, 0, &returned, nullptr);
}

}  // namespace

// Announces the volume twice, first plain and then with DBTF_MEDIA, and then sends a device-tree
// change with no record.
void NotifyDriveArrival(wchar_t driveLetter) {
  DEV_BROADCAST_VOLUME volume = VolumeRecord(control::UnitMaskOfLetter(driveLetter), 0);
  Broadcast(DBT_DEVICEARRIVAL, &volume);
  volume.dbcv_flags = DBTF_MEDIA;
  Broadcast(DBT_DEVICEARRIVAL, &volume);
  Broadcast(DBT_DEVNODES_CHANGED, nullptr);
}

// The record is both input and output of the create request, so the driver's answer fills in
// DeviceNumber. The Device scope closes the control handle before the mount point is defined. A
// null or empty mount point ends the call right after the number is handed back.
bool CreateDisk(HWND window, const control::RamDiskGeometry& geometry, int64_t imageOffset, uint32_t flags,
                const wchar_t* mountPoint, uint32_t* deviceNumber) {
  HANDLE connected = ConnectToDriver(window);
  if (connected == INVALID_HANDLE_VALUE) return false;
  RAMDISK_CREATE_DATA record;
  {
    Device control(connected);
    SetStatusText(window, L"Creating virtual disk...");
    record = control::BuildCreateRecord(geometry, imageOffset, flags, mountPoint);
    DWORD returned = 0;
    if (!DeviceIoControl(control.get(), IOCTL_RAMDISK_CREATE_DEVICE, &record, RAMDISK_MANAGER_RECORD_SIZE, &record,
                         RAMDISK_MANAGER_RECORD_SIZE, &returned, nullptr)) {
      if (window != nullptr) ShowSystemError(window, L"Error creating virtual disk:");
      return false;
    }
  }
  if (deviceNumber != nullptr) *deviceNumber = record.DeviceNumber;
  if (mountPoint == nullptr || mountPoint[0] == L'\0') return true;

  SetStatusText(window, L"Creating mount point...");
  wchar_t target[MAX_PATH];
  // For device number 3 the target is "\Device\Memvault3". _snwprintf leaves no terminator when it
  // truncates, so the next line writes one.
  _snwprintf(target, MAX_PATH, L"\\Device\\Memvault%u", record.DeviceNumber);
  target[MAX_PATH - 1] = L'\0';
  // The disk stays usable by its device name when the letter cannot be defined.
  if (!DefineDosDeviceW(DDD_RAW_TARGET_PATH, mountPoint, target) && window != nullptr) {
    ShowSystemError(window, L"Error creating mount point:");
  }
  if (IsUpperLetter(mountPoint[0])) {
    SetStatusText(window, L"Notifying applications that device has been created...");
    NotifyDriveArrival(mountPoint[0]);
  }
  // The call counts as a success even when DefineDosDeviceW failed without a window to report it,
  // so the last error is reset.
  SetLastError(ERROR_SUCCESS);
  return true;
}

// The window-less overload skips the early driver check and shows no message; failures reach the
// caller only through the last error.
bool CreateRamDisk(wchar_t driveLetter, uint64_t sizeInBytes, bool dynamic, uint32_t* deviceNumber) {
  return CreateRamDisk(nullptr, driveLetter, sizeInBytes, dynamic, deviceNumber);
}

bool CreateRamDisk(HWND window, wchar_t driveLetter, uint64_t sizeInBytes, bool dynamic, uint32_t* deviceNumber) {
  // DiskSize is signed, so a size of 2^63 or more would turn negative there; such sizes are
  // refused before anything is sent.
  if (sizeInBytes > static_cast<uint64_t>(INT64_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (window != nullptr) {
    // The window reports only what keeps the driver from being reached (not installed, not
    // startable, another version); the creation itself stays silent. Its caption carries the
    // progress texts meanwhile and gets its own text back afterwards.
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    HANDLE connected = ConnectToDriver(window);
    // The error is taken before SetWindowTextW, which may overwrite it.
    const DWORD error = GetLastError();
    SetWindowTextW(window, caption);
    if (connected == INVALID_HANDLE_VALUE) {
      SetLastError(error);
      return false;
    }
    // This connection only proves that the driver can be reached; CreateDisk connects again
    // itself, with no window.
    CloseDeviceHandle(connected);
  }
  control::RamDiskGeometry geometry;
  geometry.DiskSize = static_cast<int64_t>(sizeInBytes);
  const std::wstring mountPoint = control::MountPointOfLetter(driveLetter);
  // An empty mount point from MountPointOfLetter becomes nullptr, so the disk is created without a
  // letter and with no broadcast.
  return CreateDisk(nullptr, geometry, 0, control::RamDiskFlags(dynamic), mountPoint.empty() ? nullptr : mountPoint.c_str(),
                    deviceNumber);
}

// Removes by number through the control device; RemoveDisk uses it only when ejecting the media
// fails.
bool ForceRemoveDevice(uint32_t deviceNumber) {
  Device control(OpenDeviceByPath(control::kControlDevicePath, GENERIC_READ | GENERIC_WRITE));
  if (!control.valid()) return false;
  DWORD returned = 0;
  return DeviceIoControl(control.get(), IOCTL_RAMDISK_REMOVE_DEVICE, &deviceNumber, sizeof deviceNumber, nullptr, 0,
                         &returned, nullptr) != 0;
}

// True when the volume or disk behind `device` is a RAM disk other than `deviceNumber`.
bool LeadsToAnotherDisk(HANDLE device, uint32_t deviceNumber) {
  alignas(8) uint8_t answer[control::kQueryBufferSize] = {};
  DWORD returned = 0;
  RAMDISK_CREATE_DATA record;
  // Any failed step gives false, so a volume that does not answer the RAM disk query counts as
  // this disk and is removed through its letter.
  return DeviceIoControl(device, IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer, sizeof answer, &returned, nullptr) &&
         control::ParseQueryAnswer(answer, returned, record) && record.DeviceNumber != deviceNumber;
}

bool RemoveDisk(HWND window, uint32_t deviceNumber, const wchar_t* mountPoint) {
  const std::wstring mount = mountPoint != nullptr ? mountPoint : L"";
  wchar_t letter = L'\0';
  HANDLE opened = INVALID_HANDLE_VALUE;
  if (mountPoint != nullptr) {
    // A letter of '\0' means the mount point has a form this function cannot remove.
    letter = control::RemovalMountPointLetter(mount);
    if (letter == L'\0') {
      ShowDriverMessage(window, L"Unsupported mount point: '%1'", mount);
      SetLastError(ERROR_INVALID_FUNCTION);
      return false;
    }
    SetStatusText(window, L"Opening device...");
    opened = OpenVolumeForControl(letter);
    if (opened != INVALID_HANDLE_VALUE && LeadsToAnotherDisk(opened, deviceNumber)) {
      // The letter was defined twice and now leads to another RAM disk: that one stays, with
      // its letter, and this disk goes by its number.
      CloseDeviceHandle(opened);
      opened = OpenDiskDeviceForControl(deviceNumber);
      // With mountPoint cleared, the letter removal and the registry clean-up after the eject are
      // skipped, so the other disk keeps its letter.
      mountPoint = nullptr;
    } else if (IsUpperLetter(letter)) {
      SetStatusText(window, L"Notifying applications that device is being removed...");
      DEV_BROADCAST_VOLUME volume = VolumeRecord(control::UnitMaskOfLetter(letter), 0);
      Broadcast(DBT_DEVICEQUERYREMOVE, &volume);
      Broadcast(DBT_DEVICEREMOVEPENDING, &volume);
    }
  } else {
    SetStatusText(window, L"Opening device...");
    opened = OpenDiskDeviceForControl(deviceNumber);
  }
  if (opened == INVALID_HANDLE_VALUE) {
    if (window != nullptr) ShowSystemError(window, L"Error opening device:");
    return false;
  }
  {
    Device device(opened);
    // A failed version check only stops the removal when it leaves an error set. That error is
    // saved first because showing the message may change it.
    if (!CheckDriverVersion(device.get()) && GetLastError() != ERROR_SUCCESS) {
      const DWORD error = GetLastError();
      ShowDriverMessage(window, L"Not an Ram Disk: '%1'", mount);
      SetLastError(error);
      return false;
    }
    SetStatusText(window, L"Flushing file buffers...");
    // Flush, lock, dismount and lock again, all with results ignored. The removal continues even
    // when the volume is in use.
    FlushFileBuffers(device.get());
    SetStatusText(window, L"Locking volume...");
    Control(device.get(), FSCTL_LOCK_VOLUME);
    SetStatusText(window, L"Dismounting filesystem...");
    Control(device.get(), FSCTL_DISMOUNT_VOLUME);
    Control(device.get(), FSCTL_LOCK_VOLUME);
    SetStatusText(window, L"");

    // With a window, the device must also answer a query before it is ejected; window-less callers
    // skip this check.
    if (window != nullptr) {
      alignas(8) uint8_t answer[control::kQueryBufferSize] = {};
      DWORD returned = 0;
      if (!DeviceIoControl(device.get(), IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer, sizeof answer, &returned,
                           nullptr)) {
        ShowSystemError(window, L"Error communicating with device:");
        return false;
      }
    }

    SetStatusText(window, L"Removing device...");
    DWORD returned = 0;
    // Eject is tried first; only when it fails does the control device remove the disk by its
    // number.
    if (!DeviceIoControl(device.get(), IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0, &returned, nullptr) &&
        !ForceRemoveDevice(deviceNumber)) {
      if (window != nullptr) ShowSystemError(window, L"Error removing device:");
      return false;
    }
    Control(device.get(), FSCTL_UNLOCK_VOLUME);
  }

  // Reached with a mount point only when the letter still led to this disk.
  if (mountPoint != nullptr) {
    SetStatusText(window, L"Removing drive letter...");
    const wchar_t drive[] = {letter, L':', L'\0'};
    if (!DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive, nullptr) && window != nullptr) {
      ShowSystemError(window, L"Error removing drive letter:");
    }
    const std::wstring explorer = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
    // The explorer's remembered entries for the letter are deleted under both keys; a missing key
    // is not an error here.
    RegDeleteKeyW(HKEY_CURRENT_USER, (explorer + L"MountPoints\\" + letter).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, (explorer + L"MountPoints2\\" + letter).c_str());
    // A letter outside A to Z gets a unit mask of 0.
    DEV_BROADCAST_VOLUME volume = VolumeRecord(IsUpperLetter(letter) ? control::UnitMaskOfLetter(letter) : 0, 0);
    Broadcast(DBT_DEVICEREMOVECOMPLETE, &volume);
    Broadcast(DBT_DEVNODES_CHANGED, nullptr);
  }
  SetStatusText(window, L"OK.");
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Queries the disk's letter, locks and dismounts it, asks the driver to format, unlocks, and only
// after the handle is closed announces the volume again.
bool FormatDisk(uint32_t deviceNumber) {
  wchar_t letter = L'\0';
  {
    Device device(OpenDiskDeviceForControl(deviceNumber));
    if (!device.valid()) return false;
    alignas(8) uint8_t answer[control::kQueryBufferSize] = {};
    DWORD returned = 0;
    RAMDISK_CREATE_DATA record;
    if (!DeviceIoControl(device.get(), IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer, sizeof answer, &returned,
                         nullptr)) {
      return false;
    }
    if (!control::ParseQueryAnswer(answer, returned, record)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    // A DriveLetter of 0 later skips the arrival notice.
    letter = static_cast<wchar_t>(record.DriveLetter);
    Control(device.get(), FSCTL_LOCK_VOLUME);
    Control(device.get(), FSCTL_DISMOUNT_VOLUME);
    Broadcast(DBT_DEVNODES_CHANGED, nullptr);
    Sleep(kFormatSettleMs);
    // The driver builds the new volume itself and reads nothing of the parameters.
    uint8_t parameters[control::kFormatParametersSize] = {};
    if (!DeviceIoControl(device.get(), IOCTL_DISK_FORMAT_TRACKS, parameters, sizeof parameters, nullptr, 0, &returned,
                         nullptr)) {
      return false;
    }
    Control(device.get(), FSCTL_UNLOCK_VOLUME);
  }
  Broadcast(DBT_DEVNODES_CHANGED, nullptr);
  Sleep(kFormatSettleMs);
  // A disk without a letter has no volume to announce.
  if (IsUpperLetter(letter)) NotifyDriveArrival(letter);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool RemoveDiskByNumber(uint32_t deviceNumber) {
  alignas(8) uint8_t answer[control::kQueryBufferSize] = {};
  RAMDISK_CREATE_DATA record;
  // Both the query and the parse must succeed; a disk that cannot be queried is not removed.
  if (!QueryDevice(deviceNumber, answer, sizeof answer) || !control::ParseQueryAnswer(answer, sizeof answer, record)) {
    return false;
  }
  // A disk without a letter is removed by its number.
  if (record.DriveLetter == 0) return RemoveDisk(nullptr, deviceNumber, nullptr);
  // For a DriveLetter of 'R' the mount point is "R:", which RemoveDisk turns back into the letter.
  const wchar_t mountPoint[] = {static_cast<wchar_t>(record.DriveLetter), L':', L'\0'};
  return RemoveDisk(nullptr, deviceNumber, mountPoint);
}

void RemoveAllDisks() {
  const uint64_t devices = QueryDeviceList();
  // A device list of 0 holds no disk. Each removal's result is ignored, so one disk that stays
  // does not stop the rest.
  if (devices == 0) return;
  for (uint32_t number : control::DeviceNumbers(devices)) RemoveDiskByNumber(number);
}
