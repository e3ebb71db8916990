/*
 * Fills the driver's create record, turns drive letters into mount-point texts and mask bits,
 * walks the device bitmap, copies query answers and sorts flush errors. None of these functions
 * calls Win32; each works only on the values it is given.
 */
#include "control/records.h"

#include <string.h>

namespace control {

RAMDISK_CREATE_DATA BuildCreateRecord(const RamDiskGeometry& geometry, int64_t imageOffset, uint32_t flags,
                                      const wchar_t* mountPoint) {
  RAMDISK_CREATE_DATA record;
  // Zeroing covers the padding and every field not set below, such as the file name.
  memset(&record, 0, sizeof record);
  record.DeviceNumber = mv::kAnyDeviceNumber;
  record.DiskSize = geometry.DiskSize;
  record.MediaType = geometry.MediaType;
  record.TracksPerCylinder = geometry.TracksPerCylinder;
  record.SectorsPerTrack = geometry.SectorsPerTrack;
  record.BytesPerSector = geometry.BytesPerSector;
  record.ImageOffset = imageOffset;
  record.Flags = flags;
  // Only an exact "X:" sets the letter, and the letter is kept in the case it was given; "X:\" or
  // a folder path leaves no letter.
  if (mountPoint != nullptr && mountPoint[0] != L'\0' && mountPoint[1] == L':' && mountPoint[2] == L'\0') {
    record.DriveLetter = static_cast<char16_t>(mountPoint[0]);
  }
  record.FileNameLength = 0;
  return record;
}

uint32_t RamDiskFlags(bool dynamic) {
  return RAMDISK_DEVICE_TYPE_HD | (dynamic ? RAMDISK_OPTION_DYNAMIC : 0);
}

std::wstring MountPointOfLetter(wchar_t letter) {
  // 'e' gives "E:", and a zero letter gives the empty string.
  const wchar_t upper = (letter >= L'a' && letter <= L'z') ? static_cast<wchar_t>(letter - L'a' + L'A') : letter;
  if (upper == L'\0') return std::wstring();
  return std::wstring(1, upper) + L":";
}

// "D:\" gives 'D', while "D:\x" or "D" gives 0.
wchar_t RemovalMountPointLetter(const std::wstring& mountPoint) {
  const bool twoChars = mountPoint.size() == 2 && mountPoint[1] == L':';
  const bool threeChars = mountPoint.size() == 3 && mountPoint[1] == L':' && mountPoint[2] == L'\\';
  return (twoChars || threeChars) ? mountPoint[0] : L'\0';
}

uint32_t UnitMaskOfLetter(wchar_t letter) {
  // The modulo keeps the shift in range for any character; 'D' gives bit 3, value 8.
  return 1u << ((static_cast<uint32_t>(letter) - static_cast<uint32_t>(L'A')) % 32);
}

uint32_t RecordedLetterBit(const std::wstring& valueName, const std::wstring& value) {
  // Only the records' own values, "DriveLetter" and a number: the driver's setting
  // "DisallowedDriveLetters" names letters that no disk may take.
  const std::wstring prefix = L"DriveLetter";
  // "DriveLetter" with no digits fails the length test. An empty value, which is how a disk
  // without a letter is recorded, adds nothing.
  if (valueName.size() <= prefix.size() || valueName.compare(0, prefix.size(), prefix) != 0 || value.empty()) {
    return 0;
  }
  for (size_t i = prefix.size(); i < valueName.size(); ++i) {
    if (valueName[i] < L'0' || valueName[i] > L'9') return 0;
  }
  const wchar_t c = value[0];
  // "DriveLetter3" set to "E:" gives bit 4; a lower-case letter adds nothing.
  return (c >= L'A' && c <= L'Z') ? 1u << (c - L'A') : 0;
}

std::vector<uint32_t> DeviceNumbers(uint64_t bitmap) {
  std::vector<uint32_t> numbers;
  // 0b1010 gives {1, 3}; the loop stops as soon as no set bits remain.
  for (uint32_t n = 0; bitmap != 0; ++n, bitmap >>= 1) {
    if (bitmap & 1) numbers.push_back(n);
  }
  return numbers;
}

bool ParseQueryAnswer(const uint8_t* answer, uint32_t size, RAMDISK_CREATE_DATA& record) {
  if (size < RAMDISK_QUERY_INFORMATION_BASE) return false;
  memset(&record, 0, sizeof record);
  // At most one record's worth of bytes is copied; answer bytes beyond it, such as the file name,
  // are left out.
  memcpy(&record, answer, size < sizeof record ? size : sizeof record);
  return true;
}

bool FlushErrorMeansNoVolume(uint32_t error) {
  switch (error) {
    case 1:     // ERROR_INVALID_FUNCTION: the device has no file system that flushes
    case 2:     // ERROR_FILE_NOT_FOUND
    case 3:     // ERROR_PATH_NOT_FOUND
    case 15:    // ERROR_INVALID_DRIVE
    case 21:    // ERROR_NOT_READY
    case 50:    // ERROR_NOT_SUPPORTED
    case 1005:  // ERROR_UNRECOGNIZED_VOLUME
      return true;
    default:
      return false;
  }
}

}  // namespace control
