/*
 * Checks the pure helpers in control/records.h that turn user input and registry data into driver
 * records and back. They cover the create record, drive letters taken from mount points and value
 * names, the device-number and unit-mask bitmaps, the query answer's minimum size, and which flush
 * errors mean there is no volume. Each test runs through a table of inputs, so a newly accepted or
 * refused form belongs in its table.
 */
#include "control/records.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

TEST(CreateRecord, CarriesSizeFlagsAndALetterOnlyForTheTwoCharacterForm) {
  struct Case {
    const wchar_t* mount_point;
    char16_t letter;
  };
  // Only the exact two-character "X:" form sets DriveLetter, keeping its case; null, empty, a
  // trailing backslash, a bare letter and "RR" all leave it 0.
  for (const Case& c : {Case{L"R:", u'R'}, Case{L"r:", u'r'}, Case{nullptr, 0}, Case{L"", 0}, Case{L"R:\\", 0},
                        Case{L"R", 0}, Case{L"RR", 0}}) {
    control::RamDiskGeometry geometry;
    // 64 << 20 bytes is 64 MiB.
    geometry.DiskSize = 64ll << 20;
    const RAMDISK_CREATE_DATA r = control::BuildCreateRecord(geometry, 0, control::RamDiskFlags(true), c.mount_point);
    EXPECT_EQ(r.DriveLetter, c.letter) << (c.mount_point ? "given" : "none");
    EXPECT_EQ(r.DeviceNumber, 0xFFFFFFFFu);
    EXPECT_EQ(r.DiskSize, 64ll << 20);
    EXPECT_EQ(r.Flags, RAMDISK_DEVICE_TYPE_HD | RAMDISK_OPTION_DYNAMIC);
    // No file name is passed, so its length stays 0.
    EXPECT_EQ(r.FileNameLength, 0u);
    // Every byte that the manager does not fill is zero.
    RAMDISK_CREATE_DATA expected;
    memset(&expected, 0, sizeof expected);
    expected.DeviceNumber = r.DeviceNumber;
    expected.DiskSize = r.DiskSize;
    expected.Flags = r.Flags;
    expected.DriveLetter = r.DriveLetter;
    EXPECT_EQ(memcmp(&r, &expected, sizeof r), 0);
  }
  // Without the dynamic option only the device type flag remains.
  EXPECT_EQ(control::RamDiskFlags(false), RAMDISK_DEVICE_TYPE_HD);
}

TEST(CreateRecord, TheDiskPageUpperCasesItsLetter) {
  // The disk page's letter is upper-cased and given a colon; the zero character gives an empty
  // mount point.
  EXPECT_EQ(control::MountPointOfLetter(L'r'), L"R:");
  EXPECT_EQ(control::MountPointOfLetter(L'Z'), L"Z:");
  EXPECT_EQ(control::MountPointOfLetter(L'\0'), L"");
}

TEST(RemovalMountPoint, AcceptsOnlyTheLetterAndColonFormsWithOrWithoutBackslash) {
  struct Case {
    const wchar_t* mount_point;
    wchar_t letter;
  };
  for (const Case& c : {Case{L"R:", L'R'}, Case{L"R:\\", L'R'}, Case{L"r:", L'r'}, Case{L"", 0}, Case{L"R", 0},
                        Case{L"RR", 0}, Case{L"R:/", 0}, Case{L"R:\\x", 0}, Case{L"R\\:", 0}}) {
    // Unlike in the create record, a trailing backslash is accepted here, and the letter keeps its
    // case; a forward slash or anything after the backslash is refused.
    EXPECT_EQ(control::RemovalMountPointLetter(c.mount_point), c.letter) << std::wstring(c.mount_point).size();
  }
}

TEST(RecordedLetters, OnlyNumberedDriveLetterValuesCountAndOnlyUpperCaseLetters) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    uint32_t bit;
  };
  // The bit is the letter's distance from 'A' (R gives bit 17, A gives bit 0), and only the first
  // character of the value counts. The name must be exactly "DriveLetter" followed by digits, in
  // that letter case, and a lower-case or non-letter value counts for nothing.
  for (const Case& c : {Case{L"DriveLetter0", L"R", 1u << 17}, Case{L"DriveLetter12", L"A", 1u},
                        Case{L"DriveLetter1", L"RX", 1u << 17},
                        // The driver's own setting is no record: a Z: drive must not count as a disk.
                        Case{L"DisallowedDriveLetters", L"Z:", 0}, Case{L"OldDriveLetter", L"Z", 0},
                        Case{L"DriveLetter", L"R", 0}, Case{L"DriveLetter1x", L"R", 0},
                        Case{L"driveletter1", L"R", 0}, Case{L"DRIVELETTER1", L"R", 0}, Case{L"DriveLetter2", L"", 0},
                        Case{L"DriveLetter3", L"r", 0}, Case{L"DriveLetter4", L"1", 0}, Case{L"Size0", L"R", 0}}) {
    EXPECT_EQ(control::RecordedLetterBit(c.name, c.value), c.bit) << std::wstring(c.name).size();
  }
}

TEST(DeviceBitmap, WalksFromBitZeroUpToBit63) {
  EXPECT_TRUE(control::DeviceNumbers(0).empty());
  // 0x21 has bits 0 and 5 set, and they come back in ascending order.
  EXPECT_EQ(control::DeviceNumbers(0x21), (std::vector<uint32_t>{0, 5}));
  EXPECT_EQ(control::DeviceNumbers(1ull << 63), (std::vector<uint32_t>{63}));
}

TEST(VolumeBroadcast, UnitMaskBitIsTheLetterModulo32) {
  EXPECT_EQ(control::UnitMaskOfLetter(L'A'), 1u);
  // For the letters A to Z the bit index is the letter minus 'A'.
  EXPECT_EQ(control::UnitMaskOfLetter(L'R'), 1u << 17);
  EXPECT_EQ(control::UnitMaskOfLetter(L'Z'), 1u << 25);
}

TEST(QueryAnswer, NeedsTheRecordsReportedBytes) {
  uint8_t answer[control::kQueryBufferSize] = {};
  RAMDISK_CREATE_DATA in;
  memset(&in, 0, sizeof in);
  in.DiskSize = 1 << 20;
  in.AllocatedSize = 1 << 16;
  in.Flags = RAMDISK_OPTION_DYNAMIC;
  in.DriveLetter = u'S';
  memcpy(answer, &in, sizeof in);
  RAMDISK_CREATE_DATA out;
  // A record copied to the start of the answer is refused when only 61 bytes are reported and read
  // when 62 are.
  EXPECT_FALSE(control::ParseQueryAnswer(answer, 61, out));
  ASSERT_TRUE(control::ParseQueryAnswer(answer, 62, out));
  EXPECT_EQ(out.DriveLetter, u'S');
  EXPECT_EQ(out.AllocatedSize, 1u << 16);
  EXPECT_EQ(out.Flags, RAMDISK_OPTION_DYNAMIC);
}

}  // namespace

namespace {

// A drive whose volume is not there (no file system mounted, or no such drive) has nothing
// to flush; a refused or failed flush is still a failure.
TEST(FlushVolume, OnlyAMissingVolumeIsNotAFailure) {
  struct Case {
    uint32_t error;
    bool no_volume;
  };
  // Only the codes paired with true mean there is no volume; 0 is not treated as a missing volume
  // either.
  for (const Case& c : {Case{1, true}, Case{2, true}, Case{3, true}, Case{15, true}, Case{21, true}, Case{50, true},
                        Case{1005, true}, Case{0, false}, Case{5, false}, Case{32, false}, Case{87, false},
                        Case{112, false}, Case{1117, false}}) {
    EXPECT_EQ(control::FlushErrorMeansNoVolume(c.error), c.no_volume) << c.error;
  }
}

}  // namespace
