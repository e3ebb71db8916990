/*
 * Checks the attribute definition table the builder writes. Chosen entries are compared byte for
 * byte with a UTF-16 name field and the 32 bytes that follow it. Each of the first fifteen entries
 * must hold a '$' name, zero-padded to 128 bytes, with a 32-bit type that rises strictly. The
 * sixteenth entry must be all zeros.
 */
#include "ntfs/attrdef_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv::ntfs {
namespace {

std::vector<uint8_t> Table() {
  // Filled with a marker so that bytes the builder forgets are seen.
  std::vector<uint8_t> table(kAttrDefSize, 0xCC);
  BuildAttrDefTable(table.data());
  return table;
}

// Widens ASCII to little-endian UTF-16: each character's byte goes at an even index with a zero
// high byte, and the rest of the 128 bytes stay zero.
std::vector<uint8_t> Utf16Field(const std::string& name) {
  std::vector<uint8_t> field(128, 0);
  for (size_t i = 0; i < name.size(); ++i) field[2 * i] = static_cast<uint8_t>(name[i]);
  return field;
}

TEST(AttrDefTable, EntriesByteForByte) {
  const std::vector<uint8_t> table = Table();
  struct Case {
    uint32_t index;
    const char* name;
    // type, display rule, collation rule, flags, minimum size, maximum size
    uint8_t rest[32];
  };
  const Case cases[] = {
      {0, "$STANDARD_INFORMATION",
       {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0,
        48, 0, 0, 0, 0, 0, 0, 0, 72, 0, 0, 0, 0, 0, 0, 0}},
      {2, "$FILE_NAME",
       {0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42, 0, 0, 0,
        0x44, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x02, 0, 0, 0, 0, 0, 0}},
      {7, "$DATA",
       {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {11, "$REPARSE_POINT",
       {0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0, 0, 0, 0, 0, 0}},
      {14, "$LOGGED_UTILITY_STREAM",
       {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> expected = Utf16Field(c.name);
    // The name field and the rest make 160 bytes, so the comparison holds only when
    // kAttrDefEntrySize is 160.
    expected.insert(expected.end(), c.rest, c.rest + sizeof(c.rest));
    const uint8_t* entry = table.data() + c.index * kAttrDefEntrySize;
    EXPECT_EQ(expected, std::vector<uint8_t>(entry, entry + kAttrDefEntrySize)) << c.name;
  }
}

TEST(AttrDefTable, FifteenDefinitionsInTypeOrderThenAZeroEntry) {
  const std::vector<uint8_t> table = Table();
  uint32_t previous_type = 0;
  for (uint32_t index = 0; index < 15; ++index) {
    const uint8_t* entry = table.data() + index * kAttrDefEntrySize;
    EXPECT_EQ('$', entry[0]) << index;
    EXPECT_EQ(0, entry[1]) << index;
    // Each name is followed by zero padding up to the type field.
    size_t end = 0;
    while (entry[end] != 0 || entry[end + 1] != 0) end += 2;
    for (size_t i = end; i < 128; ++i) ASSERT_EQ(0, entry[i]) << index << " byte " << i;
    // The type is read little-endian from offset 0x80, just after the 128-byte name field.
    const uint32_t type = entry[0x80] | entry[0x81] << 8 | entry[0x82] << 16 | entry[0x83] << 24;
    // Strictly greater, so a repeated type fails, and the first type must not be zero.
    EXPECT_GT(type, previous_type) << index;
    previous_type = type;
  }
  // The sixteenth entry ends the table; every byte must be zero, not the marker.
  const uint8_t* last = table.data() + 15 * kAttrDefEntrySize;
  EXPECT_EQ(std::vector<uint8_t>(kAttrDefEntrySize, 0), std::vector<uint8_t>(last, last + kAttrDefEntrySize));
}

}  // namespace
}  // namespace mv::ntfs
