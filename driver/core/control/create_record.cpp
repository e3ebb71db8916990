/*
 * Checks and completes a create record, one decision per function, with no state shared between
 * them. The raw request buffer is read only after its length has been checked against the fixed
 * part plus the name. The record's own fields are then defaulted, checked and completed in place.
 * ApplyGeometryDefaults divides by the sector size and sectors per track only after giving them
 * non-zero values, so it never divides by zero.
 */
#include "control/create_record.h"

#include "control/buffer_fields.h"
#include "control/control_state.h"

namespace mv {

NtStatus CheckCreateInputLength(const uint8_t* buffer, uint32_t input_length, uint32_t* expected) {
  if (input_length < RAMDISK_CREATE_MIN_INPUT) {
    *expected = RAMDISK_CREATE_MIN_INPUT;
    return status::kInvalidParameter;
  }
  // The name length is loaded only after the first check, so the load stays inside the input. For
  // example, a name length of 10 with an input 8 bytes past the fixed part fails, and `*expected`
  // is the fixed part plus 10.
  const uint16_t name_length = LoadField<uint16_t>(buffer, offsetof(RAMDISK_CREATE_DATA, FileNameLength));
  // 62 + a 16-bit length cannot overflow 32 bits; the name ends inside the input.
  const uint32_t needed = RAMDISK_CREATE_MIN_INPUT + uint32_t{name_length};
  if (input_length < needed) {
    *expected = needed;
    return status::kInvalidParameter;
  }
  *expected = needed;
  return status::kSuccess;
}

bool IsDriveLetterDisallowed(char16_t letter, const bool disallowed[26]) {
  // A zero letter means no letter was asked for, so it is never refused.
  if (letter == 0) return false;
  // Clearing bit 0x20 turns 'a'-'z' into 'A'-'Z'. For example, u'c' (0x63) becomes 0x43 'C', which
  // is index 2. Any other character that this maps outside A-Z is not disallowed.
  const char16_t upper = static_cast<char16_t>(letter & ~char16_t{0x20});
  return upper >= u'A' && upper <= u'Z' && disallowed[upper - u'A'];
}

NtStatus ApplyTypeDefaults(RAMDISK_CREATE_DATA& record) {
  // With no type bits set, the type comes from whether a name was given.
  if ((record.Flags & RAMDISK_TYPE_MASK) == 0) {
    record.Flags |= record.FileNameLength != 0 ? RAMDISK_TYPE_FILE : RAMDISK_TYPE_VM;
  }
  // A nameless record passes only as a memory disk with a non-zero size. This also refuses a
  // nameless record that asked for the file type explicitly.
  if (record.FileNameLength == 0 &&
      ((record.Flags & RAMDISK_TYPE_MASK) != RAMDISK_TYPE_VM || record.DiskSize == 0)) {
    return status::kInvalidParameter;
  }
  return status::kSuccess;
}

NtStatus ChooseDeviceNumber(uint32_t requested, uint64_t device_bitmap, uint32_t max_devices,
                            uint32_t* number) {
  // The cap also keeps every shift below 64 bits.
  if (max_devices > kMaxDevices) max_devices = kMaxDevices;
  // An explicit number is only range-checked here; whether its bit is already set is not looked
  // at.
  if (requested != kAnyDeviceNumber) {
    if (requested >= max_devices) return status::kInvalidParameter;
    *number = requested;
    return status::kSuccess;
  }
  // First fit from 0. For example, a bitmap of 0b1011 gives 2. When all numbers below the cap are
  // set, the request is refused.
  for (uint32_t n = 0; n < max_devices; ++n) {
    if ((device_bitmap & (uint64_t{1} << n)) == 0) {
      *number = n;
      return status::kSuccess;
    }
  }
  return status::kInvalidParameter;
}

NtStatus CheckCreateRecord(const RAMDISK_CREATE_DATA& record) {
  // The name length is in bytes, so an odd count would split a UTF-16 character.
  if (record.FileNameLength % 2 != 0) return status::kInvalidParameter;
  const uint32_t sector = record.BytesPerSector == 0 ? 512 : record.BytesPerSector;
  // `sector & (sector - 1)` is zero only for a power of two. For example, 1536 & 1535 = 1024, so
  // 1536 is refused.
  if (sector < 512 || sector > 4096 || (sector & (sector - 1)) != 0) return status::kInvalidParameter;
  // A size of 0 passes here, because 0 % sector is 0.
  if (record.DiskSize < 0 || record.DiskSize % static_cast<int64_t>(sector) != 0) return status::kInvalidParameter;
  return status::kSuccess;
}

void ApplyGeometryDefaults(RAMDISK_CREATE_DATA& record) {
  if ((record.Flags & RAMDISK_DEVICE_TYPE_MASK) == 0) record.Flags |= RAMDISK_DEVICE_TYPE_HD;
  if (record.BytesPerSector == 0) record.BytesPerSector = 512;
  if (record.SectorsPerTrack == 0) record.SectorsPerTrack = 63;
  // The heads are doubled, and the cylinders halved, until the cylinders fit in 128 or the heads
  // reach 128. For example, 1 GiB at 512 bytes and 63 sectors gives 33288 cylinders; seven
  // halvings leave 260 cylinders at 128 heads.
  if (record.TracksPerCylinder == 0) {
    int64_t cylinders = record.DiskSize / static_cast<int64_t>(record.BytesPerSector) /
                        static_cast<int64_t>(record.SectorsPerTrack);
    if (cylinders >= 0x1FE00) {
      record.TracksPerCylinder = 255;
    } else {
      uint32_t heads = 1;
      while (cylinders > 128 && heads < 128) {
        heads *= 2;
        cylinders /= 2;
      }
      record.TracksPerCylinder = heads;
    }
  }
  if (record.MediaType == 0) record.MediaType = 12;  // FixedMedia
  // Upper-cases a letter by clearing bit 0x20; a zero letter stays zero.
  record.DriveLetter = static_cast<char16_t>(record.DriveLetter & ~char16_t{0x20});
}

uint32_t CreateCharacteristics(uint32_t flags) {
  uint32_t characteristics = 0;
  // The floppy type implies removable media as well.
  if ((flags & RAMDISK_DEVICE_TYPE_MASK) == RAMDISK_DEVICE_TYPE_FD) {
    characteristics |= kRemovableMedia | kFloppyDiskette;
  }
  if (flags & RAMDISK_REMOVABLE) characteristics |= kRemovableMedia;
  if (flags & RAMDISK_READONLY) characteristics |= kReadOnlyDevice;
  return characteristics;
}

}  // namespace mv
