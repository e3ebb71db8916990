#include "memory/chunk_table.h"

#include <string.h>

#include "memory/fast_copy.h"

namespace mv {

// The record and the array are non-paged: the read and write path walks them while a
// paging or dump file may live on this very disk, where a page fault could not be served.
ChunkTable* ChunkTableCreate(Allocator& allocator, uint64_t disk_size) {
  auto* table = static_cast<ChunkTable*>(allocator.Allocate(Pool::kNonPaged, sizeof(ChunkTable)));
  if (table == nullptr) return nullptr;
  table->size = disk_size;
  table->full_chunks = disk_size >> kChunkShift;
  table->remainder = disk_size & kChunkOffsetMask;
  table->chunk_count = table->full_chunks + (table->remainder != 0 ? 1 : 0);
  uint64_t array_bytes = table->chunk_count * sizeof(uint8_t*);
  table->chunks = static_cast<uint8_t**>(allocator.Allocate(Pool::kNonPaged, array_bytes == 0 ? 1 : array_bytes));
  if (table->chunks == nullptr) {
    allocator.Free(table);
    return nullptr;
  }
  memset(table->chunks, 0, array_bytes);
  return table;
}

void ChunkTableFree(Allocator& allocator, ChunkTable* table) {
  if (table == nullptr) return;
  for (uint64_t i = 0; i < table->chunk_count; ++i) allocator.Free(table->chunks[i]);
  allocator.Free(table->chunks);
  allocator.Free(table);
}

uint64_t ChunkLength(const ChunkTable& table, uint64_t index) {
  return index == table.full_chunks ? table.remainder : kChunkSize;
}

namespace {

uint8_t* Present(const ChunkTable& table, uint64_t index) {
  return __atomic_load_n(&table.chunks[index], __ATOMIC_ACQUIRE);
}

// A chunk is published only once its bytes are what a reader may see: a save reads the
// table from its own thread, and requests served in their callers' threads may take the
// same absent chunk at once. The first to publish wins; the others free their chunk and
// use the winner's, so no write lands in a chunk that is then dropped.
uint8_t* Publish(Allocator& allocator, ChunkTable& table, uint64_t index, uint8_t* chunk) {
  uint8_t* expected = nullptr;
  if (__atomic_compare_exchange_n(&table.chunks[index], &expected, chunk, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE)) {
    return chunk;
  }
  allocator.Free(chunk);
  return expected;
}

uint8_t* Allocate(Allocator& allocator, const ChunkTable& table, uint64_t index) {
  return static_cast<uint8_t*>(allocator.Allocate(Pool::kNonPagedCacheAligned, ChunkLength(table, index)));
}

}  // namespace

uint8_t* ChunkTakeUninitialized(Allocator& allocator, ChunkTable& table, uint64_t index) {
  if (index >= table.chunk_count) return nullptr;
  if (uint8_t* present = Present(table, index)) return present;
  uint8_t* chunk = Allocate(allocator, table, index);
  return chunk == nullptr ? nullptr : Publish(allocator, table, index, chunk);
}

uint8_t* ChunkTake(Allocator& allocator, ChunkTable& table, uint64_t index) {
  if (index >= table.chunk_count) return nullptr;
  if (uint8_t* present = Present(table, index)) return present;
  uint8_t* chunk = Allocate(allocator, table, index);
  if (chunk == nullptr) return nullptr;
  memset(chunk, 0, ChunkLength(table, index));
  return Publish(allocator, table, index, chunk);
}

namespace {

// Walks the chunks under [offset, offset + length) and hands each piece to `copy`. Every
// chunk is taken before the first byte moves, so a request that fails for want of memory
// has changed nothing.
template <typename Copy>
bool ForEachPiece(Allocator& allocator, ChunkTable& table, uint64_t offset, uint64_t length, Copy copy) {
  if (length == 0) return true;
  uint64_t first = offset >> kChunkShift;
  uint64_t last = (offset + length - 1) >> kChunkShift;
  for (uint64_t index = first; index <= last; ++index) {
    if (Present(table, index) == nullptr && ChunkTake(allocator, table, index) == nullptr) return false;
  }
  uint64_t within = offset & kChunkOffsetMask;
  uint64_t done = 0;
  for (uint64_t index = first; done < length; ++index) {
    uint64_t piece = kChunkSize - within;
    if (piece > length - done) piece = length - done;
    copy(Present(table, index) + within, done, piece);
    done += piece;
    within = 0;
  }
  return true;
}

}  // namespace

bool ChunkRead(Allocator& allocator, ChunkTable& table, uint64_t offset, void* buffer, uint64_t length) {
  auto* out = static_cast<uint8_t*>(buffer);
  return ForEachPiece(allocator, table, offset, length, [out](const uint8_t* disk, uint64_t done, uint64_t piece) {
    CopyForRead(out + done, disk, piece);
  });
}

bool ChunkWrite(Allocator& allocator, ChunkTable& table, uint64_t offset, const void* buffer, uint64_t length) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  return ForEachPiece(allocator, table, offset, length,
                      [in](uint8_t* disk, uint64_t done, uint64_t piece) { memcpy(disk, in + done, piece); });
}

bool ChunksPresent(const ChunkTable& table, uint64_t offset, uint64_t length) {
  if (length == 0) return true;
  const uint64_t last = (offset + length - 1) >> kChunkShift;
  for (uint64_t index = offset >> kChunkShift; index <= last; ++index) {
    if (index >= table.chunk_count || Present(table, index) == nullptr) return false;
  }
  return true;
}

uint64_t ChunkTableAllocatedSize(const ChunkTable& table) {
  uint64_t bytes = 0;
  for (uint64_t i = 0; i < table.chunk_count; ++i) {
    if (Present(table, i) != nullptr) bytes += ChunkLength(table, i);
  }
  return bytes;
}

uint64_t ChunkTablePresentCount(const ChunkTable& table) {
  uint64_t count = 0;
  for (uint64_t i = 0; i < table.chunk_count; ++i) count += Present(table, i) != nullptr ? 1 : 0;
  return count;
}

}  // namespace mv
