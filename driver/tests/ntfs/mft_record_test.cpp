/*
 * Tests the MFT record code on a fresh 1024-byte record for each test. It checks the header
 * LayoutRecord writes, the order and instance numbers AddResidentAttribute gives, that a full
 * record is refused unchanged, resizing of a resident value, and lookup by type and name. Results
 * are read back raw through reader::ParseAttributes and through header words at fixed offsets.
 */
#include "ntfs/mft_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ntfs/attribute.h"
#include "ntfs/ntfs_constants.h"
#include "ntfs/upcase_table.h"
#include "volume_reader.h"

namespace mv::ntfs {
namespace {

class MftRecordTest : public ::testing::Test {
 protected:
  // LayoutRecord's last argument, 42, is read back at 0x2C in the header test.
  MftRecordTest() : upcase_(kUpcaseUnits), record_(1024) {
    BuildUpcaseTable(upcase_.data());
    LayoutRecord(record_.data(), 1024, 42);
  }
  // Fills the value with the low byte of the type, so a data attribute (0x80) reads as bytes of
  // 0x80. Returns the offset from AddResidentAttribute, and the tests treat 0 as a refusal.
  uint32_t Add(uint32_t type, const std::u16string& name, uint32_t value_length) {
    std::vector<uint8_t> value(value_length, static_cast<uint8_t>(type));
    return AddResidentAttribute(record_.data(), type, name.data(), static_cast<uint32_t>(name.size()), value.data(),
                                value_length, 0, upcase_.data());
  }
  std::vector<uint16_t> upcase_;
  std::vector<uint8_t> record_;
};

TEST_F(MftRecordTest, EmptyRecordHasItsHeaderAndEndMarker) {
  using reader::U16;
  using reader::U32;
  EXPECT_EQ(0, memcmp(record_.data(), "FILE", 4));
  EXPECT_EQ(0x30, U16(record_.data() + 4));
  // 3 is 1024 / 512 + 1, the same count the multi-sector tests' Record writes for a 1024-byte
  // record.
  EXPECT_EQ(3, U16(record_.data() + 6));
  // The array at 0x30 starts with sequence number 1.
  EXPECT_EQ(1, U16(record_.data() + 0x30));
  EXPECT_EQ(0x38, U16(record_.data() + 0x14));
  // The used size of 0x40 reaches past the end marker at 0x38, which is checked below.
  EXPECT_EQ(0x40u, U32(record_.data() + 0x18));
  EXPECT_EQ(1024u, U32(record_.data() + 0x1C));
  EXPECT_EQ(42u, U32(record_.data() + 0x2C));
  EXPECT_EQ(0xFFFFFFFFu, U32(record_.data() + 0x38));
  EXPECT_EQ(0, U16(record_.data() + 0x16)) << "not in use until marked";
}

TEST_F(MftRecordTest, AttributesStandByTypeAndNameWithInstancesInCreationOrder) {
  ASSERT_NE(0u, Add(kAttrData, u"$Bad", 8));
  ASSERT_NE(0u, Add(kAttrStandardInformation, u"", 48));
  ASSERT_NE(0u, Add(kAttrData, u"", 0));
  ASSERT_NE(0u, Add(kAttrIndexRoot, u"$SII", 16));
  ASSERT_NE(0u, Add(kAttrIndexRoot, u"$sdh", 16));
  std::vector<reader::Attribute> attributes = reader::ParseAttributes(record_);
  // Attributes sort by type, with the unnamed one before named ones. "$sdh" comes before "$SII"
  // because names compare upper-cased and D sorts before I, although "$SII" was added first.
  const std::vector<std::pair<uint32_t, std::u16string>> order = {
      {0x10, u""}, {0x80, u""}, {0x80, u"$Bad"}, {0x90, u"$sdh"}, {0x90, u"$SII"}};
  // Instance numbers follow the order of the Add calls: "$Bad" got 0, standard information 1,
  // unnamed data 2, "$SII" 3 and "$sdh" 4.
  const std::vector<uint16_t> instances = {1, 2, 0, 4, 3};
  ASSERT_EQ(order.size(), attributes.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i].first, attributes[i].type) << i;
    EXPECT_EQ(order[i].second, attributes[i].name) << i;
    EXPECT_EQ(instances[i], attributes[i].instance) << i;
  }
  // After five attributes, the next instance number stored at 0x28 is 5.
  EXPECT_EQ(5, reader::U16(record_.data() + 0x28));
  EXPECT_EQ(std::vector<uint8_t>(8, 0x80), attributes[2].value);
}

TEST_F(MftRecordTest, FullRecordRefusesAnAttributeAndStaysUnchanged) {
  ASSERT_NE(0u, Add(kAttrData, u"", 900));
  std::vector<uint8_t> before = record_;
  // 900 bytes of data leave too little room for 100 more, so the call returns 0 and the snapshot
  // must still match byte for byte.
  EXPECT_EQ(0u, Add(kAttrStandardInformation, u"", 100));
  EXPECT_EQ(before, record_);
}

TEST_F(MftRecordTest, ResizingMovesTheAttributesBehind) {
  uint32_t first = Add(kAttrStandardInformation, u"", 48);
  ASSERT_NE(0u, Add(kAttrData, u"", 16));
  uint32_t in_use = reader::U32(record_.data() + 0x18);
  // Growing the first value from 48 to 72 bytes shifts the data attribute behind it by 24, and the
  // used size grows by the same amount.
  ASSERT_TRUE(ResizeResidentValue(record_.data(), first, 72));
  EXPECT_EQ(in_use + 24, reader::U32(record_.data() + 0x18));
  std::vector<reader::Attribute> attributes = reader::ParseAttributes(record_);
  ASSERT_EQ(2u, attributes.size());
  EXPECT_EQ(72u, attributes[0].value.size());
  EXPECT_EQ(std::vector<uint8_t>(16, 0x80), attributes[1].value);
  // 2000 bytes cannot fit in a 1024-byte record, so the resize is refused.
  EXPECT_FALSE(ResizeResidentValue(record_.data(), first, 2000));
  ASSERT_TRUE(ResizeResidentValue(record_.data(), first, 48));
  EXPECT_EQ(in_use, reader::U32(record_.data() + 0x18));
  // Shrinking back to 48 returns the used size to its old value and zeroes the word at the new
  // end.
  EXPECT_EQ(0u, reader::U32(record_.data() + in_use)) << "the freed tail is cleared";
}

TEST_F(MftRecordTest, FindsNamedAndUnnamedAttributes) {
  uint32_t unnamed = Add(kAttrData, u"", 4);
  uint32_t named = Add(kAttrData, u"$SDS", 4);
  // A null name with length 0 selects the unnamed attribute of the type.
  EXPECT_EQ(unnamed, FindAttribute(record_.data(), kAttrData, nullptr, 0));
  EXPECT_EQ(named, FindAttribute(record_.data(), kAttrData, u"$SDS", 4));
  // A name of the same length that differs only in its last unit must not match.
  EXPECT_EQ(0u, FindAttribute(record_.data(), kAttrData, u"$SDH", 4));
  EXPECT_EQ(0u, FindAttribute(record_.data(), kAttrBitmap, nullptr, 0));
}

}  // namespace
}  // namespace mv::ntfs
