// Indexes: the index root value, index blocks ("INDX"), their entries and the collation
// rules that order them.
#pragma once

#include <stdint.h>

namespace mv::ntfs {

// Index root value: indexed type, collation, block size, clusters per block, header.
constexpr uint32_t kIndexRootHeader = 0x10;
// Index header, relative to its start.
constexpr uint32_t kIndexEntriesOffset = 0x00;
constexpr uint32_t kIndexLength = 0x04;
constexpr uint32_t kIndexAllocatedSize = 0x08;
constexpr uint32_t kIndexHeaderFlags = 0x0C;
constexpr uint32_t kIndexHeaderSize = 0x10;
constexpr uint8_t kIndexLarge = 0x01;
// Index entry.
constexpr uint32_t kEntryDataOffset = 0x00;
constexpr uint32_t kEntryDataLength = 0x02;
constexpr uint32_t kEntryLength = 0x08;
constexpr uint32_t kEntryKeyLength = 0x0A;
constexpr uint32_t kEntryFlags = 0x0C;
constexpr uint32_t kEntryKey = 0x10;
constexpr uint16_t kEntryHasSubNode = 0x01;
constexpr uint16_t kEntryLast = 0x02;
constexpr uint32_t kEndEntrySize = 16;
// Index block.
constexpr uint32_t kIndexBlockUsa = 0x28;
constexpr uint32_t kIndexBlockVcn = 0x10;
constexpr uint32_t kIndexBlockHeader = 0x18;

// Compares two keys under a collation rule; false for a rule this code does not know.
bool CollateKeys(uint32_t collation, const uint8_t* a, uint32_t a_length, const uint8_t* b, uint32_t b_length,
                 const uint16_t* upcase, int* result);

// An empty small index root (one end entry); returns its size.
uint32_t BuildEmptyIndexRoot(uint8_t* out, uint32_t indexed_type, uint32_t collation, uint32_t block_size,
                             uint8_t clusters_per_block);
// An empty leaf index block of `size` bytes at `vcn` (update sequence number 1).
void BuildEmptyIndexBlock(uint8_t* block, uint32_t size, int64_t vcn);

// Directory entry: the file's reference and its $FILE_NAME value as key.
uint32_t BuildFileNameEntry(uint8_t* out, uint64_t file_reference, const uint8_t* file_name, uint32_t file_name_size);
// View index entry: key at offset 16 and data behind it; the padding up to a multiple of
// 8 is zero. Returns its length.
uint32_t BuildViewEntry(uint8_t* out, const uint8_t* key, uint32_t key_length, const uint8_t* data,
                        uint32_t data_length);
uint32_t ViewEntrySize(uint32_t key_length, uint32_t data_length);

enum class IndexInsert { kInserted, kDuplicate, kNoRoom, kBadIndex };

// Inserts `entry` in collation order into the entries behind the index header `header`,
// whose index length may grow up to `capacity` bytes.
IndexInsert InsertIndexEntry(uint8_t* header, uint32_t capacity, const uint8_t* entry, uint32_t collation,
                             const uint16_t* upcase);

// Inserts `entry` into the small index root at `root_offset` of `record`, growing the
// attribute.
IndexInsert InsertIntoIndexRoot(uint8_t* record, uint32_t root_offset, const uint8_t* entry, const uint16_t* upcase);

// Turns the empty small root at `root_offset` into a large one: its end entry gets the
// sub-node flag and points at VCN 0. False when the root is not empty or the record is full.
bool MakeIndexRootLarge(uint8_t* record, uint32_t root_offset);

}  // namespace mv::ntfs
