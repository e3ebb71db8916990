/*
 * Unit tests for the checks and defaults applied to a RAMDISK_CREATE_DATA record before a disk is
 * created. Each test builds a record with the Record helper, runs one function on it, and compares
 * fields or the returned status. The functions covered are geometry defaults, the shape check,
 * type defaults, device-number choice, device characteristics and the disallowed-letter lookup.
 */
#include "control/create_record.h"

#include <gtest/gtest.h>

#include "control/control_state.h"

namespace mv {
namespace {

constexpr int64_t kMiB = 1024 * 1024;

// Sets only the device number (any), size, flags and name length, and leaves every other field
// zero. This lets each test see which fields the function under test fills in or rejects.
RAMDISK_CREATE_DATA Record(int64_t size, uint32_t flags = 0, uint16_t name_length = 0) {
  RAMDISK_CREATE_DATA record{};
  record.DeviceNumber = kAnyDeviceNumber;
  record.DiskSize = size;
  record.Flags = flags;
  record.FileNameLength = name_length;
  return record;
}

// With flags 0 and no geometry given, only the head count varies with size; every case expects
// 512-byte sectors, 63 sectors per track, media type 12 and the hard-disk device type.
TEST(CreateRecordTest, GeometryDefaults) {
  struct Case { int64_t size; uint32_t heads; } cases[] = {
      {64 * kMiB, 32},     // 4161 cylinders of 63 sectors halve five times to 130
      {1024 * kMiB, 128},  // stops doubling at 128
      {4096 * kMiB, 255},  // c = 133152 >= 130560
      {16 * kMiB, 8},
      {1 * kMiB, 1},
  };
  for (const Case& c : cases) {
    RAMDISK_CREATE_DATA record = Record(c.size);
    ApplyGeometryDefaults(record);
    EXPECT_EQ(record.TracksPerCylinder, c.heads) << c.size;
    EXPECT_EQ(record.BytesPerSector, 512u);
    EXPECT_EQ(record.SectorsPerTrack, 63u);
    EXPECT_EQ(record.MediaType, 12u);
    EXPECT_EQ(record.Flags & RAMDISK_DEVICE_TYPE_MASK, RAMDISK_DEVICE_TYPE_HD);
  }
}

// Geometry, media type and device type that are already set survive ApplyGeometryDefaults
// unchanged, while a lower-case drive letter is raised to upper case.
TEST(CreateRecordTest, GivenGeometryAndLetterCase) {
  RAMDISK_CREATE_DATA record = Record(64 * kMiB, RAMDISK_DEVICE_TYPE_FD);
  record.BytesPerSector = 4096;
  record.SectorsPerTrack = 32;
  record.TracksPerCylinder = 2;
  record.MediaType = 11;
  record.DriveLetter = u'r';
  ApplyGeometryDefaults(record);
  EXPECT_EQ(record.BytesPerSector, 4096u);
  EXPECT_EQ(record.SectorsPerTrack, 32u);
  EXPECT_EQ(record.TracksPerCylinder, 2u);
  EXPECT_EQ(record.MediaType, 11u);
  EXPECT_EQ(record.Flags & RAMDISK_DEVICE_TYPE_MASK, RAMDISK_DEVICE_TYPE_FD);
  EXPECT_EQ(record.DriveLetter, u'R');
}

// Sector size must be 0 (taken as 512) or a power of two from 512 to 4096. The size must be
// non-negative and a whole number of those sectors: 64 MiB + 512 passes at 512 bytes, fails at
// 4096 since 512 is not a multiple of 4096, and passes at 2048 with 64 MiB + 2048. The name length
// counts bytes of UTF-16, so it must be even.
TEST(CreateRecordTest, RecordShape) {
  struct Case { uint32_t bytes_per_sector; int64_t size; uint16_t name; bool accepted; } cases[] = {
      {0, 64 * kMiB, 0, true},       // the manager's record: the 512 default
      {512, 64 * kMiB, 0, true},
      {1024, 64 * kMiB, 20, true},
      {2048, 64 * kMiB, 0, true},
      {4096, 64 * kMiB, 0, true},
      {0, 0, 20, true},              // size from the image, checked once known
      {4096, 0, 20, true},
      {256, 64 * kMiB, 0, false},    // below 512
      {8192, 64 * kMiB, 0, false},   // above 4096
      {1536, 64 * kMiB, 0, false},   // not a power of two
      {513, 64 * kMiB, 0, false},
      {1, 64 * kMiB, 0, false},
      {0x80000000u, 64 * kMiB, 0, false},
      {0, 64 * kMiB + 100, 0, false},  // part of a sector
      {0, 64 * kMiB + 512, 0, true},
      {4096, 64 * kMiB + 512, 0, false},
      {2048, 64 * kMiB + 2048, 0, true},
      {0, -512, 0, false},
      {0, 64 * kMiB, 21, false},     // half a character
      {0, 64 * kMiB, 1, false},
      {0, 64 * kMiB, 65534, true},
  };
  for (const Case& c : cases) {
    RAMDISK_CREATE_DATA record = Record(c.size, 0, c.name);
    record.BytesPerSector = c.bytes_per_sector;
    EXPECT_EQ(CheckCreateRecord(record), c.accepted ? status::kSuccess : status::kInvalidParameter)
        << c.bytes_per_sector << " " << c.size << " " << c.name;
  }
}

// A type of 0 becomes VM without a name and FILE with one. A VM disk of size 0 with no name fails,
// yet keeps the VM type. FILE and PROXY fail without a name, while an explicit VM type with a name
// and size 0 succeeds.
TEST(CreateRecordTest, TypeDefaultsAndBlankNames) {
  struct Case { int64_t size; uint32_t flags; uint16_t name; NtStatus status; uint32_t type; } cases[] = {
      {64 * kMiB, 0, 0, status::kSuccess, RAMDISK_TYPE_VM},
      {64 * kMiB, 0, 10, status::kSuccess, RAMDISK_TYPE_FILE},
      {0, 0, 0, status::kInvalidParameter, RAMDISK_TYPE_VM},
      {64 * kMiB, RAMDISK_TYPE_FILE, 0, status::kInvalidParameter, RAMDISK_TYPE_FILE},
      {64 * kMiB, RAMDISK_TYPE_PROXY, 0, status::kInvalidParameter, RAMDISK_TYPE_PROXY},
      {0, RAMDISK_TYPE_VM, 10, status::kSuccess, RAMDISK_TYPE_VM},
  };
  for (const Case& c : cases) {
    RAMDISK_CREATE_DATA record = Record(c.size, c.flags, c.name);
    EXPECT_EQ(ApplyTypeDefaults(record), c.status) << c.size << " " << c.flags;
    EXPECT_EQ(record.Flags & RAMDISK_TYPE_MASK, c.type);
  }
}

// For "any", the lowest clear bit below max is chosen; 0b1011 gives 2, and all bits but 63 set
// gives 63. A requested number is only compared with max, never with the bitmap. It must be
// strictly below max, so 5 fails with max 5.
TEST(CreateRecordTest, DeviceNumberChoice) {
  struct Case { uint32_t requested; uint64_t bitmap; uint32_t max; NtStatus status; uint32_t number; } cases[] = {
      {kAnyDeviceNumber, 0, 64, status::kSuccess, 0},
      {kAnyDeviceNumber, 0b1011, 64, status::kSuccess, 2},
      {kAnyDeviceNumber, 0b11, 2, status::kInvalidParameter, 0},
      {kAnyDeviceNumber, 0, 0, status::kInvalidParameter, 0},
      {kAnyDeviceNumber, ~0ull >> 1, 64, status::kSuccess, 63},
      {kAnyDeviceNumber, ~0ull, 64, status::kInvalidParameter, 0},
      {5, 0, 64, status::kSuccess, 5},
      {5, 0b100000, 64, status::kSuccess, 5},  // a taken number fails later, on the name
      {5, 0, 5, status::kInvalidParameter, 0},
      {64, 0, 100, status::kInvalidParameter, 0},  // settings above 64 act as 64
  };
  for (const Case& c : cases) {
    uint32_t number = 0;
    EXPECT_EQ(ChooseDeviceNumber(c.requested, c.bitmap, c.max, &number), c.status) << c.requested << " " << c.max;
    if (c.status == status::kSuccess) {
      EXPECT_EQ(number, c.number);
    }
  }
}

// Only the floppy type and the removable and read-only flags add characteristics; the hard-disk
// and CD types add none.
TEST(CreateRecordTest, Characteristics) {
  EXPECT_EQ(CreateCharacteristics(RAMDISK_DEVICE_TYPE_HD), 0u);
  EXPECT_EQ(CreateCharacteristics(RAMDISK_DEVICE_TYPE_FD), kRemovableMedia | kFloppyDiskette);
  EXPECT_EQ(CreateCharacteristics(RAMDISK_DEVICE_TYPE_CD), 0u);
  EXPECT_EQ(CreateCharacteristics(RAMDISK_REMOVABLE | RAMDISK_READONLY), kRemovableMedia | kReadOnlyDevice);
}

// The lookup folds case, so 'z' finds the 'Z' entry, and it answers false for values that are not
// letters, such as 0 or ':'.
TEST(CreateRecordTest, DisallowedLetters) {
  bool disallowed[26] = {};
  disallowed['Z' - 'A'] = true;
  EXPECT_TRUE(IsDriveLetterDisallowed(u'Z', disallowed));
  EXPECT_TRUE(IsDriveLetterDisallowed(u'z', disallowed));
  EXPECT_FALSE(IsDriveLetterDisallowed(u'Y', disallowed));
  EXPECT_FALSE(IsDriveLetterDisallowed(0, disallowed));
  EXPECT_FALSE(IsDriveLetterDisallowed(u':', disallowed));
}

}  // namespace
}  // namespace mv
