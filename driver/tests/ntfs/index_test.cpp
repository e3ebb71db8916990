/*
 * Tests the index code by building index blocks, index roots and their entries in memory, then
 * reading them back through the reader helpers. CollateKeys is checked against a table of key
 * pairs for each collation rule. InsertIndexEntry is checked on a bare index block.
 * InsertIntoIndexRoot and MakeIndexRootLarge are checked inside a laid-out 1024-byte record, where
 * growing one root must shift the attribute stored after it. Each ulong entry carries ten times
 * its key as data, so an entry read back can be matched to the key it was inserted with.
 */
#include "ntfs/index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ntfs/attribute.h"
#include "ntfs/little_endian.h"
#include "ntfs/mft_record.h"
#include "ntfs/ntfs_constants.h"
#include "ntfs/upcase_table.h"
#include "volume_reader.h"

namespace mv::ntfs {
namespace {

// Builds a full table of kUpcaseUnits code units; every call below that compares names takes its
// data pointer.
std::vector<uint16_t> Upcase() {
  std::vector<uint16_t> table(kUpcaseUnits);
  BuildUpcaseTable(table.data());
  return table;
}

// The five numeric header fields are all zero, so two keys from this helper differ only in the
// name units written after kFileNameHeaderSize.
std::vector<uint8_t> FileNameKey(const std::u16string& name) {
  std::vector<uint8_t> key(kFileNameHeaderSize + 2 * name.size());
  BuildFileName(key.data(), FileNameValue{0, 0, 0, 0, 0, name.data(), static_cast<uint32_t>(name.size())});
  return key;
}

// Packs each value as four little-endian bytes in turn, e.g. {1, 2} gives 01 00 00 00 02 00 00 00.
std::vector<uint8_t> U32s(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : values) {
    uint8_t le[4];
    StoreLe32(le, v);
    bytes.insert(bytes.end(), le, le + 4);
  }
  return bytes;
}

TEST(CollateKeys, OrdersKeysByEachRule) {
  struct Case {
    const char* what;
    uint32_t rule;
    std::vector<uint8_t> a, b;
    int expected;
  };
  // Signed comparison would make 0xF0000000 against 1 come out -1, so the first case expects 1. In
  // the hash case the first word decides (0x00B32451 below 0xF80312F0) although the second word
  // 0x101 is larger. "$MFT" and "$mft" match when upper-cased, so the exact units decide: 'M'
  // (0x4D) sorts before 'm' (0x6D). "." (0x2E) sorts after "$" (0x24).
  const std::vector<Case> cases = {
      {"ulong is unsigned", 16, U32s({0xF0000000}), U32s({1}), 1},
      {"ulong equal", 16, U32s({0x100}), U32s({0x100}), 0},
      {"security hash first", 18, U32s({0x00B32451, 0x101}), U32s({0xF80312F0, 0x100}), -1},
      {"security id on equal hash", 18, U32s({7, 0x101}), U32s({7, 0x100}), 1},
      {"ulongs in turn", 19, U32s({1, 2}), U32s({1, 3}), -1},
      {"ulongs unsigned", 19, U32s({0x80000000}), U32s({1}), 1},
      {"ulongs shorter first", 19, U32s({1, 2}), U32s({1, 2, 0}), -1},
      {"sid bytes", 17, {1, 2, 0, 5}, {1, 2, 0, 4}, 1},
      {"sid shorter first", 17, {1, 2}, {1, 2, 0}, -1},
      {"names compare upper-cased", 1, FileNameKey(u"a"), FileNameKey(u"B"), -1},
      {"prefix first", 1, FileNameKey(u"$MFT"), FileNameKey(u"$MFTMirr"), -1},
      {"equal in upper case: exact units", 1, FileNameKey(u"$MFT"), FileNameKey(u"$mft"), -1},
      {"dot after dollar", 1, FileNameKey(u"."), FileNameKey(u"$Volume"), 1},
      {"same name", 1, FileNameKey(u"$Boot"), FileNameKey(u"$Boot"), 0},
  };
  std::vector<uint16_t> upcase = Upcase();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 99 is not among -1, 0 and 1, so a call that reports success without writing the result fails
    // the check.
    int result = 99;
    ASSERT_TRUE(CollateKeys(c.rule, c.a.data(), static_cast<uint32_t>(c.a.size()), c.b.data(),
                            static_cast<uint32_t>(c.b.size()), upcase.data(), &result));
    EXPECT_EQ(c.expected, result);
  }
  int result = 0;
  // No case above uses rule 2; the call gets null, zero-length keys and is expected to refuse the
  // rule.
  EXPECT_FALSE(CollateKeys(2, nullptr, 0, nullptr, 0, upcase.data(), &result)) << "unknown rule";
  std::vector<uint8_t> short_key = {1, 2};
  // Two bytes are shorter than the four-byte ulong the rule 16 cases compare, so the call is
  // expected to fail.
  EXPECT_FALSE(CollateKeys(16, short_key.data(), 2, short_key.data(), 2, upcase.data(), &result));
}

// Builds a view entry with a 4-byte key and 4-byte data of key * 10, e.g. key 30 carries 300.
std::vector<uint8_t> UlongEntry(uint32_t key) {
  std::vector<uint8_t> entry(ViewEntrySize(4, 4));
  std::vector<uint8_t> k = U32s({key});
  std::vector<uint8_t> data = U32s({key * 10});
  BuildViewEntry(entry.data(), k.data(), 4, data.data(), 4);
  return entry;
}

// Reads each entry's first four key bytes as a little-endian value and skips the entry flagged
// kEntryLast, which ends the list.
std::vector<uint32_t> Keys(const uint8_t* header) {
  std::vector<uint32_t> keys;
  for (const reader::Entry& entry : reader::ParseEntries(header)) {
    if (!(entry.flags & kEntryLast)) keys.push_back(reader::U32(entry.key.data()));
  }
  return keys;
}

TEST(InsertIndexEntry, KeepsEntriesInOrderAndRefusesDuplicatesAndOverflow) {
  std::vector<uint16_t> upcase = Upcase();
  std::vector<uint8_t> block(4096);
  BuildEmptyIndexBlock(block.data(), 4096, 0);
  uint8_t* header = block.data() + kIndexBlockHeader;
  // Insertions are bounded by the allocated size that BuildEmptyIndexBlock wrote into the header,
  // not by the 4096-byte buffer.
  const uint32_t capacity = reader::U32(header + kIndexAllocatedSize);
  // Keys arrive out of order, and 0xF0000000 can only end up last if the ordering is unsigned.
  for (uint32_t key : {50u, 10u, 0xF0000000u, 30u}) {
    ASSERT_EQ(IndexInsert::kInserted, InsertIndexEntry(header, capacity, UlongEntry(key).data(), 16, upcase.data()));
  }
  EXPECT_EQ((std::vector<uint32_t>{10, 30, 50, 0xF0000000}), Keys(header));
  // Key 30 collates equal to the entry already stored, so the call must report a duplicate instead
  // of adding it.
  EXPECT_EQ(IndexInsert::kDuplicate, InsertIndexEntry(header, capacity, UlongEntry(30).data(), 16, upcase.data()));

  std::vector<uint8_t> before = block;
  uint32_t length = reader::U32(header + kIndexLength);
  // The capacity given is only 8 bytes above the current length, which is too little for another
  // entry.
  EXPECT_EQ(IndexInsert::kNoRoom, InsertIndexEntry(header, length + 8, UlongEntry(1).data(), 16, upcase.data()));
  EXPECT_EQ(before, block) << "a refused insertion changed the index";
  // Data stays with its key.
  std::vector<reader::Entry> entries = reader::ParseEntries(header);
  // After sorting, entries[1] holds key 30, so its data must be 30 * 10 = 300.
  EXPECT_EQ(300u, reader::U32(entries[1].data.data()));
}

TEST(IndexRoot, GrowsInItsRecordAndBecomesLargeOnlyWhenEmpty) {
  std::vector<uint16_t> upcase = Upcase();
  std::vector<uint8_t> record(1024);
  LayoutRecord(record.data(), 1024, 9);
  uint8_t root_value[48];
  uint32_t root_length = BuildEmptyIndexRoot(root_value, 0, 16, 4096, 8);
  ASSERT_NE(0u, AddResidentAttribute(record.data(), kAttrIndexRoot, u"$A", 2, root_value, root_length, 0,
                                     upcase.data()));
  // "$B" sorts after "$A", so it lies behind it in the record; its first offset is kept to show
  // that it moves later.
  uint32_t behind = AddResidentAttribute(record.data(), kAttrIndexRoot, u"$B", 2, root_value, root_length, 0,
                                         upcase.data());
  ASSERT_NE(0u, behind);
  uint32_t root = FindAttribute(record.data(), kAttrIndexRoot, u"$A", 2);
  // "$B" is made large while it is still empty, before "$A" receives any entries.
  ASSERT_TRUE(MakeIndexRootLarge(record.data(), FindAttribute(record.data(), kAttrIndexRoot, u"$B", 2)));

  for (uint32_t key : {7u, 3u}) {
    ASSERT_EQ(IndexInsert::kInserted, InsertIntoIndexRoot(record.data(), root, UlongEntry(key).data(), upcase.data()));
  }
  const uint8_t* header = ResidentValue(record.data(), root) + kIndexRootHeader;
  EXPECT_EQ((std::vector<uint32_t>{3, 7}), Keys(header));
  // Allocated size equals length, so the root grows by exactly each inserted entry and keeps no
  // slack.
  EXPECT_EQ(reader::U32(header + kIndexLength), reader::U32(header + kIndexAllocatedSize));
  // The resident value is exactly the root header plus the index length, with nothing after the
  // last entry.
  EXPECT_EQ(kIndexRootHeader + reader::U32(header + kIndexLength), ResidentValueLength(record.data(), root));
  EXPECT_FALSE(MakeIndexRootLarge(record.data(), root)) << "a root with entries was made large";

  // The attribute behind moved and still reads as a large root with a sub-node end entry.
  uint32_t large = FindAttribute(record.data(), kAttrIndexRoot, u"$B", 2);
  ASSERT_GT(large, behind);
  const uint8_t* large_header = ResidentValue(record.data(), large) + kIndexRootHeader;
  EXPECT_EQ(kIndexLarge, large_header[kIndexHeaderFlags]);
  std::vector<reader::Entry> end = reader::ParseEntries(large_header);
  ASSERT_EQ(1u, end.size());
  EXPECT_EQ(kEntryLast | kEntryHasSubNode, end[0].flags);
  EXPECT_EQ(24u, end[0].bytes.size());
}

TEST(IndexRoot, FullRecordRefusesTheEntryAndStaysIntact) {
  std::vector<uint16_t> upcase = Upcase();
  std::vector<uint8_t> record(1024);
  LayoutRecord(record.data(), 1024, 9);
  uint8_t root_value[48];
  uint32_t root_length = BuildEmptyIndexRoot(root_value, 0, 16, 4096, 8);
  uint32_t root = AddResidentAttribute(record.data(), kAttrIndexRoot, u"$Q", 2, root_value, root_length, 0,
                                       upcase.data());
  ASSERT_NE(0u, root);
  IndexInsert result = IndexInsert::kInserted;
  uint32_t inserted = 0;
  // Keys 1, 2, 3 and so on are inserted until the first result other than kInserted, and that
  // result must be kNoRoom.
  for (uint32_t key = 1; result == IndexInsert::kInserted; ++key) {
    result = InsertIntoIndexRoot(record.data(), root, UlongEntry(key).data(), upcase.data());
    if (result == IndexInsert::kInserted) ++inserted;
  }
  EXPECT_EQ(IndexInsert::kNoRoom, result);
  EXPECT_GT(inserted, 20u);
  const uint8_t* header = ResidentValue(record.data(), root) + kIndexRootHeader;
  // Every accepted key is still in the root, so refusing the last insertion dropped none of the
  // earlier entries.
  EXPECT_EQ(inserted, Keys(header).size());
  // The word at 0x18, which the record tests read as bytes in use, must still lie within the
  // 1024-byte record.
  EXPECT_LE(reader::U32(record.data() + 0x18), 1024u);
}

}  // namespace
}  // namespace mv::ntfs
