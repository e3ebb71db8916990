/*
 * Tests for the helpers that keep saved disk records and format names, plus the read/write,
 * dirty-block and shutdown checks. Each test calls a free function with plain arrays or numbers
 * and compares the result. Slot choice reads two per-slot flag arrays, and the letter helper adds
 * to a 26-entry array in place.
 */
#include "control/disk_records.h"

#include <gtest/gtest.h>

#include <string>

#include "control/device_name.h"
#include "control/request_checks.h"

namespace mv {
namespace {

// A slot whose image file is still there (a disk that could not be loaded, a file kept
// after a failed load) is never taken: a new disk's save would overwrite that data.
TEST(DiskRecordsTest, SlotIsTheLowestWithNeitherRecordNorImageOrNone) {
  // One flag per slot for a complete record and one for an existing image file; a slot is free
  // only when both are false.
  bool complete[kRecordSlots] = {};
  bool image[kRecordSlots] = {};
  EXPECT_EQ(ChooseRecordSlot(complete, image), 0u);
  complete[0] = complete[1] = complete[3] = true;
  EXPECT_EQ(ChooseRecordSlot(complete, image), 2u);
  image[2] = true;
  EXPECT_EQ(ChooseRecordSlot(complete, image), 4u);
  for (bool& c : complete) c = true;
  EXPECT_EQ(ChooseRecordSlot(complete, image), kNoRecordSlot) << "never another disk's slot";
  complete[63] = false;
  EXPECT_EQ(ChooseRecordSlot(complete, image), 63u);
  image[63] = true;
  EXPECT_EQ(ChooseRecordSlot(complete, image), kNoRecordSlot);
}

TEST(DiskRecordsTest, DisallowedLettersAreAddedNeverRemoved) {
  bool disallowed[26] = {};
  disallowed['B' - 'A'] = true;
  const std::u16string text = u"z:Q1";
  // 'z' is folded to Z and 'Q' is added, while ':' and '1' are skipped. B, already set, stays set.
  AddDisallowedLetters(text.data(), text.size(), disallowed);
  for (int i = 0; i < 26; ++i) {
    const bool expected = i == 'Z' - 'A' || i == 'Q' - 'A' || i == 'B' - 'A';
    EXPECT_EQ(disallowed[i], expected) << char('A' + i);
  }
}

TEST(DiskRecordsTest, SettingsAndRecordValues) {
  // A setting above 64 is capped to 64; smaller values, 0 included, pass through.
  EXPECT_EQ(CapMaxDevices(100), 64u);
  EXPECT_EQ(CapMaxDevices(0), 0u);
  EXPECT_EQ(CapMaxDevices(7), 7u);
  // The read-only argument adds 0x20000 to the same base value 0x210.
  EXPECT_EQ(RecordFlags(false), 0x210u);
  EXPECT_EQ(RecordFlags(true), 0x20210u);
  // ImageCounts 0 loads nothing only because the caller skips the walk; a count of 1
  // loads up to two complete slots.
  EXPECT_FALSE(RecreationWalkDone(1, 1));
  EXPECT_TRUE(RecreationWalkDone(2, 1));
}

TEST(DeviceNameTest, DeviceNamesAndImagePaths) {
  char16_t out[128];
  // The returned length excludes the terminating zero: "\Device\Memvault" is 16 characters plus
  // one digit, giving 17, and two digits give 18.
  EXPECT_EQ(FormatDeviceName(0, out, 64), 17u);
  EXPECT_EQ(std::u16string(out), u"\\Device\\Memvault0");
  EXPECT_EQ(FormatDeviceName(63, out, 64), 18u);
  EXPECT_EQ(std::u16string(out), u"\\Device\\Memvault63");
  // The capacity counts characters including the zero, so it must exceed the length; 18 fails and
  // 19 fits.
  EXPECT_EQ(FormatDeviceName(63, out, 18), 0u) << "no room for the terminating zero";
  EXPECT_EQ(FormatDeviceName(63, out, 19), 18u);

  const std::u16string dir = u"C:\\Program Files (x86)\\Morvane\\Valtor RAMDisk";
  const uint32_t length = FormatImagePath(dir.data(), dir.size(), 7, out, 128);
  EXPECT_EQ(std::u16string(out, length), u"\\??\\" + dir + u"\\ValtorDisk7.img");
  // Capacity equal to the path length fails for the same reason, and one more succeeds.
  EXPECT_EQ(FormatImagePath(dir.data(), dir.size(), 7, out, length), 0u);
  EXPECT_EQ(FormatImagePath(dir.data(), dir.size(), 7, out, length + 1), length);
  EXPECT_EQ(FormatImagePath(u"", 0, 12, out, 64), 21u);
  EXPECT_EQ(std::u16string(out), u"\\??\\\\ValtorDisk12.img");
}

TEST(RequestChecksTest, ReadWriteRange) {
  constexpr int64_t size = 64 << 20;
  // The offset is tested against the end before the length is, so a zero-length request exactly at
  // the end is kZeroLength but one past it is kBeyondEnd. Negative offsets and sums that would
  // overflow are also beyond the end.
  struct Case { int64_t offset; uint32_t length; ReadWriteDecision decision; } cases[] = {
      {0, 512, ReadWriteDecision::kQueue},
      {size - 512, 512, ReadWriteDecision::kQueue},
      {size, 512, ReadWriteDecision::kBeyondEnd},
      {size - 511, 512, ReadWriteDecision::kBeyondEnd},
      {size, 0, ReadWriteDecision::kZeroLength},
      {size + 512, 0, ReadWriteDecision::kBeyondEnd},
      {INT64_MAX, 0xFFFFFFFF, ReadWriteDecision::kBeyondEnd},
      {-512, 1024, ReadWriteDecision::kBeyondEnd},
      {0, 0, ReadWriteDecision::kZeroLength},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckReadWrite(c.offset, c.length, size), c.decision) << c.offset;
}

TEST(RequestChecksTest, DirtyBlocksAreExactlyTheTouchedOnes) {
  constexpr uint64_t kBlock = 16ull << 20;
  // The map has one entry per 16 MiB block, rounding up, so a trailing 512 bytes takes a fifth
  // entry.
  EXPECT_EQ(DirtyMapLength(4 * kBlock), 4u);
  EXPECT_EQ(DirtyMapLength(4 * kBlock + 512), 5u);
  EXPECT_EQ(DirtyMapLength(0), 0u);
  struct Case { uint64_t offset, length; const char* marks; } cases[] = {
      {0, 512, "10000"},
      {kBlock - 512, 512, "10000"},  // ends at the boundary: the next block stays clean
      {kBlock - 512, 513, "11000"},
      {kBlock, 3 * kBlock, "01110"},
      {4 * kBlock, 512, "00001"},
  };
  for (const Case& c : cases) {
    uint8_t map[5] = {};
    MarkDirtyBlocks(map, 5, c.offset, c.length);
    std::string got;
    for (uint8_t m : map) got += m ? '1' : '0';
    EXPECT_EQ(got, c.marks) << c.offset << "+" << c.length;
  }
}

TEST(RequestChecksTest, ShutdownSavesOnlyDisksNotBeingRemoved) {
  // Columns: is a disk, is being removed, has one memory block, has chunks. A disk not being
  // removed is saved plainly when it has a block and chunked when it has chunks, and is otherwise
  // skipped.
  struct Case { bool disk, removing, block, chunks; ShutdownSave save; } cases[] = {
      {true, false, true, false, ShutdownSave::kPlainImage},
      {true, false, false, true, ShutdownSave::kChunkedImage},
      {true, true, true, false, ShutdownSave::kSkip},
      {true, true, false, true, ShutdownSave::kSkip},
      {false, false, false, false, ShutdownSave::kSkip},  // the control device
      {true, false, false, false, ShutdownSave::kSkip},   // memory already released
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseShutdownSave(c.disk, c.removing, c.block, c.chunks), c.save)
        << c.disk << c.removing << c.block << c.chunks;
  }
}

}  // namespace
}  // namespace mv
