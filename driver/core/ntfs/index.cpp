/*
 * Builds and edits NTFS index structures in byte buffers. Collation compares two keys under a
 * rule, the builders lay out empty index roots, empty INDX blocks and entries, and insertion keeps
 * entries sorted ahead of the end entry. InsertIntoIndexRoot first grows the resident root value,
 * then runs InsertIndexEntry over the larger space, and shrinks the value back if that insert
 * fails. MakeIndexRootLarge accepts only a root that holds nothing but its end entry, and
 * lengthens that entry by a child VCN.
 */
#include "ntfs/index.h"

#include <string.h>

#include "ntfs/attribute.h"
#include "ntfs/little_endian.h"
#include "ntfs/ntfs_constants.h"

namespace mv::ntfs {

namespace {

// Rounds up to a multiple of 8: 21 becomes 24 and 24 stays 24. Entry lengths and the entries
// offset in a block are kept 8-aligned this way.
constexpr uint32_t Align8(uint32_t value) { return (value + 7) & ~7u; }

// Three-way compare returning -1, 0 or 1. It avoids subtraction, which could wrap on unsigned
// values.
int CompareU32(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int CompareLengths(uint32_t a, uint32_t b) { return CompareU32(a, b); }

// The unit is used directly as the index, so the table needs an entry for every 16-bit value
// (65536 entries).
uint16_t Upcase(const uint16_t* upcase, uint16_t unit) { return upcase[unit]; }

// The name length in units is at kFileNameLengthOffset and the UTF-16 name starts at
// kFileNameHeaderSize. Names are ordered first by upper-cased units, then shorter first, then by
// exact units, so "A" sorts before "a" (0x41 < 0x61) only in the last pass. Returns false, leaving
// *result unset, when either key is too short for its header or for its stated name.
bool CollateFileNames(const uint8_t* a, uint32_t a_length, const uint8_t* b, uint32_t b_length,
                      const uint16_t* upcase, int* result) {
  if (a_length < kFileNameHeaderSize || b_length < kFileNameHeaderSize) return false;
  uint32_t a_chars = a[kFileNameLengthOffset];
  uint32_t b_chars = b[kFileNameLengthOffset];
  // The length is one byte, so a name has at most 255 units. This check keeps every unit read
  // inside the key's bytes.
  if (kFileNameHeaderSize + 2 * a_chars > a_length || kFileNameHeaderSize + 2 * b_chars > b_length) return false;
  const uint8_t* a_name = a + kFileNameHeaderSize;
  const uint8_t* b_name = b + kFileNameHeaderSize;
  uint32_t shorter = a_chars < b_chars ? a_chars : b_chars;
  for (uint32_t i = 0; i < shorter; ++i) {
    uint16_t ua = Upcase(upcase, LoadLe16(a_name + 2 * i));
    uint16_t ub = Upcase(upcase, LoadLe16(b_name + 2 * i));
    if (ua != ub) {
      *result = CompareU32(ua, ub);
      return true;
    }
  }
  // A common prefix with different lengths puts the shorter name first: "AB" against "ABC" gives
  // -1.
  if (a_chars != b_chars) {
    *result = CompareLengths(a_chars, b_chars);
    return true;
  }
  // This pass is reached only with equal lengths, so `shorter` covers every unit and letter case
  // alone decides.
  for (uint32_t i = 0; i < shorter; ++i) {
    int order = CompareU32(LoadLe16(a_name + 2 * i), LoadLe16(b_name + 2 * i));
    if (order != 0) {
      *result = order;
      return true;
    }
  }
  *result = 0;
  return true;
}

// Compares keys as arrays of little-endian 32-bit values over the whole values both have, then by
// byte length. For lengths 8 and 12 whose first two values match, the result is -1.
int CollateU32Sequence(const uint8_t* a, uint32_t a_length, const uint8_t* b, uint32_t b_length) {
  uint32_t shorter = (a_length < b_length ? a_length : b_length) / 4;
  for (uint32_t i = 0; i < shorter; ++i) {
    int order = CompareU32(LoadLe32(a + 4 * i), LoadLe32(b + 4 * i));
    if (order != 0) return order;
  }
  return CompareLengths(a_length, b_length);
}

}  // namespace

// Returns false for an unknown rule, leaving *result untouched.
bool CollateKeys(uint32_t collation, const uint8_t* a, uint32_t a_length, const uint8_t* b, uint32_t b_length,
                 const uint16_t* upcase, int* result) {
  switch (collation) {
    case kCollationFileName:
      return CollateFileNames(a, a_length, b, b_length, upcase, result);
    case kCollationUlong:
      if (a_length < 4 || b_length < 4) return false;
      *result = CompareU32(LoadLe32(a), LoadLe32(b));
      return true;
    case kCollationSid: {
      uint32_t shorter = a_length < b_length ? a_length : b_length;
      // The memcmp sign is normalised to -1 or 1. When the common bytes match, the shorter key
      // sorts first.
      int order = memcmp(a, b, shorter);
      *result = order != 0 ? (order < 0 ? -1 : 1) : CompareLengths(a_length, b_length);
      return true;
    }
    case kCollationSecurityHash: {
      if (a_length < 8 || b_length < 8) return false;
      // The first 32-bit value decides, and the second breaks a tie.
      int order = CompareU32(LoadLe32(a), LoadLe32(b));
      *result = order != 0 ? order : CompareU32(LoadLe32(a + 4), LoadLe32(b + 4));
      return true;
    }
    case kCollationUlongs:
      *result = CollateU32Sequence(a, a_length, b, b_length);
      return true;
    default:
      return false;
  }
}

// The root value holds the indexed type at 0, the collation at 4, the block size at 8 and clusters
// per block at 12, then the index header and one end entry. Header offsets count from the header,
// so the entries start at kIndexHeaderSize. Length and allocated size are both 16 + 16 = 32, and
// the value is 48 bytes, which `out` must hold.
uint32_t BuildEmptyIndexRoot(uint8_t* out, uint32_t indexed_type, uint32_t collation, uint32_t block_size,
                             uint8_t clusters_per_block) {
  uint32_t size = kIndexRootHeader + kIndexHeaderSize + kEndEntrySize;
  memset(out, 0, size);
  StoreLe32(out, indexed_type);
  StoreLe32(out + 4, collation);
  StoreLe32(out + 8, block_size);
  out[12] = clusters_per_block;
  uint8_t* header = out + kIndexRootHeader;
  StoreLe32(header + kIndexEntriesOffset, kIndexHeaderSize);
  StoreLe32(header + kIndexLength, kIndexHeaderSize + kEndEntrySize);
  StoreLe32(header + kIndexAllocatedSize, kIndexHeaderSize + kEndEntrySize);
  uint8_t* end = header + kIndexHeaderSize;
  StoreLe16(end + kEntryLength, kEndEntrySize);
  StoreLe16(end + kEntryFlags, kEntryLast);
  return size;
}

// The update sequence array at kIndexBlockUsa has one slot per 512-byte sector plus the number.
// For a 4096-byte block the count is 9, the array ends at 0x3A, and entries start at Align8(0x3A)
// = 0x40, which is 0x28 from the header at 0x18. The allocated size is then 4096 - 24 = 4072.
void BuildEmptyIndexBlock(uint8_t* block, uint32_t size, int64_t vcn) {
  memset(block, 0, size);
  memcpy(block, "INDX", 4);
  uint16_t usa_count = static_cast<uint16_t>(size / 512 + 1);
  StoreLe16(block + 4, kIndexBlockUsa);
  StoreLe16(block + 6, usa_count);
  // The number starts at 1; ProtectRecord raises it before each write.
  StoreLe16(block + kIndexBlockUsa, 1);
  StoreLe64(block + kIndexBlockVcn, static_cast<uint64_t>(vcn));
  uint8_t* header = block + kIndexBlockHeader;
  uint32_t entries_offset = Align8(kIndexBlockUsa + 2u * usa_count) - kIndexBlockHeader;
  StoreLe32(header + kIndexEntriesOffset, entries_offset);
  StoreLe32(header + kIndexLength, entries_offset + kEndEntrySize);
  StoreLe32(header + kIndexAllocatedSize, size - kIndexBlockHeader);
  uint8_t* end = header + entries_offset;
  StoreLe16(end + kEntryLength, kEndEntrySize);
  StoreLe16(end + kEntryFlags, kEntryLast);
}

// The file reference fills the first 8 bytes, the key sits at kEntryKey, and the entry is
// zero-padded to 8. A 74-byte key gives Align8(16 + 74) = 96. The flags stay 0, so this is neither
// an end entry nor a sub-node entry.
uint32_t BuildFileNameEntry(uint8_t* out, uint64_t file_reference, const uint8_t* file_name,
                            uint32_t file_name_size) {
  uint32_t length = Align8(kEntryKey + file_name_size);
  memset(out, 0, length);
  StoreLe64(out, file_reference);
  StoreLe16(out + kEntryLength, static_cast<uint16_t>(length));
  StoreLe16(out + kEntryKeyLength, static_cast<uint16_t>(file_name_size));
  memcpy(out + kEntryKey, file_name, file_name_size);
  return length;
}

uint32_t ViewEntrySize(uint32_t key_length, uint32_t data_length) {
  return Align8(kEntryKey + key_length + data_length);
}

// The first 4 bytes hold the data offset and data length instead of a file reference. The data
// follows the key directly; only the total length is padded.
uint32_t BuildViewEntry(uint8_t* out, const uint8_t* key, uint32_t key_length, const uint8_t* data,
                        uint32_t data_length) {
  uint32_t length = ViewEntrySize(key_length, data_length);
  memset(out, 0, length);
  StoreLe16(out + kEntryDataOffset, static_cast<uint16_t>(kEntryKey + key_length));
  StoreLe16(out + kEntryDataLength, static_cast<uint16_t>(data_length));
  StoreLe16(out + kEntryLength, static_cast<uint16_t>(length));
  StoreLe16(out + kEntryKeyLength, static_cast<uint16_t>(key_length));
  memcpy(out + kEntryKey, key, key_length);
  memcpy(out + kEntryKey + key_length, data, data_length);
  return length;
}

// Walks from entries_offset, checking that each stored length lies inside the index, until it
// reaches the end entry or the first stored key greater than the new one. It then opens a gap with
// memmove and copies the entry in. Sub-node pointers are not followed. A duplicate or damaged
// index returns before any byte is changed.
IndexInsert InsertIndexEntry(uint8_t* header, uint32_t capacity, const uint8_t* entry, uint32_t collation,
                             const uint16_t* upcase) {
  uint32_t entries_offset = LoadLe32(header + kIndexEntriesOffset);
  uint32_t index_length = LoadLe32(header + kIndexLength);
  uint32_t entry_length = LoadLe16(entry + kEntryLength);
  uint32_t key_length = LoadLe16(entry + kEntryKeyLength);
  // The room check comes first, so the memmove below never goes past `capacity`.
  if (index_length > capacity || entry_length > capacity - index_length) return IndexInsert::kNoRoom;
  uint32_t at = entries_offset;
  for (;;) {
    // An index must close with an end entry; running out of bytes before one is treated as damage.
    if (at + kEndEntrySize > index_length) return IndexInsert::kBadIndex;
    const uint8_t* stored = header + at;
    uint32_t stored_length = LoadLe16(stored + kEntryLength);
    if (stored_length < kEndEntrySize || at + stored_length > index_length) return IndexInsert::kBadIndex;
    if (LoadLe16(stored + kEntryFlags) & kEntryLast) break;
    int order = 0;
    if (!CollateKeys(collation, entry + kEntryKey, key_length, stored + kEntryKey, LoadLe16(stored + kEntryKeyLength),
                     upcase, &order)) {
      return IndexInsert::kBadIndex;
    }
    // Equal keys are refused, so each key appears once in the index.
    if (order == 0) return IndexInsert::kDuplicate;
    if (order < 0) break;
    at += stored_length;
  }
  // Moves the rest of the entries, end entry included, up by the new entry's length.
  memmove(header + at + entry_length, header + at, index_length - at);
  memcpy(header + at, entry, entry_length);
  // The allocated size is left alone here; InsertIntoIndexRoot sets it.
  StoreLe32(header + kIndexLength, index_length + entry_length);
  return IndexInsert::kInserted;
}

// The collation rule is read from offset 4 of the root value. The header's capacity is the grown
// value length minus the root's own 16-byte header.
IndexInsert InsertIntoIndexRoot(uint8_t* record, uint32_t root_offset, const uint8_t* entry, const uint16_t* upcase) {
  uint32_t entry_length = LoadLe16(entry + kEntryLength);
  uint32_t old_length = ResidentValueLength(record, root_offset);
  if (!ResizeResidentValue(record, root_offset, old_length + entry_length)) return IndexInsert::kNoRoom;
  uint8_t* root = ResidentValue(record, root_offset);
  uint8_t* header = root + kIndexRootHeader;
  // An empty 48-byte root plus a 96-byte entry becomes 144 bytes, giving a capacity of 128,
  // exactly the index length after the insert (32 + 96).
  uint32_t capacity = old_length + entry_length - kIndexRootHeader;
  IndexInsert result = InsertIndexEntry(header, capacity, entry, LoadLe32(root + 4), upcase);
  if (result != IndexInsert::kInserted) {
    ResizeResidentValue(record, root_offset, old_length);
    return result;
  }
  // The allocated size is kept equal to the used space, so the root carries no slack.
  StoreLe32(header + kIndexAllocatedSize, capacity);
  return result;
}

bool MakeIndexRootLarge(uint8_t* record, uint32_t root_offset) {
  uint32_t old_length = ResidentValueLength(record, root_offset);
  uint8_t* root = ResidentValue(record, root_offset);
  uint8_t* header = root + kIndexRootHeader;
  uint32_t entries_offset = LoadLe32(header + kIndexEntriesOffset);
  // The root is accepted only if its index length shows nothing but the end entry.
  if (LoadLe32(header + kIndexLength) != entries_offset + kEndEntrySize) return false;
  constexpr uint32_t kGrowth = 8;  // the child VCN behind the end entry
  if (!ResizeResidentValue(record, root_offset, old_length + kGrowth)) return false;
  root = ResidentValue(record, root_offset);
  header = root + kIndexRootHeader;
  uint8_t* end = header + entries_offset;
  // The end entry grows to 24 bytes; its last 8 bytes hold the child VCN, set to 0.
  StoreLe16(end + kEntryLength, kEndEntrySize + kGrowth);
  StoreLe16(end + kEntryFlags, kEntryLast | kEntryHasSubNode);
  StoreLe64(end + kEndEntrySize, 0);
  StoreLe32(header + kIndexLength, entries_offset + kEndEntrySize + kGrowth);
  StoreLe32(header + kIndexAllocatedSize, entries_offset + kEndEntrySize + kGrowth);
  // Assigns the whole flags byte, so any other header flag bits are cleared.
  header[kIndexHeaderFlags] = kIndexLarge;
  return true;
}

}  // namespace mv::ntfs
