// The chunked image format of a dynamic disk: a 32-byte header (the chunk table's first
// four fields, little-endian), a slot table of one 8-byte entry per chunk, then the data
// area of 16 MiB places. Entry i is the place of chunk i, or kSlotAbsent.
#pragma once

#include <stdint.h>

#include "memory/chunk_table.h"
#include "port/core_ports.h"
#include "port/image_file.h"

namespace mv {

constexpr uint64_t kChunkedHeaderSize = 32;
constexpr uint64_t kSlotEntrySize = 8;
constexpr uint64_t kSlotAbsent = UINT64_MAX;

// Largest chunk count whose whole image (every chunk stored) still has file offsets
// below 2^63, so no offset computed for a valid place can overflow.
constexpr uint64_t kMaxImageChunks = (uint64_t{INT64_MAX} - kChunkedHeaderSize) / (kChunkSize + kSlotEntrySize);

constexpr uint64_t SlotEntryOffset(uint64_t index) { return kChunkedHeaderSize + index * kSlotEntrySize; }
constexpr uint64_t PlaceOffset(uint64_t chunk_count, uint64_t place) {
  return kChunkedHeaderSize + chunk_count * kSlotEntrySize + place * kChunkSize;
}

// Writes the 32 header bytes that describe `table`.
void StoreChunkedHeader(const ChunkTable& table, uint8_t* header);

// The slot table of an existing image, checked against the disk it belongs to.
struct SlotTable {
  uint64_t* entries;  // chunk_count entries, kSlotAbsent or a place below `used`
  uint64_t used;      // entries that hold a place
};

// Reads and checks the header and the slot table. A valid table gives every stored chunk
// a distinct place, and its places are exactly 0 .. used - 1, as the saver hands them
// out; so a new place `used` never lands on a stored chunk. kDiskCorruptError when the
// file does not describe `table` or is cut short, the read's status when a read fails,
// kInsufficientResources when the entries cannot be held. On failure *slots is empty.
NtStatus SlotTableRead(Allocator& allocator, ImageFile& file, const ChunkTable& table, SlotTable* slots);
void SlotTableFree(Allocator& allocator, SlotTable& slots);

// Reads exactly `length` bytes; kDiskCorruptError when the file ends first. `bytes_done`
// (optional) gets the bytes known to be good at the start of `buffer`: all of them on
// success; on failure the bytes past them may hold anything.
NtStatus ReadExactly(ImageFile& file, uint64_t offset, void* buffer, uint64_t length,
                     uint64_t* bytes_done = nullptr);

}  // namespace mv
