/*
 * Tests multi-sector protection on records built by Record. ProtectRecord raises the update
 * sequence number and swaps each 512-byte sector's last two bytes into the array. UnprotectRecord
 * puts those bytes back, and DecrementUpdateSequenceNumber lowers the number. Malformed headers
 * must be refused with their bytes untouched. Protecting, unprotecting, decrementing and
 * protecting again must reproduce the first protected bytes exactly.
 */
#include "ntfs/multi_sector.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace mv::ntfs {
namespace {

// The sequence number sits at this offset, and each sector's saved end follows at kArrayOffset + 2
// * (sector + 1).
constexpr uint32_t kArrayOffset = 0x30;

// Reads and writes 16-bit little-endian values directly, so expected bytes are built without the
// code under test.
uint16_t Le16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
void SetLe16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// A record of `size` bytes with a valid header and every other byte distinct enough that a
// misplaced save or restore shows.
std::vector<uint8_t> Record(uint32_t size, uint16_t usn, const char* magic = "FILE") {
  std::vector<uint8_t> record(size);
  // Adding i / 256 makes sector ends differ: with i * 7 alone, bytes 510 and 1022 would both be
  // 242, while here they are 243 and 245.
  for (uint32_t i = 0; i < size; ++i) record[i] = static_cast<uint8_t>(i * 7 + i / 256);
  memcpy(record.data(), magic, 4);
  SetLe16(record, 4, kArrayOffset);
  // The count is one slot for the number plus one per sector, e.g. 3 for 1024 bytes.
  SetLe16(record, 6, static_cast<uint16_t>(size / 512 + 1));
  SetLe16(record, kArrayOffset, usn);
  return record;
}

TEST(MultiSector, ProtectSavesSectorEndsAndUnprotectRestoresThem) {
  struct Case {
    uint16_t usn;
    uint16_t raised;
  };
  // Raising wraps so that 0xFFFE, 0xFFFF and 0 all become 1, and no case expects 0 or 0xFFFF after
  // protection.
  const Case cases[] = {{0, 1}, {1, 2}, {0x1234, 0x1235}, {0xFFFD, 0xFFFE}, {0xFFFE, 1}, {0xFFFF, 1}};
  for (uint32_t size : {512u, 1024u, 4096u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "size " << size << " usn " << c.usn);
      const std::vector<uint8_t> original = Record(size, c.usn);
      std::vector<uint8_t> record = original;
      ASSERT_TRUE(ProtectRecord(record.data(), size));

      EXPECT_EQ(c.raised, Le16(record, kArrayOffset));
      std::vector<uint8_t> expected = original;
      SetLe16(expected, kArrayOffset, c.raised);
      for (uint32_t sector = 0; sector < size / 512; ++sector) {
        // For 1024 bytes, sector 0 ends at byte 510 and is saved at 0x32; sector 1 ends at 1022
        // and is saved at 0x34.
        const size_t end = (sector + 1) * 512 - 2;
        const size_t saved = kArrayOffset + 2 * (sector + 1);
        SetLe16(expected, saved, Le16(original, end));
        SetLe16(expected, end, c.raised);
      }
      EXPECT_EQ(expected, record);

      UnprotectRecord(record.data(), size);
      std::vector<uint8_t> restored = original;
      for (uint32_t sector = 0; sector < size / 512; ++sector) {
        // The array keeps the saved ends; only the sector ends go back.
        const size_t saved = kArrayOffset + 2 * (sector + 1);
        SetLe16(restored, saved, Le16(original, (sector + 1) * 512 - 2));
      }
      // Unprotecting leaves the raised number at the array's start.
      SetLe16(restored, kArrayOffset, c.raised);
      EXPECT_EQ(restored, record);
    }
  }
}

TEST(MultiSector, RefusesMalformedRecordsWithoutTouchingThem) {
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    uint32_t size;
  };
  auto with = [](std::vector<uint8_t> record, size_t offset, uint16_t value) {
    SetLe16(record, offset, value);
    return record;
  };
  // For 1024 bytes the count must be 3, so 2 and 4 fail, and 3 also fails for size 512, which
  // needs 2. Offset 0x1FC with three slots spans up to 0x202, past the first sector's last word at
  // 0x1FE.
  const Case cases[] = {
      {"BAAD magic", Record(1024, 1, "BAAD"), 1024},
      {"HOLE magic", Record(1024, 1, "HOLE"), 1024},
      {"size not a multiple of 512", Record(1024, 1), 1000},
      {"size 0", Record(1024, 1), 0},
      {"odd array offset", with(Record(1024, 1), 4, kArrayOffset + 1), 1024},
      {"count one short", with(Record(1024, 1), 6, 2), 1024},
      {"count one too many", with(Record(1024, 1), 6, 4), 1024},
      {"count for another size", Record(1024, 1), 512},
      {"array over the first sector's end", with(Record(1024, 1), 4, 0x1FC), 1024},
      {"array past the record", with(Record(1024, 1), 4, 0xFFFE), 1024},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> record = c.record;
    EXPECT_FALSE(ProtectRecord(record.data(), c.size)) << c.what;
    EXPECT_EQ(c.record, record) << c.what;
    // UnprotectRecord returns nothing, so the only check is that it too leaves a malformed record
    // unchanged.
    UnprotectRecord(record.data(), c.size);
    EXPECT_EQ(c.record, record) << c.what << " (unprotect)";
  }
}

TEST(MultiSector, DecrementWrapsBelowOne) {
  struct Case {
    uint16_t usn;
    uint16_t lowered;
  };
  // Decrementing subtracts one, but 1 and 0 both go to 0xFFFE, the value that protection raises to
  // 1. So a decrement undoes a raise, e.g. 0xFFFE becomes 1 and then 0xFFFE again.
  const Case cases[] = {{5, 4}, {2, 1}, {1, 0xFFFE}, {0, 0xFFFE}, {0xFFFF, 0xFFFE}, {0xFFFE, 0xFFFD}};
  for (const Case& c : cases) {
    std::vector<uint8_t> record = Record(1024, c.usn);
    std::vector<uint8_t> expected = record;
    SetLe16(expected, kArrayOffset, c.lowered);
    DecrementUpdateSequenceNumber(record.data());
    EXPECT_EQ(expected, record) << "usn " << c.usn;
  }
}

TEST(MultiSector, DecrementLeavesAnImpossibleArrayOffsetAlone) {
  // The function is given no size, so the offset alone must mark the record as impossible: odd, at
  // 0x1FE where the number would fill the first sector's last word, or past the record.
  for (uint16_t offset : {uint16_t{kArrayOffset + 1}, uint16_t{0x1FE}, uint16_t{0xFFFE}}) {
    std::vector<uint8_t> record = Record(1024, 7);
    SetLe16(record, 4, offset);
    const std::vector<uint8_t> before = record;
    DecrementUpdateSequenceNumber(record.data());
    EXPECT_EQ(before, record) << "offset " << offset;
  }
}

// The mirror copy: after the record was protected, written and restored, lowering its
// number and protecting it again gives exactly the bytes written the first time.
TEST(MultiSector, ReprotectingAfterDecrementGivesTheSameBytes) {
  // E.g. usn 0xFFFF: the first protect writes 1, the decrement gives 0xFFFE, and the second
  // protect raises it to 1 again. Unprotect restored the sector ends, so the same ends are saved a
  // second time.
  for (uint32_t size : {1024u, 4096u}) {
    for (uint16_t usn : {uint16_t{0}, uint16_t{1}, uint16_t{0x00FF}, uint16_t{0xFFFD}, uint16_t{0xFFFE},
                         uint16_t{0xFFFF}}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " usn " << usn);
      std::vector<uint8_t> record = Record(size, usn);
      ASSERT_TRUE(ProtectRecord(record.data(), size));
      const std::vector<uint8_t> first_write = record;
      UnprotectRecord(record.data(), size);
      DecrementUpdateSequenceNumber(record.data());
      ASSERT_TRUE(ProtectRecord(record.data(), size));
      EXPECT_EQ(first_write, record);
    }
  }
}

}  // namespace
}  // namespace mv::ntfs
