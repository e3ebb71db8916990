// What a formatted 64 MiB volume holds, read back from the disk bytes with the test
// reader: boot sectors, the MFT and its mirror, the system records, the indexes and the
// cluster bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "format_fixture.h"
#include "ntfs/attrdef_table.h"
#include "ntfs/security_descriptors.h"
#include "ntfs/upcase_table.h"
#include "volume_reader.h"

namespace mv::ntfs {
namespace {

using namespace reader;

// 64 MiB gives 131072 disk sectors, of which 131071 are in the volume and the last is the backup
// boot sector.
constexpr uint64_t kDiskSize = 64 << 20;
// Records 0 to 26 are laid out; 27 * 1024 = 27648 is the $MFT size checked below.
constexpr uint32_t kRecords = 27;

// Formats one 64 MiB disk for the whole suite in SetUpTestSuite. Every test shares volume_ and
// only reads it, so none of them may change the disk.
class FormattedVolume : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    volume_ = new testing::FormattedBlock(kDiskSize);
    ASSERT_TRUE(volume_->run->formatted);
  }
  static void TearDownTestSuite() {
    delete volume_;
    volume_ = nullptr;
  }
  const std::vector<uint8_t>& Disk() { return volume_->disk; }
  Boot BootSector() { return ParseBoot(Disk()); }
  // Parses the boot sector again on each call to find the MFT and the record size.
  std::vector<uint8_t> Record(uint32_t number) { return ReadRecord(Disk(), BootSector(), number); }
  std::vector<Attribute> Attributes(uint32_t number) { return ParseAttributes(Record(number)); }
  std::optional<Attribute> AttributeOf(uint32_t number, uint32_t type, const std::u16string& name = u"") {
    std::vector<Attribute> attributes = Attributes(number);
    const Attribute* found = Find(attributes, type, name);
    if (found == nullptr) return std::nullopt;
    return *found;
  }
  std::vector<uint8_t> Value(const Attribute& attribute) {
    // Non-resident values are read through their runs with this volume's 512-byte clusters.
    return attribute.resident ? attribute.value : ReadNonResident(Disk(), 512, attribute);
  }

  static testing::FormattedBlock* volume_;
};

testing::FormattedBlock* FormattedVolume::volume_ = nullptr;

TEST_F(FormattedVolume, BootSectorDescribesTheLayoutAndHasItsBackupInTheLastSector) {
  Boot boot = BootSector();
  // The OEM id is compared as raw bytes at offset 3.
  EXPECT_EQ(0, memcmp(Disk().data() + 3, "NTFS    ", 8));
  EXPECT_EQ(512u, boot.sector_size);
  EXPECT_EQ(512u, boot.cluster_size);
  EXPECT_EQ(131071u, boot.total_sectors);
  EXPECT_EQ(32u, boot.mft_lcn);
  EXPECT_EQ(65535u, boot.mirror_lcn);
  EXPECT_EQ(1024u, boot.record_size);
  // These are stored as signed bytes: 2 clusters of 512 bytes make a 1024-byte record, and 8 make
  // a 4096-byte index record.
  EXPECT_EQ(2, static_cast<int8_t>(Disk()[0x40]));
  EXPECT_EQ(8, static_cast<int8_t>(Disk()[0x44]));
  EXPECT_EQ(volume_->run->layout.serial_number, boot.serial);
  // The disk has one sector more than the volume, and those last 512 bytes must equal sector 0.
  EXPECT_TRUE(std::equal(Disk().begin(), Disk().begin() + 512, Disk().end() - 512))
      << "the backup boot sector differs from sector 0";
}

TEST_F(FormattedVolume, MirrorHoldsTheFirstFourRecordsByteForByte) {
  const uint8_t* mft = Disk().data() + 32 * 512;
  const uint8_t* mirror = Disk().data() + 65535 * 512;
  // Four records of 1024 bytes each, starting at LCN 32 and at LCN 65535.
  EXPECT_EQ(0, memcmp(mft, mirror, 4 * 1024));
  // Both copies are protected with the same update sequence number.
  EXPECT_EQ(U16(mft + 0x30), U16(mirror + 0x30));
  // Record 4 differs from the bytes after the mirror, so the mirror stops after four records.
  EXPECT_NE(0, memcmp(mft + 4 * 1024, mirror + 4 * 1024, 1024)) << "the mirror holds a fifth record";
}

TEST_F(FormattedVolume, MftBitmapMarksTheRecordsInUse) {
  std::optional<Attribute> bitmap = AttributeOf(0, 0xB0);
  ASSERT_TRUE(bitmap.has_value());
  ASSERT_FALSE(bitmap->resident);
  ASSERT_EQ(1u, bitmap->runs.size());
  // LCN 16 lies between the 16 clusters of the boot file and the MFT at LCN 32.
  EXPECT_EQ(16, bitmap->runs[0].lcn);
  EXPECT_EQ(8u, bitmap->data_size);
  std::vector<uint8_t> bits = Value(*bitmap);
  // Bit i stands for record i. 0xFF 0xFF mark records 0 to 15, 0x00 leaves 16 to 23 unused and
  // 0x07 marks 24 to 26.
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x07, 0, 0, 0, 0}), bits);
}

// Header facts of every record: flags, sequence number, link count, the size of
// $STANDARD_INFORMATION and the security id in it.
TEST_F(FormattedVolume, RecordsCarryTheirFlagsSequenceAndStandardInformation) {
  // Records with the 72-byte $STANDARD_INFORMATION carry a security id at 0x34: 0x101 where listed
  // below, 0x100 otherwise. All other records carry the 48-byte form.
  std::set<uint32_t> long_information = {0, 1, 2, 6, 8, 9, 10, 11, 24, 25, 26};
  // Header flags at 0x16 are 1 for a record in use and 0 otherwise, except for the records listed
  // here.
  std::map<uint32_t, uint16_t> flags = {{5, 0x3}, {9, 0x9}, {11, 0x3}, {24, 0xD}, {25, 0xD}, {26, 0xD}};
  std::map<uint32_t, uint32_t> security_ids = {{9, 0x101}, {11, 0x101}, {24, 0x101}, {25, 0x101}, {26, 0x101}};
  for (uint32_t n = 0; n < kRecords; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> record = Record(n);
    bool in_use = n < 16 || n >= 24;
    uint16_t expected_flags = flags.count(n) ? flags[n] : (in_use ? 1 : 0);
    EXPECT_EQ(expected_flags, U16(record.data() + 0x16));
    // Records 1 to 23 use their own number as sequence number; record 0 and records from 24 on use
    // 1. The index entries below expect the same numbers.
    EXPECT_EQ((n >= 1 && n <= 23) ? n : 1u, U16(record.data() + 0x10)) << "sequence number";
    // 0x2C holds the record's own number and 0x1C its allocated size.
    EXPECT_EQ(n, U32(record.data() + 0x2C));
    EXPECT_EQ(1024u, U32(record.data() + 0x1C));
    bool named = n <= 11 || n >= 24;
    // Only the named files, records 0 to 11 and 24 to 26, have a link count of 1.
    EXPECT_EQ(named ? 1 : 0, U16(record.data() + 0x12)) << "link count";

    std::vector<Attribute> attributes = ParseAttributes(record);
    ASSERT_FALSE(attributes.empty());
    const Attribute& information = attributes[0];
    ASSERT_EQ(0x10u, information.type);
    EXPECT_EQ(0u, information.instance) << "$STANDARD_INFORMATION is made first";
    uint32_t size = long_information.count(n) ? 72 : 48;
    ASSERT_EQ(size, information.value.size());
    if (size == 72) {
      EXPECT_EQ(security_ids.count(n) ? security_ids[n] : 0x100u, U32(information.value.data() + 0x34));
    }
    // The first 8 bytes of the value are a time taken from the FixedClock, so they equal its
    // SystemTime.
    EXPECT_EQ(volume_->run->clock.SystemTime(), static_cast<int64_t>(U64(information.value.data())));
  }
}

TEST_F(FormattedVolume, UnusedRecordsHoldOnlyStandardInformation) {
  // Records 16 to 23 are not in use but still hold a $STANDARD_INFORMATION.
  for (uint32_t n = 16; n < 24; ++n) {
    std::vector<Attribute> attributes = Attributes(n);
    ASSERT_EQ(1u, attributes.size()) << n;
    EXPECT_EQ(0x10u, attributes[0].type);
  }
}

// Attributes stand in order of type and name, each with its own instance number below
// the record's next instance.
TEST_F(FormattedVolume, AttributesAreOrderedAndNumbered) {
  for (uint32_t n = 0; n < kRecords; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> record = Record(n);
    std::vector<Attribute> attributes = ParseAttributes(record);
    std::set<uint16_t> instances;
    for (size_t i = 0; i < attributes.size(); ++i) {
      EXPECT_TRUE(instances.insert(attributes[i].instance).second) << "instance used twice";
      // 0x28 holds the record's next instance number, so every instance must lie below it.
      EXPECT_LT(attributes[i].instance, U16(record.data() + 0x28));
      if (i > 0) {
        const Attribute& a = attributes[i - 1];
        const Attribute& b = attributes[i];
        EXPECT_TRUE(a.type < b.type || (a.type == b.type && a.name < b.name)) << "order at " << i;
      }
    }
  }
}

TEST_F(FormattedVolume, SystemFilesHaveTheirNamesAndSizes) {
  struct Case {
    uint32_t record;
    const char* name;
    uint64_t allocated, data;
    uint32_t file_attributes;
    uint32_t parent;
  };
  // The sizes trace from the layout: $MFT is 27 records of 1024 bytes, $Bitmap is 131072 bits in
  // 16384 bytes, and $Boot is 16 sectors. Records 24 to 26 have $Extend (11) as parent; the others
  // sit in the root (5).
  const Case cases[] = {
      {0, "$MFT", 27648, 27648, 0x6, 5},
      {1, "$MFTMirr", 4096, 4096, 0x6, 5},
      {2, "$LogFile", 2 << 20, 2 << 20, 0x6, 5},
      {3, "$Volume", 0, 0, 0x6, 5},
      {4, "$AttrDef", 2560, 2560, 0x6, 5},
      {5, ".", 0, 0, 0x10000006, 5},
      {6, "$Bitmap", 16384, 16384, 0x6, 5},
      {7, "$Boot", 8192, 8192, 0x6, 5},
      {8, "$BadClus", 0, 0, 0x6, 5},
      {9, "$Secure", 0, 0, 0x20000006, 5},
      {10, "$UpCase", 131072, 131072, 0x6, 5},
      {11, "$Extend", 0, 0, 0x10000006, 5},
      {24, "$Quota", 0, 0, 0x20000026, 11},
      {25, "$ObjId", 0, 0, 0x20000026, 11},
      {26, "$Reparse", 0, 0, 0x20000026, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Attribute> name = AttributeOf(c.record, 0x30);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(1, name->resident_flags) << "file names are indexed";
    EXPECT_EQ(c.name, FileNameOf(name->value));
    // The parent's record number also appears as the sequence number in the top 16 bits, because
    // records 5 and 11 use their own number.
    EXPECT_EQ((uint64_t{c.parent} << 48) | c.parent, U64(name->value.data()));
    EXPECT_EQ(c.allocated, U64(name->value.data() + 0x28));
    EXPECT_EQ(c.data, U64(name->value.data() + 0x30));
    EXPECT_EQ(c.file_attributes, U32(name->value.data() + 0x38));
    EXPECT_EQ(3, name->value[0x41]) << "namespace";
  }
  // Records 12 to 23 have no $FILE_NAME.
  for (uint32_t n = 12; n < 24; ++n) EXPECT_FALSE(AttributeOf(n, 0x30).has_value()) << n;
}

// The root's index block lists the system files in collation order, each entry naming
// its record with the right sequence number and carrying that record's $FILE_NAME.
TEST_F(FormattedVolume, RootIndexListsTheSystemFilesInOrder) {
  std::vector<Attribute> root = Attributes(5);
  const Attribute* index_root = Find(root, 0x90, u"$I30");
  const Attribute* allocation = Find(root, 0xA0, u"$I30");
  const Attribute* bitmap = Find(root, 0xB0, u"$I30");
  ASSERT_TRUE(index_root && allocation && bitmap);
  // The root indexes $FILE_NAME (type 0x30) with collation rule 1, in 4096-byte blocks of 8
  // clusters each.
  EXPECT_EQ(0x30u, U32(index_root->value.data()));
  EXPECT_EQ(1u, U32(index_root->value.data() + 4));
  EXPECT_EQ(4096u, U32(index_root->value.data() + 8));
  EXPECT_EQ(8, index_root->value[12]);
  // Flag 1 at offset 12 of the node header means the entries live in the index allocation.
  EXPECT_EQ(1, index_root->value[0x10 + 12]) << "large index";
  std::vector<Entry> root_entries = ParseEntries(index_root->value.data() + 0x10);
  // The root itself holds only the end entry, with flags 3 and block VCN 0 in its last 8 bytes.
  ASSERT_EQ(1u, root_entries.size());
  EXPECT_EQ(3, root_entries[0].flags);
  EXPECT_EQ(24u, root_entries[0].bytes.size());
  EXPECT_EQ(0u, U64(root_entries[0].bytes.data() + 16)) << "child VCN";
  // Only block 0 is in use; the bitmap value is 8 bytes long.
  EXPECT_EQ(1, bitmap->value.at(0));
  EXPECT_EQ(8u, bitmap->value.size());

  ASSERT_EQ(4096u, allocation->data_size);
  std::vector<uint8_t> raw = Value(*allocation);
  ASSERT_EQ(0, memcmp(raw.data(), "INDX", 4));
  // Unprotect puts back the sector ends that the update sequence replaced, before the entries are
  // parsed.
  std::vector<uint8_t> block = Unprotect(raw.data(), 4096);
  EXPECT_EQ(0u, U64(block.data() + 0x10)) << "block VCN";
  // Entries start 0x28 bytes into the node header at 0x18. The allocated size runs to the end of
  // the block: 4096 - 24.
  EXPECT_EQ(0x28u, U32(block.data() + 0x18));
  EXPECT_EQ(4096u - 24, U32(block.data() + 0x18 + 8));
  std::vector<Entry> entries = ParseEntries(block.data() + 0x18);
  // The expected list is in collation order, with "." last.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"$AttrDef", 4}, {"$BadClus", 8}, {"$Bitmap", 6},  {"$Boot", 7},    {"$Extend", 11}, {"$LogFile", 2},
      {"$MFT", 0},     {"$MFTMirr", 1}, {"$Secure", 9},  {"$UpCase", 10}, {"$Volume", 3},  {".", 5}};
  // One more than the expected names, for the end entry.
  ASSERT_EQ(expected.size() + 1, entries.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(expected[i].first, FileNameOf(entries[i].key));
    uint32_t n = expected[i].second;
    // Record 0 has sequence 1; every other system file has its own record number as sequence.
    uint16_t sequence = n == 0 ? 1 : static_cast<uint16_t>(n);
    EXPECT_EQ((uint64_t{sequence} << 48) | n, entries[i].reference);
    // Each key must be the exact $FILE_NAME value of the record it references.
    EXPECT_EQ(AttributeOf(n, 0x30)->value, entries[i].key) << "key differs from the record's $FILE_NAME";
  }
  EXPECT_EQ(2, entries.back().flags) << "end entry";
}

TEST_F(FormattedVolume, ExtendIndexListsItsThreeFiles) {
  std::optional<Attribute> index_root = AttributeOf(11, 0x90, u"$I30");
  ASSERT_TRUE(index_root.has_value());
  // Flag 0 means all four entries fit in the root.
  EXPECT_EQ(0, index_root->value[0x10 + 12]) << "small index";
  std::vector<Entry> entries = ParseEntries(index_root->value.data() + 0x10);
  ASSERT_EQ(4u, entries.size());
  EXPECT_EQ("$ObjId", FileNameOf(entries[0].key));
  EXPECT_EQ("$Quota", FileNameOf(entries[1].key));
  EXPECT_EQ("$Reparse", FileNameOf(entries[2].key));
  // Records 24 to 26 have sequence 1; $ObjId (25) sorts before $Quota (24).
  EXPECT_EQ((uint64_t{1} << 48) | 25, entries[0].reference);
  EXPECT_EQ((uint64_t{1} << 48) | 24, entries[1].reference);
  EXPECT_EQ((uint64_t{1} << 48) | 26, entries[2].reference);
}

TEST_F(FormattedVolume, SecureHoldsTheDescriptorStreamAndBothIndexes) {
  std::vector<Attribute> secure = Attributes(9);
  const Attribute* sds = Find(secure, 0x80, u"$SDS");
  ASSERT_NE(nullptr, sds);
  ASSERT_FALSE(sds->resident);
  std::vector<uint8_t> expected_stream(kSdsStreamSize);
  BuildSdsStream(expected_stream.data());
  EXPECT_TRUE(Value(*sds) == expected_stream);

  const Attribute* sdh = Find(secure, 0x90, u"$SDH");
  const Attribute* sii = Find(secure, 0x90, u"$SII");
  ASSERT_TRUE(sdh && sii);
  // Collation rule 18 for $SDH and 16 for $SII. Indexed attribute type 0 marks a view index.
  EXPECT_EQ(18u, U32(sdh->value.data() + 4));
  EXPECT_EQ(16u, U32(sii->value.data() + 4));
  EXPECT_EQ(0u, U32(sdh->value.data())) << "view index";
  std::vector<Entry> by_hash = ParseEntries(sdh->value.data() + 0x10);
  std::vector<Entry> by_id = ParseEntries(sii->value.data() + 0x10);
  ASSERT_EQ(3u, by_hash.size());
  ASSERT_EQ(3u, by_id.size());
  // By hash 0x101 (0x00B32451) comes before 0x100 (0xF80312F0); by id the other way round.
  EXPECT_EQ(0x101u, U32(by_hash[0].key.data() + 4));
  EXPECT_EQ(0x00B32451u, U32(by_hash[0].key.data()));
  EXPECT_EQ(0x100u, U32(by_hash[1].key.data() + 4));
  EXPECT_EQ(0x100u, U32(by_id[0].key.data()));
  EXPECT_EQ(0x101u, U32(by_id[1].key.data()));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(48u, by_hash[i].bytes.size());
    // Compares the last four bytes of each 48-byte $SDH entry against a fixed pad.
    EXPECT_EQ(0, memcmp(by_hash[i].bytes.data() + 44, "I\0I\0", 4));
    EXPECT_EQ(40u, by_id[i].bytes.size());
    // The data is the entry's 20-byte header in $SDS.
    uint64_t offset = U64(by_id[i].data.data() + 8);
    ASSERT_EQ(20u, by_id[i].data.size());
    EXPECT_EQ(0, memcmp(expected_stream.data() + offset, by_id[i].data.data(), 20));
    // The two orders are reversed, so id entry i matches hash entry 1 - i.
    EXPECT_EQ(by_id[i].data, by_hash[1 - i].data);
  }
}

TEST_F(FormattedVolume, QuotaHoldsDefaultEntriesForTwoOwners) {
  std::vector<Attribute> quota = Attributes(24);
  const Attribute* owners = Find(quota, 0x90, u"$O");
  const Attribute* quotas = Find(quota, 0x90, u"$Q");
  ASSERT_TRUE(owners && quotas);
  // Collation rule 17 for $O and 16 for $Q.
  EXPECT_EQ(17u, U32(owners->value.data() + 4));
  EXPECT_EQ(16u, U32(quotas->value.data() + 4));
  std::vector<Entry> q = ParseEntries(quotas->value.data() + 0x10);
  // Two quota entries and the end entry. Owner id 1 has 48 bytes of data, and owner 0x100 has 64
  // with its SID in the bytes after 48.
  ASSERT_EQ(3u, q.size());
  EXPECT_EQ(1u, U32(q[0].key.data()));
  EXPECT_EQ(48u, q[0].data.size());
  EXPECT_EQ(0x100u, U32(q[1].key.data()));
  EXPECT_EQ(64u, q[1].data.size());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(2u, U32(q[i].data.data()));
    EXPECT_EQ(1u, U32(q[i].data.data() + 4));
    // Both limits at offsets 24 and 32 are UINT64_MAX.
    EXPECT_EQ(UINT64_MAX, U64(q[i].data.data() + 24));
    EXPECT_EQ(UINT64_MAX, U64(q[i].data.data() + 32));
  }
  std::vector<Entry> o = ParseEntries(owners->value.data() + 0x10);
  ASSERT_EQ(2u, o.size());
  EXPECT_EQ(40u, o[0].bytes.size());
  // The owner entry's first field is its data offset, 32; the data is the 4-byte owner id.
  EXPECT_EQ(32u, U16(o[0].bytes.data()));
  EXPECT_EQ(0x100u, U32(o[0].data.data()));
  EXPECT_EQ(std::vector<uint8_t>(q[1].data.begin() + 48, q[1].data.end()), o[0].key) << "the owner's SID";

  for (auto [record, name] : {std::pair<uint32_t, std::u16string>{25, u"$O"}, {26, u"$R"}}) {
    std::optional<Attribute> index = AttributeOf(record, 0x90, name);
    ASSERT_TRUE(index.has_value()) << record;
    // Both view indexes use collation rule 19 and hold only the end entry.
    EXPECT_EQ(19u, U32(index->value.data() + 4));
    EXPECT_EQ(1u, ParseEntries(index->value.data() + 0x10).size()) << "empty";
  }
}

TEST_F(FormattedVolume, VolumeRecordNamesTheVolumeAndItsVersion) {
  std::vector<Attribute> volume = Attributes(3);
  const Attribute* name = Find(volume, 0x60);
  const Attribute* information = Find(volume, 0x70);
  ASSERT_TRUE(name && information);
  // The volume label in UTF-16LE.
  EXPECT_EQ((std::vector<uint8_t>{'R', 0, 'A', 0, 'M', 0, 'D', 0, 'I', 0, 'S', 0, 'K', 0}), name->value);
  // Bytes 8 and 9 are the major and minor version, 3 and 1.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0}), information->value);
  ASSERT_NE(nullptr, Find(volume, 0x50));
  EXPECT_EQ(100u, Find(volume, 0x50)->value.size());
  // Skips the 20-byte descriptor header, the 8-byte ACL header and the 4-byte ACE header to reach
  // the first ACE's access mask.
  EXPECT_EQ(0x12019Fu, U32(Find(volume, 0x50)->value.data() + 20 + 8 + 4)) << "access mask";
}

TEST_F(FormattedVolume, TablesAndLogFileHoldTheirContent) {
  std::vector<uint16_t> units(kUpcaseUnits);
  BuildUpcaseTable(units.data());
  std::vector<uint8_t> upcase = Value(*AttributeOf(10, 0x80));
  ASSERT_EQ(kUpcaseBytes, upcase.size());
  // ASSERT stops at the first code unit that differs.
  for (uint32_t i = 0; i < kUpcaseUnits; ++i) ASSERT_EQ(units[i], U16(upcase.data() + 2 * i)) << i;

  std::vector<uint8_t> attrdef(kAttrDefSize);
  BuildAttrDefTable(attrdef.data());
  EXPECT_TRUE(Value(*AttributeOf(4, 0x80)) == attrdef);

  std::vector<uint8_t> log = Value(*AttributeOf(2, 0x80));
  ASSERT_EQ(2u << 20, log.size());
  // The 2 MiB log file is filled with 0xFF throughout.
  EXPECT_TRUE(std::all_of(log.begin(), log.end(), [](uint8_t b) { return b == 0xFF; }));

  std::optional<Attribute> boot = AttributeOf(7, 0x80);
  ASSERT_EQ(1u, boot->runs.size());
  EXPECT_EQ(0, boot->runs[0].lcn);
  // $Boot covers LCN 0 to 15, the 8192 bytes of the boot file.
  EXPECT_EQ(16, boot->runs[0].length);
}

TEST_F(FormattedVolume, BadClusterStreamIsOneSparseRunOverTheVolume) {
  std::vector<Attribute> bad_clus = Attributes(8);
  const Attribute* bad = Find(bad_clus, 0x80, u"$Bad");
  ASSERT_NE(nullptr, bad);
  ASSERT_EQ(1u, bad->runs.size());
  EXPECT_EQ(-1, bad->runs[0].lcn);
  // One run at LCN -1 covers all 131071 clusters without occupying any, so highest_vcn is 131070.
  EXPECT_EQ(131071, bad->runs[0].length);
  EXPECT_EQ(131071u * 512, bad->data_size);
  EXPECT_EQ(131070, bad->highest_vcn);
  const Attribute* unnamed = Find(bad_clus, 0x80);
  ASSERT_NE(nullptr, unnamed);
  // The unnamed $DATA exists as an empty resident value.
  EXPECT_TRUE(unnamed->resident && unnamed->value.empty());
}

// Every cluster a non-resident value lies on is marked, and nothing else is, apart from
// the bits past the last cluster.
TEST_F(FormattedVolume, ClusterBitmapMarksExactlyTheClustersInUse) {
  const uint64_t clusters = 131071;
  // 131072 bits. Bit 131071, past the last cluster, is expected to be set.
  std::vector<bool> expected(16384 * 8, false);
  for (uint64_t i = clusters; i < expected.size(); ++i) expected[i] = true;
  for (uint32_t n = 0; n < kRecords; ++n) {
    for (const Attribute& attribute : Attributes(n)) {
      if (attribute.resident) continue;
      for (const reader::Run& run : attribute.runs) {
        // Runs with a negative LCN are sparse and occupy no clusters.
        if (run.lcn < 0) continue;
        for (int64_t i = 0; i < run.length; ++i) {
          // A cluster that appears in two runs fails here, before the bitmap is compared.
          ASSERT_FALSE(expected[run.lcn + i]) << "cluster " << run.lcn + i << " is used twice";
          expected[run.lcn + i] = true;
        }
      }
    }
  }
  std::optional<Attribute> data = AttributeOf(6, 0x80);
  ASSERT_TRUE(data.has_value());
  std::vector<uint8_t> bitmap = Value(*data);
  ASSERT_EQ(16384u, bitmap.size());
  for (uint64_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i], ((bitmap[i / 8] >> (i % 8)) & 1) != 0) << "cluster " << i;
  }
  // Data clusters come from the end of the MFT zone upwards.
  EXPECT_EQ(16415, AttributeOf(5, 0x50)->runs.at(0).lcn) << "the root's descriptor is the first value placed";
}

}  // namespace
}  // namespace mv::ntfs

namespace mv::ntfs {
namespace {

// With 64 KiB clusters the MFT is one cluster of 64 records: every one must read as a
// record, the ones past the system files empty and unused, and the mirror must match.
TEST(FormattedLargeClusterVolume, EveryRecordOfTheMftIsLaidOut) {
  // One sector past 64 MiB leaves 131072 volume sectors, which make 1024 clusters of 64 KiB.
  const uint64_t size = (64 << 20) + 512;
  std::vector<uint8_t> disk(size, 0);
  testing::FormatRun run;
  FormatParameters parameters = DriverFormatParameters(disk.data(), nullptr, static_cast<int64_t>(size));
  parameters.cluster_size = 65536;
  ASSERT_TRUE(run.Format(parameters));
  reader::Boot boot = reader::ParseBoot(disk);
  ASSERT_EQ(65536u, boot.cluster_size);
  const reader::Attribute* data = nullptr;
  std::vector<reader::Attribute> mft = reader::ParseAttributes(reader::ReadRecord(disk, boot, 0));
  data = reader::Find(mft, 0x80);
  ASSERT_NE(nullptr, data);
  // The MFT is one 64 KiB cluster: 64 records of 1024 bytes.
  ASSERT_EQ(65536u, data->data_size);
  for (uint32_t n = 27; n < 64; ++n) {
    std::vector<uint8_t> record = reader::ReadRecord(disk, boot, n);
    EXPECT_EQ(0, reader::U16(record.data() + 0x16)) << n;
    EXPECT_EQ(n, reader::U32(record.data() + 0x2C));
    // A record with no attributes must hold 0xFFFFFFFF, the end marker of the attribute list, at
    // 0x38.
    EXPECT_EQ(0xFFFFFFFFu, reader::U32(record.data() + 0x38)) << "record " << n << " is not empty";
  }
  // The whole MFT cluster must equal the mirror cluster.
  EXPECT_EQ(0, memcmp(disk.data() + boot.mft_lcn * 65536, disk.data() + boot.mirror_lcn * 65536, 64 * 1024));
}

}  // namespace
}  // namespace mv::ntfs

namespace mv::ntfs {
namespace {

// On the smallest disk with the widest MFT zone the data clusters above the zone end run
// out: $SDS continues below it, and the bitmap still marks every cluster in use.
TEST(FormattedSmallVolume, DataBelowTheZoneEndWhenAboveIsFull) {
  // 1 MiB + 512 leaves 2048 clusters. Multiplier 4 gives a zone of 2048 / 2 = 1024, so the zone
  // ends at 1056 and only 992 clusters lie above it.
  const uint64_t size = (1 << 20) + 512;
  std::vector<uint8_t> disk(size, 0);
  testing::FormatRun run;
  FormatParameters parameters = DriverFormatParameters(disk.data(), nullptr, static_cast<int64_t>(size));
  parameters.mft_zone_multiplier = 4;
  ASSERT_TRUE(run.Format(parameters));
  EXPECT_EQ(32u + 2048 / 2, run.layout.mft_zone_end);
  reader::Boot boot = reader::ParseBoot(disk);
  std::vector<reader::Attribute> secure = reader::ParseAttributes(reader::ReadRecord(disk, boot, 9));
  const reader::Attribute* sds = reader::Find(secure, 0x80, u"$SDS");
  ASSERT_NE(nullptr, sds);
  ASSERT_GE(sds->runs.size(), 2u);
  EXPECT_GE(sds->runs.front().lcn, 1056);
  EXPECT_LT(sds->runs.back().lcn, 1056) << "the second part lies below the zone end";
  // The fallback halves the zone end, so the lower part starts no lower than 1056 / 2 = 528.
  EXPECT_GE(sds->runs.back().lcn, 1056 / 2);

  std::vector<uint8_t> bitmap = reader::ReadNonResident(
      disk, 512, *reader::Find(reader::ParseAttributes(reader::ReadRecord(disk, boot, 6)), 0x80));
  for (const reader::Run& run_of_sds : sds->runs) {
    for (int64_t i = 0; i < run_of_sds.length; ++i) {
      int64_t lcn = run_of_sds.lcn + i;
      // Every $SDS cluster, on either side of the zone end, must be marked in $Bitmap.
      ASSERT_TRUE((bitmap[lcn / 8] >> (lcn % 8)) & 1) << lcn;
    }
  }
  std::vector<uint8_t> stream(kSdsStreamSize);
  BuildSdsStream(stream.data());
  // The two parts of the split stream must read back as one intact stream.
  EXPECT_TRUE(reader::ReadNonResident(disk, 512, *sds) == stream);
}

}  // namespace
}  // namespace mv::ntfs
