#include "ntfs/upcase_table.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <vector>

namespace mv::ntfs {
namespace {

std::vector<uint16_t> Table() {
  std::vector<uint16_t> table(kUpcaseUnits);
  BuildUpcaseTable(table.data());
  return table;
}

TEST(UpcaseTable, SpotChecks) {
  const std::vector<uint16_t> table = Table();
  struct Case {
    uint16_t unit;
    uint16_t upper;
  };
  const Case cases[] = {
      {'a', 'A'},       {'z', 'Z'},       {'A', 'A'},       {'{', '{'},       {0x00F7, 0x00F7},
      {0x00FF, 0x0178}, {0x0100, 0x0100}, {0x0101, 0x0100}, {0x0180, 0x0243}, {0x0195, 0x01F6},
      {0x01DD, 0x018E}, {0x023A, 0x2C65}, {0x026B, 0x2C62}, {0x028C, 0x0245}, {0x03C2, 0x03A3},
      {0x03F2, 0x03F9}, {0x04CF, 0x04C0}, {0x1D7D, 0x2C63}, {0x214E, 0x2132}, {0x2D25, 0x10C5},
      {0xFF41, 0xFF21}, {0xFF5B, 0xFF5B}, {0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.upper, table[c.unit]) << std::hex << "unit 0x" << c.unit;
  }
}

// Lower-case blocks that sit at a fixed distance from their upper case, written as where
// each block starts, where its upper case starts and how long it is.
TEST(UpcaseTable, DeltaBlocksMapOntoTheirUpperCase) {
  const std::vector<uint16_t> table = Table();
  struct Block {
    uint16_t lower;
    uint16_t upper;
    uint16_t count;
  };
  const Block blocks[] = {
      {0x0061, 0x0041, 26}, {0x00E0, 0x00C0, 23}, {0x00F8, 0x00D8, 7},  {0x0256, 0x0189, 2},
      {0x028A, 0x01B1, 2},  {0x037B, 0x03FD, 3},  {0x03AC, 0x0386, 1},  {0x03AD, 0x0388, 3},
      {0x03B1, 0x0391, 17}, {0x03C2, 0x03A3, 1},  {0x03C3, 0x03A3, 9},  {0x03CC, 0x038C, 1},
      {0x03CD, 0x038E, 2},  {0x0430, 0x0410, 32}, {0x0450, 0x0400, 16}, {0x0561, 0x0531, 38},
      {0x1F00, 0x1F08, 8},  {0x1F10, 0x1F18, 6},  {0x1F20, 0x1F28, 8},  {0x1F30, 0x1F38, 8},
      {0x1F40, 0x1F48, 6},  {0x1F51, 0x1F59, 1},  {0x1F53, 0x1F5B, 1},  {0x1F55, 0x1F5D, 1},
      {0x1F57, 0x1F5F, 1},  {0x1F60, 0x1F68, 8},  {0x1F70, 0x1FBA, 2},  {0x1F72, 0x1FC8, 4},
      {0x1F76, 0x1FDA, 2},  {0x1F78, 0x1FF8, 2},  {0x1F7A, 0x1FEA, 2},  {0x1F7C, 0x1FFA, 2},
      {0x1F80, 0x1F88, 8},  {0x1F90, 0x1F98, 8},  {0x1FA0, 0x1FA8, 8},  {0x1FB0, 0x1FB8, 2},
      {0x1FB3, 0x1FBC, 1},  {0x1FCC, 0x1FC3, 1},  {0x1FD0, 0x1FD8, 2},  {0x1FE0, 0x1FE8, 2},
      {0x1FE5, 0x1FEC, 1},  {0x1FFC, 0x1FF3, 1},  {0x2170, 0x2160, 16}, {0x24D0, 0x24B6, 26},
      {0x2C30, 0x2C00, 47}, {0x2D00, 0x10A0, 38}, {0xFF41, 0xFF21, 26},
  };
  for (const Block& block : blocks) {
    for (uint32_t i = 0; i < block.count; ++i) {
      EXPECT_EQ(block.upper + i, table[block.lower + i]) << std::hex << "unit 0x" << block.lower + i;
    }
    // The units around a block are not shifted with it.
    EXPECT_NE(block.upper - 1u, table[block.lower - 1u]) << std::hex << "before 0x" << block.lower;
    EXPECT_NE(block.upper + block.count, table[block.lower + block.count])
        << std::hex << "after block at 0x" << block.lower;
  }
}

// Upper and lower case side by side, written as the first upper-case unit and the last
// lower-case unit of each run.
TEST(UpcaseTable, AlternatingPairsMapTheSecondOntoTheFirst) {
  const std::vector<uint16_t> table = Table();
  struct Run {
    uint16_t first_upper;
    uint16_t last_lower;
  };
  const Run runs[] = {
      {0x0100, 0x012F}, {0x0132, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x0177}, {0x0179, 0x017E},
      {0x01A0, 0x01A5}, {0x01B3, 0x01B6}, {0x01CD, 0x01DC}, {0x01DE, 0x01EF}, {0x01F4, 0x01F5},
      {0x01F8, 0x01F9}, {0x01FA, 0x021F}, {0x0222, 0x0233}, {0x023B, 0x023C}, {0x0241, 0x0242},
      {0x0246, 0x024F}, {0x03D8, 0x03EF}, {0x03F7, 0x03F8}, {0x03FA, 0x03FB}, {0x0460, 0x0481},
      {0x048A, 0x04BF}, {0x04C1, 0x04C4}, {0x04C5, 0x04C8}, {0x04C9, 0x04CE}, {0x04D0, 0x04EB},
      {0x04EC, 0x04ED}, {0x04EE, 0x04F5}, {0x04F6, 0x0513}, {0x1E00, 0x1E95}, {0x1EA0, 0x1EF9},
      {0x2183, 0x2184}, {0x2C60, 0x2C61}, {0x2C67, 0x2C6C}, {0x2C75, 0x2C76}, {0x2C80, 0x2CE3},
  };
  for (const Run& run : runs) {
    for (uint32_t upper = run.first_upper; upper < run.last_lower; upper += 2) {
      EXPECT_EQ(upper, table[upper]) << std::hex << "unit 0x" << upper;
      EXPECT_EQ(upper, table[upper + 1]) << std::hex << "unit 0x" << upper + 1;
    }
  }
}

TEST(UpcaseTable, CaselessAreasMapToThemselves) {
  const std::vector<uint16_t> table = Table();
  struct Area {
    uint32_t start;
    uint32_t end;
  };
  const Area areas[] = {{0x0000, 0x0061}, {0x007B, 0x00E0}, {0x2D26, 0xFF41}, {0xFF5B, 0x10000}};
  for (const Area& area : areas) {
    for (uint32_t c = area.start; c < area.end; ++c) {
      ASSERT_EQ(c, table[c]) << std::hex << "unit 0x" << c;
    }
  }
}

// The C library's case mapping is an outside oracle: wherever the table changes a unit it
// must agree, apart from the four units where the volume format keeps its own mapping.
TEST(UpcaseTable, AgreesWithTheCLibraryWhereverItMaps) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  ASSERT_NE(locale_t{}, utf8) << "the C.UTF-8 locale is missing";
  const std::vector<uint16_t> table = Table();
  struct Own {
    uint16_t unit;
    uint16_t upper;
  };
  const Own own[] = {{0x023A, 0x2C65}, {0x023E, 0x2C66}, {0x1FCC, 0x1FC3}, {0x1FFC, 0x1FF3}};
  for (uint32_t c = 0; c < kUpcaseUnits; ++c) {
    // Mapping twice changes nothing: no unit maps onto another unit that maps further.
    ASSERT_EQ(table[c], table[table[c]]) << std::hex << "unit 0x" << c;
    if (table[c] == c) continue;
    bool is_own = false;
    for (const Own& o : own) {
      if (o.unit == c) {
        EXPECT_EQ(o.upper, table[c]) << std::hex << "unit 0x" << c;
        is_own = true;
      }
    }
    if (!is_own) {
      EXPECT_EQ(towupper_l(static_cast<wint_t>(c), utf8), table[c]) << std::hex << "unit 0x" << c;
    }
  }
  freelocale(utf8);
}

}  // namespace
}  // namespace mv::ntfs
