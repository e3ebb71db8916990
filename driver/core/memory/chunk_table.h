// A dynamic disk's memory: 16 MiB chunks taken the first time they are touched.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "memory/memory_limit.h"
#include "memvault_protocol.h"
#include "port/allocator.h"

namespace mv {

constexpr uint32_t kChunkShift = 24;
constexpr uint64_t kChunkSize = uint64_t{1} << kChunkShift;  // 16 MiB
constexpr uint64_t kChunkOffsetMask = kChunkSize - 1;

// The first 32 bytes are also the header of a chunked image file.
struct ChunkTable {
  uint64_t size;         // disk size in bytes
  uint64_t chunk_count;  // size / 16 MiB, plus 1 for a partial last chunk
  uint64_t full_chunks;  // size >> 24
  uint64_t remainder;    // size & 0xFFFFFF
  uint8_t** chunks;      // chunk_count entries; nullptr where a chunk is absent
  MemoryLimit* limit;    // what every chunk taken counts against; nullptr bounds nothing
};
static_assert(offsetof(ChunkTable, size) == 0);
static_assert(offsetof(ChunkTable, chunk_count) == 8);
static_assert(offsetof(ChunkTable, full_chunks) == 16);
static_assert(offsetof(ChunkTable, remainder) == 24);
static_assert(offsetof(ChunkTable, chunks) == 32);
static_assert(offsetof(ChunkTable, limit) == 40);
static_assert(sizeof(ChunkTable) == 48);

// The record and a zeroed pointer array, both non-paged; no chunk is taken. nullptr when
// either cannot be had. Chunks taken later count against `limit`.
ChunkTable* ChunkTableCreate(Allocator& allocator, uint64_t disk_size, MemoryLimit* limit = nullptr);
// Frees every present chunk (giving its bytes back to the limit), the array and the
// record. Accepts nullptr.
void ChunkTableFree(Allocator& allocator, ChunkTable* table);

// Length of chunk `index`: 16 MiB, or the remainder for the partial last chunk.
uint64_t ChunkLength(const ChunkTable& table, uint64_t index);
// Chunk `index`, taken and zero-filled when absent; nullptr when it cannot be had (beyond
// the limit, or refused by the allocator). It is zeroed before it is entered in the table.
// Safe from several threads at once: all of them get the same chunk.
uint8_t* ChunkTake(Allocator& allocator, ChunkTable& table, uint64_t index);
// Chunk `index` as it is: a present chunk keeps its bytes, an absent one is taken without
// zeroing it. For a caller that overwrites every byte (or zeroes what it could not fill)
// before anything reads the chunk; nullptr when it cannot be had.
uint8_t* ChunkTakeUninitialized(Allocator& allocator, ChunkTable& table, uint64_t index);

// Copies between a caller's buffer and the disk. Callers keep offset + length within the
// disk. A read gives zeros for an absent chunk and takes nothing, so it always succeeds.
// A write takes the absent chunks it touches first: kDiskFull when that would pass the
// limit, kInsufficientResources when the allocator refuses; then nothing is copied at all.
bool ChunkRead(Allocator& allocator, ChunkTable& table, uint64_t offset, void* buffer, uint64_t length);
NtStatus ChunkWriteStatus(Allocator& allocator, ChunkTable& table, uint64_t offset, const void* buffer,
                          uint64_t length);
// ChunkWriteStatus succeeded.
bool ChunkWrite(Allocator& allocator, ChunkTable& table, uint64_t offset, const void* buffer, uint64_t length);

// Chunk `index` as the table holds it now (nullptr when absent), for a reader in another
// thread than the one that takes and frees chunks.
uint8_t* ChunkPeek(const ChunkTable& table, uint64_t index);
// Takes chunk `index` out of the table and frees it, giving its bytes back to the limit;
// nothing when absent. Only while no other thread can take, read or write the chunk: the
// disk's worker, holding the fast path (see ChunkTrim).
void ChunkRelease(Allocator& allocator, ChunkTable& table, uint64_t index);
// Whether every chunk under [offset, offset + length) is present, so that a copy there
// takes no memory. A range past the table answers false.
bool ChunksPresent(const ChunkTable& table, uint64_t offset, uint64_t length);

// Bytes of memory the table really holds: 16 MiB per present chunk, the remainder for
// the partial last one. May run beside the worker (the query).
uint64_t ChunkTableAllocatedSize(const ChunkTable& table);
uint64_t ChunkTablePresentCount(const ChunkTable& table);

}  // namespace mv
