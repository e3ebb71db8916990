// The byte-level pieces of the driver control library that need no Win32: the create
// record, the drive-letter forms of a mount point, the recorded-letter test and the
// device bitmap walk. The Win32 side in this folder sends and reads them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "memvault_protocol.h"

namespace control {

// The caller's geometry: the disk size in the cylinders slot; zero fields get the driver's
// defaults.
struct RamDiskGeometry {
  int64_t DiskSize = 0;
  uint32_t MediaType = 0;
  uint32_t TracksPerCylinder = 0;
  uint32_t SectorsPerTrack = 0;
  uint32_t BytesPerSector = 0;
};

// Bytes of a disk device query answer: the record and its image file name behind it.
constexpr uint32_t kQueryBufferSize = 1104;
// IOCTL_DISK_FORMAT_TRACKS input: the size of the system's format-parameters record.
constexpr uint32_t kFormatParametersSize = 20;

// The 64-byte create request: the driver chooses the number, no image file. The drive
// letter goes in only for a mount point of the form "X:".
RAMDISK_CREATE_DATA BuildCreateRecord(const RamDiskGeometry& geometry, int64_t imageOffset, uint32_t flags,
                                      const wchar_t* mountPoint);

// The flags of a memory disk for the disk page: a hard disk, dynamic if asked.
uint32_t RamDiskFlags(bool dynamic);

// The mount point of a drive letter for CreateRamDisk: the upper-cased letter and ":", or
// empty for no letter.
std::wstring MountPointOfLetter(wchar_t letter);

// The letter of a mount point accepted for removal ("X:" or "X:\"), or 0 when malformed.
wchar_t RemovalMountPointLetter(const std::wstring& mountPoint);

// The unit-mask bit of a drive letter in a volume broadcast: bit (letter - 'A') modulo 32.
uint32_t UnitMaskOfLetter(wchar_t letter);

// The bit that one value of the driver's Parameters key adds to the recorded-letter mask:
// a value named "DriveLetter" followed by decimal digits (case-sensitive) whose text starts
// with 'A' to 'Z' adds bit (letter - 'A'); anything else adds nothing.
uint32_t RecordedLetterBit(const std::wstring& valueName, const std::wstring& value);

// The device numbers of a device bitmap, ascending.
std::vector<uint32_t> DeviceNumbers(uint64_t bitmap);

// The record fields that the manager reads from a query answer of `size` bytes; false when
// fewer than the record's 62 reported bytes came back.
bool ParseQueryAnswer(const uint8_t* answer, uint32_t size, RAMDISK_CREATE_DATA& record);

// Whether a failed open or flush of a drive's volume means that no file system is mounted
// there (nothing to flush), rather than a flush that failed.
bool FlushErrorMeansNoVolume(uint32_t error);

}  // namespace control
