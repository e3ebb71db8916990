// The manager's only door to memvault.sys: opening its devices, starting its service, the
// version check, listing and querying disks, the recorded drive letters, and creating,
// formatting and removing disks. Windows builds only.
//
// Operations return true on success and leave the thread's last-error value describing a
// failure. Those that take a status window write their progress into its caption and show
// failures in message boxes it owns; with no window (nullptr) they are silent.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "control/records.h"

// ---- Devices and the driver (driver_access.cpp) ----
HANDLE OpenDeviceByPath(const wchar_t* kernelPath, ACCESS_MASK access);
HANDLE OpenDiskDevice(uint32_t deviceNumber, ACCESS_MASK access);
// Handles of the two calls above are closed with this (NtClose), keeping the last error.
void CloseDeviceHandle(HANDLE handle);
bool StartDriverService(const wchar_t* serviceName);
bool CheckDriverVersion(HANDLE device);
HANDLE ConnectToDriver(HWND statusWindow);
uint64_t QueryDeviceList();
bool QueryDevice(uint32_t deviceNumber, void* buffer, uint32_t bufferSize);
void ListRamDiskDriveLetters(std::vector<std::wstring>& list);
uint32_t ReadRecordedDriveLetters();
// The slots of the disks recorded in the driver's Parameters key (bit n: all four values of
// slot n exist); 0 when the key cannot be read.
uint64_t ReadRecordedSlots();

// Asks the driver to re-create its recorded disks (they come up asynchronously); the
// bitmap of the devices present at that moment goes to `devices`.
bool MountRecordedDisks(uint64_t& devices);
// The progress of loading the recorded disks' images, 0 to 100.
bool QueryMountPercent(uint32_t& percent);
// Disk `number`'s own load progress (asked of the disk's device); false when there is no
// such disk.
bool QueryDiskMountPercent(uint32_t number, uint32_t& percent);

// ---- Messages (messages.cpp) ----
void ShowSystemError(HWND owner, const wchar_t* prefix);
int ShowInsertMessage(HWND owner, UINT style, const wchar_t* caption, const wchar_t* templateText,
                      const std::vector<std::wstring>& inserts);
void PumpMessages();
// Writes a progress text into the status window's caption, if there is one.
void SetStatusText(HWND statusWindow, const wchar_t* text);

// ---- Disk lifecycle (disk_lifecycle.cpp) ----
bool CreateDisk(HWND statusWindow, const control::RamDiskGeometry& geometry, int64_t imageOffset, uint32_t flags,
                const wchar_t* mountPoint, uint32_t* deviceNumber = nullptr);
bool CreateRamDisk(wchar_t driveLetter, uint64_t sizeInBytes, bool dynamic, uint32_t* deviceNumber = nullptr);
// The same, with a window that reports why the driver cannot be reached (not installed,
// not startable, another version); the creation itself stays silent.
bool CreateRamDisk(HWND statusWindow, wchar_t driveLetter, uint64_t sizeInBytes, bool dynamic,
                   uint32_t* deviceNumber = nullptr);
void NotifyDriveArrival(wchar_t driveLetter);
// A null mount point removes by device number alone.
bool RemoveDisk(HWND statusWindow, uint32_t deviceNumber, const wchar_t* mountPoint);
bool ForceRemoveDevice(uint32_t deviceNumber);
bool FormatDisk(uint32_t deviceNumber);
bool RemoveDiskByNumber(uint32_t deviceNumber);
void RemoveAllDisks();

// ---- Images (disk_image.cpp) ----
// Saves disk `deviceNumber` to its image file now, by the routine the driver runs at
// shutdown; the disk stays online and keeps serving. Errors: ERROR_FILE_NOT_FOUND for no
// such disk, ERROR_BAD_COMMAND for a disk without an image file (its image did not load
// at start, or it was never recorded), ERROR_NOT_READY for a disk being removed, else the
// error of the failed save (e.g. ERROR_PATH_NOT_FOUND when the image folder is missing).
bool SaveDiskImage(uint32_t deviceNumber);
// Flushes the file system on the volume of drive `driveLetter`, so that what it holds in
// its cache reaches the disk. True when flushed, and when no volume is there to flush
// (control::FlushErrorMeansNoVolume); else false with the error.
bool FlushVolume(wchar_t driveLetter);
// Sets the interval of the driver's periodic save (0 = off), which the driver keeps as
// its setting.
bool SetAutoSaveInterval(uint32_t minutes);
// The save state of disk `deviceNumber` (ERROR_FILE_NOT_FOUND: no such disk), or with
// RAMDISK_SAVE_ALL_DISKS only the interval of the periodic save.
bool QuerySaveState(uint32_t deviceNumber, RAMDISK_SAVE_STATE& state);

namespace control {
constexpr const wchar_t* kServiceName = L"Memvault";
constexpr const wchar_t* kControlDevicePath = L"\\Device\\MemvaultCtl";
constexpr const wchar_t* kParametersKey = L"SYSTEM\\CurrentControlSet\\services\\Memvault\\Parameters";
// ConnectToDriver starts the service at most this often before it reports the open error.
constexpr int kMaxLoadAttempts = 50;
}  // namespace control
