/*
 * Fills in the system MFT records of a fresh NTFS volume in memory and writes the data the system
 * files keep in clusters. CreateSystemFiles first runs MarkRecordsInUse, which lays out every
 * record, sets its sequence number and gives each system record $STANDARD_INFORMATION. Next it
 * runs CreateRoot, which must come before the rest: CreateHardLink reads the parent's sequence
 * number and inserts each root child into c.v.index_block, which CreateRoot allocates. The steps
 * table, the reserved records and the $Extend children follow, and the children need
 * CreateExtend's $I30 index root. Every step shares one Context; the first failure logs a line and
 * stops the whole run.
 */
#include <string.h>

#include "ntfs/attrdef_table.h"
#include "ntfs/attribute.h"
#include "ntfs/boot_sector.h"
#include "ntfs/format_steps.h"
#include "ntfs/index.h"
#include "ntfs/little_endian.h"
#include "ntfs/mft_record.h"
#include "ntfs/ntfs_constants.h"
#include "ntfs/security_descriptors.h"
#include "ntfs/upcase_table.h"

namespace mv::ntfs {

namespace {

// UTF-16 units and their count, with no terminator counted; kUnnamed uses a null pointer and a
// length of 0.
struct Name {
  const char16_t* units;
  uint32_t length;
};

// N counts the literal's terminating zero, so u"$I30" with N = 5 gives a length of 4.
template <uint32_t N>
constexpr Name MakeName(const char16_t (&text)[N]) {
  return Name{text, N - 1};
}

constexpr Name kUnnamed{nullptr, 0};
constexpr Name kI30 = MakeName(u"$I30");

// Security ids of the two descriptors in $Secure.
constexpr uint32_t kSecurityIdReadOnly = 0x100;
// Both ids match the security ids of the two $SDS entries that SdsEntry returns.
constexpr uint32_t kSecurityIdSystem = 0x101;

constexpr uint32_t kSystemFileAttributes = kFileHidden | kFileSystem;
// $Extend itself and its children get these; the children also get them in their $FILE_NAME.
constexpr uint32_t kExtendFileAttributes = kFileViewIndexPresent | kFileArchive | kSystemFileAttributes;

// The error number the record-insertion messages carry: the record is full (-ENOSPC).
constexpr int kRecordFull = -28;
// The reason of the top-level creation messages; the failing step has logged its own line.
constexpr const char* kSeePreviousLine = "see the previous line";

// Room a resident $DATA value must leave free in its record.
constexpr uint32_t kDataReserve = 512;

// Used as the key of the $Quota $O entry and stored after the quota record of owner 0x100.
constexpr uint8_t kAdministratorsSid[16] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};

// Assumes unit > 0; for example, RoundUp(2560, 4096) = 4096 and RoundUp(5000, 4096) = 8192.
constexpr uint64_t RoundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

// Only references; it lives for a single CreateSystemFiles call.
struct Context {
  VolumeState& v;
  const CorePorts& ports;
  const VolumeWriter& writer;
  LogSink& log;
  Allocator& allocator;
};

uint8_t* Record(Context& c, uint32_t number) { return MftRecord(c.v, number); }

// Packs the record number with the sequence number stored in the record, so it needs
// MarkRecordsInUse to have run.
uint64_t Reference(Context& c, uint32_t number) {
  return FileReference(number, LoadLe16(Record(c, number) + kRecordSequenceNumber));
}

// ORs the flags in, so flags already set stay set.
void SetRecordFlags(Context& c, uint32_t number, uint16_t flags) {
  uint8_t* record = Record(c, number);
  StoreLe16(record + kRecordFlags, static_cast<uint16_t>(LoadLe16(record + kRecordFlags) | flags));
}

// Unsigned difference; it assumes bytes in use never exceed bytes allocated.
uint32_t FreeSpace(const uint8_t* record) {
  return LoadLe32(record + kRecordBytesAllocated) - LoadLe32(record + kRecordBytesInUse);
}

bool AddResident(Context& c, uint32_t number, uint32_t type, Name name, const uint8_t* value, uint32_t length,
                 uint8_t flags, const char* failure) {
  // AddResidentAttribute signals failure with 0; the caller's `failure` text is the only line
  // logged.
  if (AddResidentAttribute(Record(c, number), type, name.units, name.length, value, length, flags, c.v.upcase) == 0) {
    c.log.Print("%s", failure);
    return false;
  }
  return true;
}

// Takes clusters for `length` bytes, writes `value` there when it is given (callers that
// pass none write it later), and adds the attribute. The runs go to `keep` when given.
bool AddNonResident(Context& c, uint32_t number, uint32_t type, Name name, const uint8_t* value, uint64_t length,
                    RunList* keep) {
  RunList runs{};
  // Rounds up to whole clusters: 10000 bytes with 4096-byte clusters take 3.
  uint64_t clusters = (length + c.v.cluster_size - 1) / c.v.cluster_size;
  if (!AllocateClusters(c.allocator, c.v.cluster_bitmap, &c.v.mft_zone_end, clusters, runs)) {
    c.log.Print("Failed to allocate scattered clusters");
    return false;
  }
  bool added = true;
  if (value != nullptr && !WriteThroughRuns(c.writer, runs, c.v.cluster_size, value, length)) {
    c.log.Print("Error writing non-resident attribute value.");
    added = false;
  }
  if (added && AddNonResidentAttribute(Record(c, number), type, name.units, name.length, runs, c.v.cluster_size,
                                       length, c.v.upcase) == 0) {
    // The insertion reports only zero, so the message carries the fixed record-full number.
    c.log.Print("insert_non_resident_attr_in_mft_record failed with error %lld.", static_cast<long long>(kRecordFull));
    added = false;
  }
  if (!added) {
    // On any failure after allocation, the clusters are released in the bitmap again so they are
    // not lost.
    for (uint32_t i = 0; i < runs.count; ++i) {
      UnmarkClusters(c.v.cluster_bitmap, static_cast<uint64_t>(runs.runs[i].lcn),
                     static_cast<uint64_t>(runs.runs[i].length));
    }
  }
  // With `keep`, ownership of the run list passes to the caller. Otherwise it is freed here, and
  // on failure it is always freed.
  if (added && keep != nullptr) {
    *keep = runs;
  } else {
    RunListFree(c.allocator, runs);
  }
  return added;
}

// Resident when the value fits in the record with `reserve` bytes to spare, else
// non-resident.
bool AddValue(Context& c, uint32_t number, uint32_t type, Name name, const uint8_t* value, uint32_t length,
              uint32_t reserve, const char* failure) {
  uint32_t free_space = FreeSpace(Record(c, number));
  // free_space is checked against reserve first so that the subtraction cannot wrap. For example,
  // 700 bytes free with a 512-byte reserve leaves 188 bytes for the whole attribute.
  if (free_space >= reserve && ResidentAttributeSize(name.length, length) <= free_space - reserve) {
    return AddResident(c, number, type, name, value, length, 0, failure);
  }
  if (!AddNonResident(c, number, type, name, value, length, nullptr)) {
    c.log.Print("%s", failure);
    return false;
  }
  return true;
}

// A non-resident value at clusters placed beforehand.
bool AddPositioned(Context& c, uint32_t number, uint32_t type, const RunList& runs, uint64_t data_size,
                   const char* failure) {
  // The runs belong to the caller and were placed beforehand; nothing is allocated or written
  // here.
  if (AddNonResidentAttribute(Record(c, number), type, nullptr, 0, runs, c.v.cluster_size, data_size, c.v.upcase) ==
      0) {
    c.log.Print("insert_positioned_attr_in_mft_record failed with error %i.", kRecordFull);
    c.log.Print("%s", failure);
    return false;
  }
  return true;
}

bool AddStandardInformation(Context& c, uint32_t number, uint32_t file_attributes, uint32_t security_id) {
  uint8_t value[kStandardInformationWithSecuritySize];
  // Timestamps come from the clock port; the value carries the security id, which is 0 when none
  // is assigned.
  uint32_t length = BuildStandardInformation(value, c.ports.clock->SystemTime(), file_attributes, security_id);
  return AddResident(c, number, kAttrStandardInformation, kUnnamed, value, length, 0, "add_attr_std_info failed");
}

bool AddSystemDescriptor(Context& c, uint32_t number, uint32_t access) {
  uint8_t descriptor[kSystemFileDescriptorSize];
  BuildSystemFileDescriptor(descriptor, access);
  // With a reserve of 0, the 100-byte descriptor stays resident whenever it fits at all.
  return AddValue(c, number, kAttrSecurityDescriptor, kUnnamed, descriptor, kSystemFileDescriptorSize, 0,
                  "add_attr_sd failed");
}

bool AddEmptyData(Context& c, uint32_t number) {
  // A resident, unnamed $DATA of length 0.
  return AddResident(c, number, kAttrData, kUnnamed, nullptr, 0, 0, "add_attr_data failed");
}

// kNone adds only the $FILE_NAME, with no index entry; the root's own "." name uses it.
enum class Parent { kNone, kRoot, kExtend };

struct FileName {
  Name name;
  uint64_t allocated_size;
  uint64_t data_size;
  uint32_t file_attributes;
};

// Gives the record a $FILE_NAME and its parent directory an index entry for it.
bool CreateHardLink(Context& c, uint32_t number, Parent parent, const FileName& file_name) {
  // Every parent other than $Extend is the root, including for kNone, where the reference is just
  // the record's own.
  uint32_t parent_record = parent == Parent::kExtend ? kRecordExtend : kRecordRoot;
  uint8_t value[kMaxFileNameValueSize];
  uint32_t length = BuildFileName(value, FileNameValue{Reference(c, parent_record), c.ports.clock->SystemTime(),
                                                       file_name.allocated_size, file_name.data_size,
                                                       file_name.file_attributes, file_name.name.units,
                                                       file_name.name.length});
  uint8_t* record = Record(c, number);
  // Flagged as indexed, since the name is also the key of the parent's index entry.
  if (AddResidentAttribute(record, kAttrFileName, nullptr, 0, value, length, kResidentIndexed, c.v.upcase) == 0) {
    c.log.Print("add_attr_file_name failed: %d", kRecordFull);
    c.log.Print("create_hardlink failed adding file name attribute");
    return false;
  }
  // The link count goes up only after the name attribute is in place.
  StoreLe16(record + kRecordLinkCount, static_cast<uint16_t>(LoadLe16(record + kRecordLinkCount) + 1));
  if (parent == Parent::kNone) return true;

  // Room for the key offset, the largest $FILE_NAME value and 8 further bytes.
  uint8_t entry[kEntryKey + kMaxFileNameValueSize + 8];
  BuildFileNameEntry(entry, Reference(c, number), value, length);
  IndexInsert inserted;
  if (parent == Parent::kRoot) {
    uint8_t* header = c.v.index_block + kIndexBlockHeader;
    // Root children go into the in-memory index block that CreateRoot built, not into the root
    // record's index root.
    inserted = InsertIndexEntry(header, LoadLe32(header + kIndexAllocatedSize), entry, kCollationFileName, c.v.upcase);
  } else {
    uint8_t* extend = Record(c, kRecordExtend);
    uint32_t root = FindAttribute(extend, kAttrIndexRoot, kI30.units, kI30.length);
    // $Extend's children go into the resident $I30 index root of its record; a missing root counts
    // as kBadIndex.
    inserted = root == 0 ? IndexInsert::kBadIndex : InsertIntoIndexRoot(extend, root, entry, c.v.upcase);
  }
  if (inserted != IndexInsert::kInserted) {
    // Only a full index gets the extra line; every failure gets the second one.
    if (inserted == IndexInsert::kNoRoom) c.log.Print("make_room_for_index_entry_in_index_block failed");
    c.log.Print("create_hardlink failed inserting index entry");
    return false;
  }
  return true;
}

bool AddIndexRoot(Context& c, uint32_t number, Name name, uint32_t indexed_type, uint32_t collation) {
  uint32_t block_size = c.v.index_block_size;
  uint8_t clusters_per_block;
  // Blocks at least a cluster long are counted in clusters: 4096 / 4096 = 1.
  if (block_size >= c.v.cluster_size) {
    if (block_size % c.v.cluster_size != 0) {
      c.log.Print("add_attr_index_root: index block size is not a multiple of the cluster size.");
      return false;
    }
    clusters_per_block = static_cast<uint8_t>(block_size / c.v.cluster_size);
  } else {
    // Blocks smaller than a cluster are counted in 512-byte units.
    if ((block_size & (block_size - 1)) != 0) {
      c.log.Print("add_attr_index_root: index block size is not a power of 2.");
      return false;
    }
    if (block_size < c.v.sector_size) {
      c.log.Print("add_attr_index_root: index block size is smaller than the sector size.");
      return false;
    }
    // For example, a 4096-byte block with 65536-byte clusters is recorded as 4096 / 512 = 8.
    clusters_per_block = static_cast<uint8_t>(block_size / 512);
  }
  uint8_t value[kIndexRootHeader + kIndexHeaderSize + kEndEntrySize];
  // The root starts empty, holding only the end entry.
  uint32_t length = BuildEmptyIndexRoot(value, indexed_type, collation, block_size, clusters_per_block);
  return AddResident(c, number, kAttrIndexRoot, name, value, length, 0, "add_attr_index_root failed");
}

bool InsertViewEntry(Context& c, uint32_t number, Name index, const uint8_t* entry) {
  uint8_t* record = Record(c, number);
  // View entries always go into the resident index root; a missing root and a full one log the
  // same line.
  uint32_t root = FindAttribute(record, kAttrIndexRoot, index.units, index.length);
  if (root == 0 || InsertIntoIndexRoot(record, root, entry, c.v.upcase) != IndexInsert::kInserted) {
    c.log.Print("make_room_for_index_entry_in_index_block failed");
    return false;
  }
  return true;
}

bool MarkRecordsInUse(Context& c) {
  // Records past the system files exist only when a cluster holds more than 27; they are
  // laid out empty so that every record of the MFT reads as one.
  for (uint32_t number = 0; number < c.v.mft_records; ++number) {
    uint8_t* record = Record(c, number);
    LayoutRecord(record, c.v.mft_record_size, number);
    if (number >= kSystemRecordCount) continue;
    // Record 0 and the $Extend children get sequence 1 and the other system records their own
    // number, so record 3 gets 3.
    uint16_t sequence = (number == 0 || number >= kFirstExtendRecord) ? 1 : static_cast<uint16_t>(number);
    StoreLe16(record + kRecordSequenceNumber, sequence);
  }
  for (uint32_t number = 0; number < kSystemRecordCount; ++number) {
    uint32_t attributes = kSystemFileAttributes;
    uint32_t security_id = 0;
    switch (number) {
      case kRecordMft:
      case kRecordMftMirr:
      case kRecordLogFile:
      case kRecordBitmap:
      case kRecordBadClus:
      case kRecordUpCase:
        // These records use the shared read-only descriptor in $Secure and get no descriptor
        // attribute of their own.
        security_id = kSecurityIdReadOnly;
        break;
      case kRecordSecure:
        attributes = kFileViewIndexPresent | kSystemFileAttributes;
        security_id = kSecurityIdSystem;
        break;
      case kRecordExtend:
        security_id = kSecurityIdSystem;
        break;
      case kRecordRoot:
        // The root keeps security id 0 and gets its own descriptor attribute in CreateRoot.
        attributes = kFileArchive | kSystemFileAttributes;
        if (c.v.enable_compression) attributes |= kFileCompressed;
        if (c.v.disable_content_indexing) attributes |= kFileNotContentIndexed;
        break;
      default:
        // All other records, including $AttrDef, $Boot and $Volume, keep id 0 and add their own
        // descriptor attribute later.
        if (number >= kFirstExtendRecord) {
          attributes = kExtendFileAttributes;
          security_id = kSecurityIdSystem;
        }
        break;
    }
    if (!AddStandardInformation(c, number, attributes, security_id)) return false;
    // Records from kFirstUnusedRecord up to kFirstExtendRecord get $STANDARD_INFORMATION but stay
    // unused, both in their flags and in the MFT bitmap.
    if (number < kFirstUnusedRecord || number >= kFirstExtendRecord) {
      SetRecordFlags(c, number, kRecordInUse);
      // One bit per record: record 9 sets bit 1 of byte 1.
      c.v.mft_bitmap[number / 8] = static_cast<uint8_t>(c.v.mft_bitmap[number / 8] | (1u << (number % 8)));
    }
  }
  return true;
}

bool CreateRoot(Context& c) {
  SetRecordFlags(c, kRecordRoot, kRecordIsDirectory);
  // kNone, because the index block the root would list itself in does not exist yet.
  if (!CreateHardLink(c, kRecordRoot, Parent::kNone,
                      FileName{MakeName(u"."), 0, 0, kFileNameIndexPresent | kSystemFileAttributes})) {
    return false;
  }
  // The 4140-byte descriptor is built on the heap and freed right after the add, whether it
  // succeeded or not.
  auto* descriptor = static_cast<uint8_t*>(AllocateOrLog(c.allocator, c.log, kRootDescriptorSize));
  if (descriptor == nullptr) return false;
  BuildRootDescriptor(descriptor);
  bool added = AddValue(c, kRecordRoot, kAttrSecurityDescriptor, kUnnamed, descriptor, kRootDescriptorSize, 0,
                        "add_attr_sd failed");
  c.allocator.Free(descriptor);
  if (!added || !AddIndexRoot(c, kRecordRoot, kI30, kAttrFileName, kCollationFileName)) return false;

  // Upgrade to a large index: one index block, its bitmap, and the root's end entry
  // pointing down to it.
  uint8_t bitmap[8] = {1};
  // 8 bytes with only bit 0 set: the single index block at VCN 0 is in use.
  if (!AddResident(c, kRecordRoot, kAttrBitmap, kI30, bitmap, sizeof bitmap, 0, "add_attr_bitmap failed")) {
    return false;
  }
  // Kept in the volume state, because every later root child is inserted into this block.
  c.v.index_block = static_cast<uint8_t*>(AllocateOrLog(c.allocator, c.log, c.v.index_block_size));
  if (c.v.index_block == nullptr) return false;
  BuildEmptyIndexBlock(c.v.index_block, c.v.index_block_size, 0);
  // Clusters are taken now and the runs are kept in index_block_runs; the block's bytes are not
  // written here.
  if (!AddNonResident(c, kRecordRoot, kAttrIndexAllocation, kI30, nullptr, c.v.index_block_size,
                      &c.v.index_block_runs)) {
    c.log.Print("add_attr_index_alloc failed");
    return false;
  }
  uint8_t* root = Record(c, kRecordRoot);
  // Rewrites the $I30 root so that its end entry points down to the block.
  if (!MakeIndexRootLarge(root, FindAttribute(root, kAttrIndexRoot, kI30.units, kI30.length))) {
    c.log.Print("add_attr_index_root failed");
    return false;
  }
  // The root lists itself.
  uint32_t name = FindAttribute(root, kAttrFileName, nullptr, 0);
  uint8_t entry[kEntryKey + kMaxFileNameValueSize + 8];
  // Reuses the "." value written by CreateHardLink above as the key of the root's entry for
  // itself.
  BuildFileNameEntry(entry, Reference(c, kRecordRoot), ResidentValue(root, name), ResidentValueLength(root, name));
  uint8_t* header = c.v.index_block + kIndexBlockHeader;
  if (InsertIndexEntry(header, LoadLe32(header + kIndexAllocatedSize), entry, kCollationFileName, c.v.upcase) !=
      IndexInsert::kInserted) {
    c.log.Print("create_hardlink failed inserting index entry");
    return false;
  }
  return true;
}

FileName SystemName(Name name, uint64_t allocated_size, uint64_t data_size) {
  // $FILE_NAME values for the root's children: hidden and system.
  return FileName{name, allocated_size, data_size, kSystemFileAttributes};
}

bool CreateMft(Context& c) {
  VolumeState& v = c.v;
  // $MFT's data lies at the clusters already placed in mft_runs.
  if (!CreateHardLink(c, kRecordMft, Parent::kRoot, SystemName(MakeName(u"$MFT"), v.mft_size, v.mft_size)) ||
      !AddPositioned(c, kRecordMft, kAttrData, v.mft_runs, v.mft_size, "add_attr_data_positioned failed")) {
    return false;
  }
  // The bitmap's size is the whole mft_bitmap array, whatever the number of records.
  if (AddNonResidentAttribute(Record(c, kRecordMft), kAttrBitmap, nullptr, 0, v.mft_bitmap_runs, v.cluster_size,
                              sizeof v.mft_bitmap, v.upcase) == 0) {
    c.log.Print("add_attr_bitmap_positioned failed");
    return false;
  }
  // Written now because MarkRecordsInUse has already set every bit this function produces.
  if (!WriteThroughRuns(c.writer, v.mft_bitmap_runs, v.cluster_size, v.mft_bitmap, sizeof v.mft_bitmap)) {
    c.log.Print("Error writing non-resident attribute value.");
    return false;
  }
  return true;
}

bool CreateMftMirr(Context& c) {
  // $MFTMirr holds kMirrorRecordCount records; its size is that count times the record size.
  uint64_t size = uint64_t{kMirrorRecordCount} * c.v.mft_record_size;
  return CreateHardLink(c, kRecordMftMirr, Parent::kRoot, SystemName(MakeName(u"$MFTMirr"), size, size)) &&
         AddPositioned(c, kRecordMftMirr, kAttrData, c.v.mirror_runs, size, "add_attr_data_positioned failed");
}

bool CreateLogFile(Context& c) {
  VolumeState& v = c.v;
  if (!CreateHardLink(c, kRecordLogFile, Parent::kRoot,
                      SystemName(MakeName(u"$LogFile"), v.logfile_size, v.logfile_size)) ||
      !AddPositioned(c, kRecordLogFile, kAttrData, v.logfile_runs, v.logfile_size, "add_attr_data_positioned failed")) {
    return false;
  }
  // An all-0xFF log file reads as empty: nothing to replay.
  if (!FillThroughRuns(c.writer, v.logfile_runs, v.cluster_size, 0xFF, v.logfile_size)) {
    // This also stops before any further attribute is added.
    c.log.Print("Error writing non-resident attribute value.");
    return false;
  }
  return true;
}

bool CreateAttrDef(Context& c) {
  return CreateHardLink(c, kRecordAttrDef, Parent::kRoot,
                        SystemName(MakeName(u"$AttrDef"), RoundUp(kAttrDefSize, c.v.cluster_size), kAttrDefSize)) &&
         AddValue(c, kRecordAttrDef, kAttrData, kUnnamed, c.v.attrdef, kAttrDefSize, kDataReserve,
                  "add_attr_data failed") &&
         AddSystemDescriptor(c, kRecordAttrDef, kAccessReadOnlySystemFile);
}

bool CreateBitmap(Context& c) {
  VolumeState& v = c.v;
  // The bitmap's byte length; it can exceed 32 bits on large volumes.
  uint64_t size = v.cluster_bitmap.size;
  if (!CreateHardLink(c, kRecordBitmap, Parent::kRoot,
                      SystemName(MakeName(u"$Bitmap"), RoundUp(size, v.cluster_size), size))) {
    return false;
  }
  // The value changes until the last cluster is taken, so it is written at the end.
  uint32_t free_space = FreeSpace(Record(c, kRecordBitmap));
  // Checking size against free_space first keeps the cast to uint32_t from truncating a large
  // bitmap.
  if (size <= free_space && free_space >= kDataReserve &&
      ResidentAttributeSize(0, static_cast<uint32_t>(size)) <= free_space - kDataReserve) {
    return AddResident(c, kRecordBitmap, kAttrData, kUnnamed, v.cluster_bitmap.bits, static_cast<uint32_t>(size), 0,
                       "add_attr_data failed");
  }
  // No value yet; the runs are kept in cluster_bitmap_runs for the final write.
  if (!AddNonResident(c, kRecordBitmap, kAttrData, kUnnamed, nullptr, size, &v.cluster_bitmap_runs)) {
    c.log.Print("add_attr_data failed");
    return false;
  }
  return true;
}

// A record at least a cluster long is counted in clusters; a smaller one as minus its size's log2.
// For example, 1024-byte records with 4096-byte clusters give −10.
int8_t ClustersPerRecord(uint32_t record_size, uint32_t record_size_bits, uint32_t cluster_size) {
  if (record_size >= cluster_size) return static_cast<int8_t>(record_size / cluster_size);
  return static_cast<int8_t>(-static_cast<int32_t>(record_size_bits));
}

bool CreateBoot(Context& c) {
  VolumeState& v = c.v;
  if (!CreateHardLink(c, kRecordBoot, Parent::kRoot, SystemName(MakeName(u"$Boot"), kBootFileSize, kBootFileSize)) ||
      !AddPositioned(c, kRecordBoot, kAttrData, v.boot_runs, kBootFileSize, "add_attr_data_positioned failed")) {
    return false;
  }
  auto* boot = static_cast<uint8_t*>(AllocateOrLog(c.allocator, c.log, kBootFileSize));
  if (boot == nullptr) return false;
  uint64_t high = c.ports.random->Next();
  uint64_t low = c.ports.random->Next();
  v.serial_number = (high << 32) | low;
  BootSectorFields fields{};
  fields.bytes_per_sector = static_cast<uint16_t>(v.sector_size);
  // For example, 4096 / 512 = 8 sectors per cluster.
  fields.sectors_per_cluster = static_cast<uint8_t>(v.cluster_size / v.sector_size);
  fields.sectors_per_track = static_cast<uint16_t>(v.sectors_per_track);
  fields.heads = static_cast<uint16_t>(v.heads);
  fields.hidden_sectors = static_cast<uint32_t>(v.partition_start_sector);
  fields.total_sectors = v.sector_count;
  fields.mft_lcn = v.mft_lcn;
  fields.mirror_lcn = v.mirror_lcn;
  fields.clusters_per_mft_record = ClustersPerRecord(v.mft_record_size, v.mft_record_size_bits, v.cluster_size);
  fields.clusters_per_index_record = ClustersPerRecord(v.index_block_size, v.index_block_size_bits, v.cluster_size);
  fields.serial_number = v.serial_number;
  BuildBootFile(boot, fields);
  // An invalid sector is never written, but the buffer is still freed.
  bool created = CheckBootSector(boot, c.log);
  if (!created) {
    c.log.Print("Bootsector check failed.  Aborting...");
    c.log.Print("FATAL: Generated boot sector is invalid!");
  }
  // The backup boot sector goes to the disk's last whole sector.
  uint64_t backup = (v.disk_size / v.sector_size - 1) * v.sector_size;
  if (created && (!WriteThroughRuns(c.writer, v.boot_runs, v.cluster_size, boot, kBootFileSize) ||
                  !WriteVolumeBytes(c.writer, backup, boot, v.sector_size))) {
    c.log.Print("ntfs_rlwrite unknown error");
    created = false;
  }
  c.allocator.Free(boot);
  // The descriptor is added only after both copies were written.
  return created && AddSystemDescriptor(c, kRecordBoot, kAccessReadOnlySystemFile);
}

bool CreateVolume(Context& c) {
  VolumeState& v = c.v;
  if (!CreateHardLink(c, kRecordVolume, Parent::kRoot, SystemName(MakeName(u"$Volume"), 0, 0)) ||
      !AddSystemDescriptor(c, kRecordVolume, kAccessSystemFile)) {
    return false;
  }
  uint8_t label[2 * kMaxNameLength];
  // The label's UTF-16 units are stored little-endian; its length in bytes is twice its unit
  // count.
  for (uint32_t i = 0; i < v.label_length; ++i) StoreLe16(label + 2 * i, static_cast<uint16_t>(v.label[i]));
  uint8_t information[kVolumeInformationSize];
  // The flags argument is 0.
  BuildVolumeInformation(information, v.major_version, v.minor_version, 0);
  return AddResident(c, kRecordVolume, kAttrVolumeName, kUnnamed, label, 2 * v.label_length, 0,
                     "add_attr_vol_name failed") &&
         AddResident(c, kRecordVolume, kAttrVolumeInformation, kUnnamed, information, kVolumeInformationSize, 0,
                     "add_attr_vol_info failed") &&
         AddEmptyData(c, kRecordVolume);
}

bool CreateBadClus(Context& c) {
  VolumeState& v = c.v;
  if (!CreateHardLink(c, kRecordBadClus, Parent::kRoot, SystemName(MakeName(u"$BadClus"), 0, 0))) return false;
  Name bad = MakeName(u"$Bad");
  // A named $Bad stream whose data size spans the whole volume (cluster_count · cluster_size) and
  // whose runs come from bad_runs.
  if (AddNonResidentAttribute(Record(c, kRecordBadClus), kAttrData, bad.units, bad.length, v.bad_runs,
                              v.cluster_size, v.cluster_count * v.cluster_size, v.upcase) == 0) {
    c.log.Print("add_attr_data_positioned failed");
    return false;
  }
  // $BadClus also gets an empty unnamed $DATA beside $Bad.
  return AddEmptyData(c, kRecordBadClus);
}

bool CreateSecure(Context& c) {
  SetRecordFlags(c, kRecordSecure, kRecordIsViewIndex);
  if (!CreateHardLink(c, kRecordSecure, Parent::kRoot,
                      FileName{MakeName(u"$Secure"), 0, 0, kFileViewIndexPresent | kSystemFileAttributes})) {
    return false;
  }
  auto* stream = static_cast<uint8_t*>(AllocateOrLog(c.allocator, c.log, kSdsStreamSize));
  if (stream == nullptr) return false;
  BuildSdsStream(stream);
  // With the 512-byte reserve, the 262396-byte stream stays resident only in a record with that
  // much room to spare.
  bool added = AddValue(c, kRecordSecure, kAttrData, MakeName(u"$SDS"), stream, kSdsStreamSize, kDataReserve,
                        "add_attr_data failed");
  c.allocator.Free(stream);
  Name sdh = MakeName(u"$SDH");
  Name sii = MakeName(u"$SII");
  // View indexes index no attribute, so the indexed type is 0. $SDH collates by hash and $SII by
  // 32-bit id.
  if (!added || !AddIndexRoot(c, kRecordSecure, sdh, 0, kCollationSecurityHash) ||
      !AddIndexRoot(c, kRecordSecure, sii, 0, kCollationUlong)) {
    return false;
  }
  for (uint32_t i = 0; i < kSdsEntryCount; ++i) {
    SdsEntryHeader header = SdsEntry(i);
    uint8_t data[kSdsEntryHeaderSize];
    StoreSdsEntryHeader(data, header);
    uint8_t key[8];
    StoreLe32(key, header.hash);
    StoreLe32(key + 4, header.security_id);
    uint8_t entry[48];
    // $SDH's key is the hash then the id, 8 bytes; both indexes carry the 20-byte entry header as
    // their data.
    uint32_t length = BuildViewEntry(entry, key, 8, data, kSdsEntryHeaderSize);
    // $SDH entries end in the text "II" where others have zero padding.
    memcpy(entry + length - 4, "I\0I\0", 4);
    if (!InsertViewEntry(c, kRecordSecure, sdh, entry)) return false;
    // Reuses the same buffer: $SII's key is only the 4-byte id.
    BuildViewEntry(entry, key + 4, 4, data, kSdsEntryHeaderSize);
    if (!InsertViewEntry(c, kRecordSecure, sii, entry)) return false;
  }
  return true;
}

bool CreateUpCase(Context& c) {
  auto* table = static_cast<uint8_t*>(AllocateOrLog(c.allocator, c.log, kUpcaseBytes));
  if (table == nullptr) return false;
  // The table's units are stored little-endian. The buffer is freed whether the link or the data
  // failed.
  for (uint32_t i = 0; i < kUpcaseUnits; ++i) StoreLe16(table + 2 * i, c.v.upcase[i]);
  bool created =
      CreateHardLink(c, kRecordUpCase, Parent::kRoot, SystemName(MakeName(u"$UpCase"), kUpcaseBytes, kUpcaseBytes)) &&
      AddValue(c, kRecordUpCase, kAttrData, kUnnamed, table, kUpcaseBytes, kDataReserve, "add_attr_data failed");
  c.allocator.Free(table);
  return created;
}

bool CreateExtend(Context& c) {
  // $Extend keeps only an index root; its children are inserted there by CreateHardLink with
  // Parent::kExtend.
  SetRecordFlags(c, kRecordExtend, kRecordIsDirectory);
  return CreateHardLink(c, kRecordExtend, Parent::kRoot,
                        FileName{MakeName(u"$Extend"), 0, 0, kFileNameIndexPresent | kSystemFileAttributes}) &&
         AddIndexRoot(c, kRecordExtend, kI30, kAttrFileName, kCollationFileName);
}

// Reserved records get a descriptor and an empty $DATA, but no name and no index entry.
bool CreateReservedRecord(Context& c, uint32_t number) {
  return AddSystemDescriptor(c, number, kAccessSystemFile) && AddEmptyData(c, number);
}

// A quota control entry of `owner` with default limits; `sid` follows it when given.
uint32_t BuildQuotaEntry(Context& c, uint8_t* out, uint32_t owner, const uint8_t* sid, uint32_t sid_length) {
  // A zeroed 64-byte record; only the first 48 bytes plus the SID go into the entry.
  uint8_t record[64] = {};
  StoreLe32(record, 2);  // version
  StoreLe32(record + 4, 1);  // default limits
  StoreLe64(record + 16, static_cast<uint64_t>(c.ports.clock->SystemTime()));
  StoreLe64(record + 24, UINT64_MAX);  // threshold: none
  StoreLe64(record + 32, UINT64_MAX);  // limit: none
  if (sid_length > 0) memcpy(record + 48, sid, sid_length);
  uint8_t key[4];
  StoreLe32(key, owner);
  // The data length is 48 + sid_length, so 64 bytes with the 16-byte SID. The key is the 32-bit
  // owner id.
  return BuildViewEntry(out, key, 4, record, 48 + sid_length);
}

bool CreateQuota(Context& c) {
  // $Quota gets no $I30; its $O and $Q are view indexes.
  SetRecordFlags(c, kRecordQuota, kRecordIs4 | kRecordIsViewIndex);
  Name o = MakeName(u"$O");
  Name q = MakeName(u"$Q");
  if (!CreateHardLink(c, kRecordQuota, Parent::kExtend, FileName{MakeName(u"$Quota"), 0, 0, kExtendFileAttributes}) ||
      !AddIndexRoot(c, kRecordQuota, o, 0, kCollationSid) || !AddIndexRoot(c, kRecordQuota, q, 0, kCollationUlong)) {
    return false;
  }
  uint8_t entry[96];
  // Owner id 1 has no SID in its record.
  BuildQuotaEntry(c, entry, 1, nullptr, 0);
  if (!InsertViewEntry(c, kRecordQuota, q, entry)) return false;
  BuildQuotaEntry(c, entry, 0x100, kAdministratorsSid, sizeof kAdministratorsSid);
  if (!InsertViewEntry(c, kRecordQuota, q, entry)) return false;
  uint8_t owner[4];
  StoreLe32(owner, 0x100);
  // $O maps the SID bytes to owner id 0x100, the id the second $Q entry uses.
  BuildViewEntry(entry, kAdministratorsSid, sizeof kAdministratorsSid, owner, sizeof owner);
  return InsertViewEntry(c, kRecordQuota, o, entry);
}

bool CreateExtendViewIndex(Context& c, uint32_t number, Name file, Name index) {
  // Each view index starts empty and is collated by kCollationUlongs.
  SetRecordFlags(c, number, kRecordIs4 | kRecordIsViewIndex);
  return CreateHardLink(c, number, Parent::kExtend, FileName{file, 0, 0, kExtendFileAttributes}) &&
         AddIndexRoot(c, number, index, 0, kCollationUlongs);
}

}  // namespace

bool CreateSystemFiles(VolumeState& state, const CorePorts& ports, const VolumeWriter& writer) {
  // The log and allocator are taken from the ports, so both must be set.
  Context c{state, ports, writer, *ports.log, *ports.allocator};
  if (!MarkRecordsInUse(c)) {
    c.log.Print("Failed to layout system mft records.");
    return false;
  }
  if (!CreateRoot(c)) {
    c.log.Print("Couldn't create root directory: %s", kSeePreviousLine);
    return false;
  }
  struct Step {
    bool (*create)(Context&);
    const char* failure;
  };
  // Run in order; each name but the root's goes into the root's index block.
  static constexpr Step kSteps[] = {
      {CreateMft, "Couldn't create $MFT"},         {CreateMftMirr, "Couldn't create $MFTMirr"},
      {CreateLogFile, "Couldn't create $LogFile"}, {CreateAttrDef, "Couldn't create $AttrDef"},
      {CreateBitmap, "Couldn't create $Bitmap"},   {CreateBoot, "Couldn't create $Boot"},
      {CreateVolume, "Couldn't create $Volume"},   {CreateBadClus, "Couldn't create $BadClus"},
      {CreateSecure, "Couldn't create $Secure"},   {CreateUpCase, "Couldn't create $UpCase"},
      {CreateExtend, "Couldn't create $Extend"},
  };
  for (const Step& step : kSteps) {
    if (!step.create(c)) {
      c.log.Print("%s", step.failure);
      return false;
    }
  }
  // The records between $Extend and kFirstUnusedRecord.
  for (uint32_t number = kRecordExtend + 1; number < kFirstUnusedRecord; ++number) {
    if (!CreateReservedRecord(c, number)) {
      c.log.Print("Couldn't create system file %i (0x%x): ", static_cast<int>(number), number);
      return false;
    }
  }
  // $Quota, $ObjId and $Reparse come last because they are linked into $Extend's index root.
  if (!CreateQuota(c)) {
    c.log.Print("Couldn't create $Quota");
    return false;
  }
  if (!CreateExtendViewIndex(c, kRecordObjId, MakeName(u"$ObjId"), MakeName(u"$O"))) {
    c.log.Print("Couldn't create $ObjId: %s", kSeePreviousLine);
    return false;
  }
  if (!CreateExtendViewIndex(c, kRecordReparse, MakeName(u"$Reparse"), MakeName(u"$R"))) {
    c.log.Print("Couldn't create $Reparse: %s", kSeePreviousLine);
    return false;
  }
  return true;
}

}  // namespace mv::ntfs
