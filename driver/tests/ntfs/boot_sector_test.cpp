/*
 * Builds the NTFS boot sector from a set of fields and checks it with CheckBootSector, reading the
 * bytes back as little-endian fields. BootFile fills its buffer with 0xCC before BuildBootFile
 * runs, so the field table can pin every value in the parameter block and demand zero in the gaps
 * and past the first sector. CheckBootSector is then given the generated sector, edits made with
 * StoreField at the edges of each range, and corruptions. Each case compares the RecordingLog
 * lines: no lines for a pass, the shared failure line for a refusal, and a warning alone for a
 * missing end marker.
 */
#include "ntfs/boot_sector.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "host_ports.h"

namespace mv::ntfs {
namespace {

// The values a 64 MiB disk is formatted with.
BootSectorFields Fields64MiB() {
  // One sector per cluster, so every LCN here is also a sector number; 131071 sectors is one fewer
  // than a 64 MiB disk holds.
  BootSectorFields fields{};
  fields.bytes_per_sector = 512;
  fields.sectors_per_cluster = 1;
  fields.sectors_per_track = 63;
  fields.heads = 4;
  fields.hidden_sectors = 1;
  fields.total_sectors = 131071;
  fields.mft_lcn = 32;
  fields.mirror_lcn = 65535;
  fields.clusters_per_mft_record = 2;
  fields.clusters_per_index_record = 8;
  fields.serial_number = 0x0123456789ABCDEF;
  return fields;
}

std::vector<uint8_t> BootFile(const BootSectorFields& fields) {
  // The fill is 0xCC rather than zero, so any byte BuildBootFile leaves untouched fails the zero
  // checks in the tests.
  std::vector<uint8_t> file(kBootFileSize, 0xCC);
  BuildBootFile(file.data(), fields);
  return file;
}

uint64_t LoadField(const std::vector<uint8_t>& bytes, size_t offset, int width) {
  uint64_t value = 0;
  // Little-endian: the loop runs from the highest byte down, so bytes {0x01, 0x02} read at width 2
  // give 0x0201.
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[offset + i];
  return value;
}

void StoreField(std::vector<uint8_t>& bytes, size_t offset, int width, uint64_t value) {
  // Inverse of LoadField. Bits above 8 * width are dropped, so storing 0x1F6 at width 1 writes
  // 0xF6.
  for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The rest of the failure report is the formatter's.
const std::vector<std::string> kFailureLines = {"FAILED"};

struct Field {
  size_t offset;
  int width;
  uint64_t value;
};

TEST(BootSector, FieldsOfA64MiBVolume) {
  const std::vector<uint8_t> file = BootFile(Fields64MiB());
  const Field fields[] = {
      {0x00, 3, 0x9052EB},   {0x03, 8, 0x202020205346544E}, {0x0B, 2, 512},  {0x0D, 1, 1},
      {0x15, 1, 0xF8},       {0x18, 2, 63},                 {0x1A, 2, 4},    {0x1C, 4, 1},
      {0x24, 1, 0x80},       {0x26, 1, 0x80},               {0x28, 8, 131071}, {0x30, 8, 32},
      {0x38, 8, 65535},      {0x40, 1, 2},                  {0x44, 1, 8},    {0x48, 8, 0x0123456789ABCDEF},
      {0x50, 4, 0},          {0x1FE, 2, 0xAA55},
  };
  // Marks the bytes owned by a field up to the end of the checksum word. The size test in the
  // inner loop keeps the two-byte field at 0x1FE from indexing past this vector.
  std::vector<bool> is_field(0x54, false);
  for (const Field& field : fields) {
    EXPECT_EQ(field.value, LoadField(file, field.offset, field.width)) << std::hex << "offset 0x" << field.offset;
    for (int i = 0; i < field.width && field.offset + i < is_field.size(); ++i) is_field[field.offset + i] = true;
  }
  // The scan starts at 0x0B because bytes 0x00 to 0x0A belong to the first two fields and are
  // fully checked by them.
  for (size_t offset = 0x0B; offset < 0x54; ++offset) {
    if (!is_field[offset]) {
      EXPECT_EQ(0, file[offset]) << std::hex << "offset 0x" << offset;
    }
  }
  // ASSERT ends the test at the first nonzero byte instead of reporting each later one.
  for (size_t offset = 512; offset < kBootFileSize; ++offset) ASSERT_EQ(0, file[offset]) << "offset " << offset;
}

TEST(BootSector, NegativeClustersPerRecordIsStoredAsItsByte) {
  BootSectorFields fields = Fields64MiB();
  fields.sectors_per_cluster = 8;
  fields.clusters_per_mft_record = -10;  // 1024-byte records in 4096-byte clusters
  fields.clusters_per_index_record = 1;
  const std::vector<uint8_t> file = BootFile(fields);
  // -10 is stored as its two's-complement byte 0xF6. A negative value gives the record size as 2
  // to the power of its magnitude: 2^10 = 1024 bytes, a quarter of a 4096-byte cluster.
  EXPECT_EQ(0xF6, file[0x40]);
  EXPECT_EQ(1, file[0x44]);
  RecordingLog log;
  EXPECT_TRUE(CheckBootSector(file.data(), log));
  EXPECT_TRUE(log.lines().empty());
}

// The jump lands behind the parameter block, and the code carries its message inside the
// first sector.
TEST(BootSector, BootCodeSitsBetweenTheParameterBlockAndTheEndMarker) {
  const std::vector<uint8_t> file = BootFile(Fields64MiB());
  // 2 + file[1] must reach 0x54, the first byte after the parameter block and its checksum word.
  EXPECT_EQ(0x54u, 2u + file[1]);
  EXPECT_NE(0, file[0x54]);
  const std::string code(reinterpret_cast<const char*>(file.data()) + 0x54, 0x1FE - 0x54);
  // The message must end in CR LF followed by a zero byte, all before the end marker at 0x1FE.
  const size_t message_end = code.find("\r\n");
  ASSERT_NE(std::string::npos, message_end);
  EXPECT_EQ('\0', code[message_end + 2]);
}

TEST(BootSector, GeneratedSectorPassesTheCheckSilently) {
  const std::vector<uint8_t> file = BootFile(Fields64MiB());
  RecordingLog log;
  EXPECT_TRUE(CheckBootSector(file.data(), log));
  EXPECT_TRUE(log.lines().empty());
}

// Each case starts from the generated sector and changes only the listed bytes. 0xE1 is -31, which
// gives 2^31-byte records, and 0xF7 is -9, which gives 512-byte index records.
TEST(BootSector, CheckAcceptsTheEdgesOfEachRange) {
  struct Case {
    const char* what;
    std::vector<Field> changes;
  };
  const Case cases[] = {
      {"256-byte sectors", {{0x0B, 2, 256}}},
      {"4096-byte sectors, 16 per cluster", {{0x0B, 2, 4096}, {0x0D, 1, 16}}},
      {"128 sectors of 512 bytes", {{0x0D, 1, 128}}},
      {"64 clusters per MFT record", {{0x40, 1, 64}}},
      {"record of 2^31 bytes", {{0x40, 1, 0xE1}}},
      {"index record of 512 bytes", {{0x44, 1, 0xF7}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = BootFile(Fields64MiB());
    for (const Field& change : c.changes) StoreField(file, change.offset, change.width, change.value);
    RecordingLog log;
    EXPECT_TRUE(CheckBootSector(file.data(), log)) << c.what;
    EXPECT_TRUE(log.lines().empty()) << c.what;
  }
}

uint32_t SumOfWords(const std::vector<uint8_t>& file) {
  uint32_t sum = 0;
  // Adds the twenty little-endian 32-bit words in front of the checksum at 0x50, wrapping modulo
  // 2^32.
  for (size_t offset = 0; offset < 0x50; offset += 4) sum += static_cast<uint32_t>(LoadField(file, offset, 4));
  return sum;
}

TEST(BootSector, CheckAcceptsARightChecksum) {
  std::vector<uint8_t> file = BootFile(Fields64MiB());
  // The generated sector passes with a zero checksum. Storing the real sum, which the next line
  // asserts is nonzero, makes the check actually compare the sum.
  StoreField(file, 0x50, 4, SumOfWords(file));
  ASSERT_NE(0u, LoadField(file, 0x50, 4));
  RecordingLog log;
  EXPECT_TRUE(CheckBootSector(file.data(), log));
  EXPECT_TRUE(log.lines().empty());
}

TEST(BootSector, CheckRefusesCorruptedSectors) {
  struct Case {
    const char* what;
    std::vector<Field> changes;
  };
  // Each case moves one value, or a sector and cluster pair, out of its accepted range. 0xE0 is
  // -32, 0xF8 is -8 (256-byte records) and 0xFF is -1; the fields from 0x0E to 0x23 must stay
  // zero.
  const Case cases[] = {
      {"OEM identifier", {{0x0A, 1, 'X'}}},
      {"128-byte sectors", {{0x0B, 2, 128}}},
      {"8192-byte sectors", {{0x0B, 2, 8192}}},
      {"no sectors per cluster", {{0x0D, 1, 0}}},
      {"3 sectors per cluster", {{0x0D, 1, 3}}},
      {"255 sectors per cluster", {{0x0D, 1, 255}}},
      {"128 KiB clusters", {{0x0B, 2, 4096}, {0x0D, 1, 32}}},
      {"reserved sectors", {{0x0E, 2, 1}}},
      {"FAT count", {{0x10, 1, 2}}},
      {"root entries", {{0x11, 2, 512}}},
      {"small sector count", {{0x13, 2, 1}}},
      {"sectors per FAT", {{0x16, 2, 9}}},
      {"large sector count", {{0x20, 4, 1}}},
      {"no clusters per MFT record", {{0x40, 1, 0}}},
      {"3 clusters per MFT record", {{0x40, 1, 3}}},
      {"128 clusters per MFT record", {{0x40, 1, 128}}},
      {"MFT record below 2^-31", {{0x40, 1, 0xE0}}},
      {"MFT record of 256 bytes", {{0x40, 1, 0xF8}}},
      {"6 clusters per index record", {{0x44, 1, 6}}},
      {"index record exponent 0xFF", {{0x44, 1, 0xFF}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = BootFile(Fields64MiB());
    for (const Field& change : c.changes) StoreField(file, change.offset, change.width, change.value);
    RecordingLog log;
    EXPECT_FALSE(CheckBootSector(file.data(), log)) << c.what;
    // A range refusal logs only the shared failure line, with no reason of its own.
    EXPECT_EQ(kFailureLines, log.lines()) << c.what;
  }
}

TEST(BootSector, CheckRefusesAWrongChecksum) {
  std::vector<uint8_t> file = BootFile(Fields64MiB());
  // One more than the real sum. Unlike the range refusals, this refusal logs its own reason before
  // the failure line.
  StoreField(file, 0x50, 4, SumOfWords(file) + 1);
  RecordingLog log;
  EXPECT_FALSE(CheckBootSector(file.data(), log));
  std::vector<std::string> expected = {"The NTFS bootsector contains an incorrect checksum."};
  expected.insert(expected.end(), kFailureLines.begin(), kFailureLines.end());
  EXPECT_EQ(expected, log.lines());
}

TEST(BootSector, MissingEndMarkerOnlyWarns) {
  // Clearing either byte of the 0xAA55 marker still passes, with the warning as the only log line.
  for (size_t offset : {size_t{0x1FE}, size_t{0x1FF}}) {
    std::vector<uint8_t> file = BootFile(Fields64MiB());
    file[offset] = 0;
    RecordingLog log;
    EXPECT_TRUE(CheckBootSector(file.data(), log)) << offset;
    EXPECT_EQ(std::vector<std::string>{"Warning: Bootsector has invalid end of sector marker."}, log.lines());
  }
}

}  // namespace
}  // namespace mv::ntfs
