// The control protocol between memvault.sys and its callers: control codes, the create
// and query record, flag bits and status values. Shared by the driver (kernel and core)
// and the manager, so it uses fixed-width types only and compiles freestanding.
//
// Windows headers define the standard disk codes and the NTSTATUS values as macros, so
// this header spells them in its own namespace to stay includable beside them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- Private control codes: device type 0x8372, buffered, functions 0x800-0x80C ----
constexpr uint32_t MEMVAULT_DEVICE_TYPE = 0x8372;
constexpr uint32_t IOCTL_RAMDISK_QUERY_VERSION = 0x83722000;
constexpr uint32_t IOCTL_RAMDISK_CREATE_DEVICE = 0x8372E004;
constexpr uint32_t IOCTL_RAMDISK_QUERY_DEVICE = 0x83722008;
constexpr uint32_t IOCTL_RAMDISK_QUERY_DRIVER = 0x8372200C;
constexpr uint32_t IOCTL_RAMDISK_REFERENCE_HANDLE = 0x8372E010;
constexpr uint32_t IOCTL_RAMDISK_SET_DEVICE_FLAGS = 0x83722014;
constexpr uint32_t IOCTL_RAMDISK_REMOVE_DEVICE = 0x8372E018;
constexpr uint32_t IOCTL_RAMDISK_MOUNT_DISK = 0x8372201C;
// On the control device the driver-wide load progress (it latches at 100); on a disk's
// device that disk's own.
constexpr uint32_t IOCTL_RAMDISK_QUERY_MOUNT_PERCENT = 0x83722020;
// Beyond the manager's protocol: saves a disk (or every disk) to its image file now, as
// shutdown does, and answers with the save's status. Input: the u32 device number, or
// RAMDISK_SAVE_ALL_DISKS. Control device only; read and write access.
constexpr uint32_t IOCTL_RAMDISK_SAVE_IMAGE = 0x8372E024;
constexpr uint32_t RAMDISK_SAVE_ALL_DISKS = 0xFFFFFFFF;
// Sets the interval of the periodic save and keeps it as the driver's setting
// (AutoSaveMinutes). Input: u32 minutes, 0 = off. Control device only; read and write
// access.
constexpr uint32_t IOCTL_RAMDISK_SET_AUTOSAVE = 0x8372E028;
// A disk's save state. Input: the u32 device number, or RAMDISK_SAVE_ALL_DISKS for the
// driver's interval alone. Output: RAMDISK_SAVE_STATE. Control device only.
constexpr uint32_t IOCTL_RAMDISK_QUERY_SAVE_STATE = 0x8372202C;
// How a disk's reads and writes were served: counts of those served in the caller's
// thread and of those handed to the disk's worker. Output: RAMDISK_IO_PATHS. Disk devices
// only; for tests and benchmarks.
constexpr uint32_t IOCTL_RAMDISK_QUERY_IO_PATHS = 0x83722030;

namespace mv {

// CTL_CODE(type, function, method, access) as Windows composes it.
constexpr uint32_t ControlCode(uint32_t type, uint32_t function, uint32_t method, uint32_t access) {
  return (type << 16) | (access << 14) | (function << 2) | method;
}
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x800, 0, 0) == IOCTL_RAMDISK_QUERY_VERSION);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x801, 0, 3) == IOCTL_RAMDISK_CREATE_DEVICE);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x802, 0, 0) == IOCTL_RAMDISK_QUERY_DEVICE);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x803, 0, 0) == IOCTL_RAMDISK_QUERY_DRIVER);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x804, 0, 3) == IOCTL_RAMDISK_REFERENCE_HANDLE);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x805, 0, 0) == IOCTL_RAMDISK_SET_DEVICE_FLAGS);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x806, 0, 3) == IOCTL_RAMDISK_REMOVE_DEVICE);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x807, 0, 0) == IOCTL_RAMDISK_MOUNT_DISK);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x808, 0, 0) == IOCTL_RAMDISK_QUERY_MOUNT_PERCENT);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x809, 0, 3) == IOCTL_RAMDISK_SAVE_IMAGE);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x80A, 0, 3) == IOCTL_RAMDISK_SET_AUTOSAVE);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x80B, 0, 0) == IOCTL_RAMDISK_QUERY_SAVE_STATE);
static_assert(ControlCode(MEMVAULT_DEVICE_TYPE, 0x80C, 0, 0) == IOCTL_RAMDISK_QUERY_IO_PATHS);

constexpr uint32_t kDriverVersion = 0x103;
constexpr uint32_t kMaxDevices = 64;
constexpr uint32_t kAnyDeviceNumber = 0xFFFFFFFF;
constexpr uint32_t kDiskDeviceType = 7;  // FILE_DEVICE_DISK

// ---- Standard codes answered on disk devices ----
namespace code {
constexpr uint32_t kDiskGetDriveGeometry = 0x70000;
constexpr uint32_t kDiskGetMediaTypes = 0x70C00;
constexpr uint32_t kCdromGetDriveGeometry = 0x2404C;
constexpr uint32_t kDiskUpdateDriveSize = 0x7C0C8;
constexpr uint32_t kStorageGetMediaTypes = 0x2D0C00;
constexpr uint32_t kDiskGetLengthInfo = 0x7405C;
constexpr uint32_t kDiskGetPartitionInfo = 0x74004;
constexpr uint32_t kDiskGetPartitionInfoEx = 0x70048;
constexpr uint32_t kDiskIsWritable = 0x70024;
constexpr uint32_t kDiskVerify = 0x70014;
constexpr uint32_t kDiskCheckVerify = 0x74800;
constexpr uint32_t kCdromCheckVerify = 0x24800;
constexpr uint32_t kStorageCheckVerify2 = 0x2D0800;
constexpr uint32_t kStorageCheckVerify = 0x2D4800;
constexpr uint32_t kDiskMediaRemoval = 0x74804;
constexpr uint32_t kStorageMediaRemoval = 0x2D4804;
constexpr uint32_t kDiskEjectMedia = 0x74808;
constexpr uint32_t kStorageEjectMedia = 0x2D4808;
constexpr uint32_t kDiskSetPartitionInfo = 0x7C008;
constexpr uint32_t kDiskSetPartitionInfoEx = 0x7C04C;
constexpr uint32_t kDiskFormatTracks = 0x7C018;
constexpr uint32_t kDiskFormatTracksEx = 0x7C02C;
constexpr uint32_t kDiskGrowPartition = 0x7C0D0;
constexpr uint32_t kStorageGetHotplugInfo = 0x2D0C14;
constexpr uint32_t kMountdevQueryDeviceName = 0x4D0008;
constexpr uint32_t kDiskUpdateProperties = 0x70140;
constexpr uint32_t kCdromGetLastSession = 0x24038;
constexpr uint32_t kCdromReadToc = 0x24000;
constexpr uint32_t kStorageQueryProperty = 0x2D1400;
constexpr uint32_t kStorageManageDataSetAttributes = 0x2D9404;
}  // namespace code

// ---- Status values (NTSTATUS) that the protocol answers with ----
using NtStatus = int32_t;
namespace status {
constexpr NtStatus kSuccess = 0;
constexpr NtStatus kPending = 0x00000103;
constexpr NtStatus kBufferOverflow = static_cast<NtStatus>(0x80000005);
constexpr NtStatus kUnsuccessful = static_cast<NtStatus>(0xC0000001);
constexpr NtStatus kNotImplemented = static_cast<NtStatus>(0xC0000002);
constexpr NtStatus kInvalidParameter = static_cast<NtStatus>(0xC000000D);
constexpr NtStatus kInvalidDeviceRequest = static_cast<NtStatus>(0xC0000010);
constexpr NtStatus kEndOfFile = static_cast<NtStatus>(0xC0000011);
constexpr NtStatus kNoMediaInDevice = static_cast<NtStatus>(0xC0000013);
constexpr NtStatus kNonexistentSector = static_cast<NtStatus>(0xC0000015);
constexpr NtStatus kNoMemory = static_cast<NtStatus>(0xC0000017);
constexpr NtStatus kAccessDenied = static_cast<NtStatus>(0xC0000022);
constexpr NtStatus kBufferTooSmall = static_cast<NtStatus>(0xC0000023);
constexpr NtStatus kObjectNameNotFound = static_cast<NtStatus>(0xC0000034);
constexpr NtStatus kObjectNameCollision = static_cast<NtStatus>(0xC0000035);
constexpr NtStatus kObjectNameInvalid = static_cast<NtStatus>(0xC0000033);
constexpr NtStatus kObjectPathNotFound = static_cast<NtStatus>(0xC000003A);
constexpr NtStatus kQuotaExceeded = static_cast<NtStatus>(0xC0000044);
constexpr NtStatus kDiskFull = static_cast<NtStatus>(0xC000007F);
constexpr NtStatus kSharingViolation = static_cast<NtStatus>(0xC0000043);
constexpr NtStatus kDeviceNotConnected = static_cast<NtStatus>(0xC000009D);
constexpr NtStatus kDeletePending = static_cast<NtStatus>(0xC0000056);
constexpr NtStatus kInsufficientResources = static_cast<NtStatus>(0xC000009A);
constexpr NtStatus kWorkingSetQuota = static_cast<NtStatus>(0xC00000A1);
constexpr NtStatus kMediaWriteProtected = static_cast<NtStatus>(0xC00000A2);
constexpr NtStatus kNotSupported = static_cast<NtStatus>(0xC00000BB);
constexpr NtStatus kDriverInternalError = static_cast<NtStatus>(0xC0000183);
constexpr NtStatus kInvalidBufferSize = static_cast<NtStatus>(0xC0000206);
constexpr NtStatus kConnectionReset = static_cast<NtStatus>(0xC000020D);
constexpr NtStatus kDiskCorruptError = static_cast<NtStatus>(0xC0000032);
}  // namespace status

constexpr bool Succeeded(NtStatus s) { return s >= 0; }

}  // namespace mv

// ---- Flag bits of RAMDISK_CREATE_DATA::Flags ----
constexpr uint32_t RAMDISK_READONLY = 0x00000001;
constexpr uint32_t RAMDISK_REMOVABLE = 0x00000002;
constexpr uint32_t RAMDISK_DEVICE_TYPE_MASK = 0x000000F0;
constexpr uint32_t RAMDISK_DEVICE_TYPE_HD = 0x00000010;
constexpr uint32_t RAMDISK_DEVICE_TYPE_FD = 0x00000020;
constexpr uint32_t RAMDISK_DEVICE_TYPE_CD = 0x00000030;
constexpr uint32_t RAMDISK_TYPE_MASK = 0x00000F00;
constexpr uint32_t RAMDISK_TYPE_FILE = 0x00000100;
constexpr uint32_t RAMDISK_TYPE_VM = 0x00000200;
constexpr uint32_t RAMDISK_TYPE_PROXY = 0x00000300;
constexpr uint32_t RAMDISK_IMAGE_MODIFIED = 0x00010000;
constexpr uint32_t RAMDISK_OPTION_DYNAMIC = 0x00020000;

// The create request's input and output, the query request's output, and the record the
// driver builds when it re-creates a recorded disk. Little-endian; the image file name
// (UTF-16, not terminated) starts at FileName and runs for FileNameLength bytes.
struct RAMDISK_CREATE_DATA {
  uint32_t DeviceNumber;
  uint32_t Reserved;        // alignment, zero
  int64_t DiskSize;         // the cylinders slot of the 24-byte disk geometry at 8..31
  uint32_t MediaType;
  uint32_t TracksPerCylinder;
  uint32_t SectorsPerTrack;
  uint32_t BytesPerSector;
  int64_t ImageOffset;
  uint64_t AllocatedSize;
  uint32_t Flags;
  char16_t DriveLetter;
  uint16_t FileNameLength;
  char16_t FileName[4];
};
static_assert(offsetof(RAMDISK_CREATE_DATA, DeviceNumber) == 0);
static_assert(offsetof(RAMDISK_CREATE_DATA, DiskSize) == 8);
static_assert(offsetof(RAMDISK_CREATE_DATA, MediaType) == 16);
static_assert(offsetof(RAMDISK_CREATE_DATA, TracksPerCylinder) == 20);
static_assert(offsetof(RAMDISK_CREATE_DATA, SectorsPerTrack) == 24);
static_assert(offsetof(RAMDISK_CREATE_DATA, BytesPerSector) == 28);
static_assert(offsetof(RAMDISK_CREATE_DATA, ImageOffset) == 32);
static_assert(offsetof(RAMDISK_CREATE_DATA, AllocatedSize) == 40);
static_assert(offsetof(RAMDISK_CREATE_DATA, Flags) == 48);
static_assert(offsetof(RAMDISK_CREATE_DATA, DriveLetter) == 52);
static_assert(offsetof(RAMDISK_CREATE_DATA, FileNameLength) == 54);
static_assert(offsetof(RAMDISK_CREATE_DATA, FileName) == 56);
static_assert(sizeof(RAMDISK_CREATE_DATA) == 64);

// A create request must hold 62 + FileNameLength bytes (62, not 56, though the name starts
// at 56); the manager sends 64 + FileNameLength. A query answer needs 66 + FileNameLength
// bytes of output and reports 62 + FileNameLength.
constexpr uint32_t RAMDISK_CREATE_MIN_INPUT = 62;
constexpr uint32_t RAMDISK_QUERY_MIN_OUTPUT = 66;
constexpr uint32_t RAMDISK_QUERY_INFORMATION_BASE = 62;
constexpr uint32_t RAMDISK_MANAGER_RECORD_SIZE = 64;

struct RAMDISK_SET_DEVICE_FLAGS {
  uint32_t FlagsToChange;
  uint32_t FlagValues;
};
static_assert(offsetof(RAMDISK_SET_DEVICE_FLAGS, FlagsToChange) == 0);
static_assert(offsetof(RAMDISK_SET_DEVICE_FLAGS, FlagValues) == 4);
static_assert(sizeof(RAMDISK_SET_DEVICE_FLAGS) == 8);

// The answer of IOCTL_RAMDISK_QUERY_SAVE_STATE. Times are system times (100 ns since
// 1601, UTC); 0 means never.
struct RAMDISK_SAVE_STATE {
  uint32_t DeviceNumber;     // as asked; RAMDISK_SAVE_ALL_DISKS for the interval alone
  int32_t LastSaveStatus;    // NTSTATUS of the last save attempt, 0 when none was made
  uint64_t LastSavedTime;    // the last save that succeeded
  uint64_t LastAttemptTime;  // the last save attempt, whatever its result
  uint32_t Flags;            // RAMDISK_SAVE_STATE_* bits
  uint32_t AutoSaveMinutes;  // the driver's interval of the periodic save, 0 = off
};
static_assert(offsetof(RAMDISK_SAVE_STATE, DeviceNumber) == 0);
static_assert(offsetof(RAMDISK_SAVE_STATE, LastSaveStatus) == 4);
static_assert(offsetof(RAMDISK_SAVE_STATE, LastSavedTime) == 8);
static_assert(offsetof(RAMDISK_SAVE_STATE, LastAttemptTime) == 16);
static_assert(offsetof(RAMDISK_SAVE_STATE, Flags) == 24);
static_assert(offsetof(RAMDISK_SAVE_STATE, AutoSaveMinutes) == 28);
static_assert(sizeof(RAMDISK_SAVE_STATE) == 32);

struct RAMDISK_IO_PATHS {
  uint64_t FastReads;
  uint64_t FastWrites;
  uint64_t WorkerReads;
  uint64_t WorkerWrites;
};
static_assert(offsetof(RAMDISK_IO_PATHS, FastReads) == 0);
static_assert(offsetof(RAMDISK_IO_PATHS, FastWrites) == 8);
static_assert(offsetof(RAMDISK_IO_PATHS, WorkerReads) == 16);
static_assert(offsetof(RAMDISK_IO_PATHS, WorkerWrites) == 24);
static_assert(sizeof(RAMDISK_IO_PATHS) == 32);

constexpr uint32_t RAMDISK_SAVE_STATE_HAS_IMAGE = 0x1;      // the disk has an image file to save to
constexpr uint32_t RAMDISK_SAVE_STATE_CHANGED = 0x2;        // written (or never saved) since its image matched
