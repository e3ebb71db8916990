#include "memory/chunk_table.h"

#include <string.h>

#include "memory/fast_copy.h"

namespace mv {

// The record and the array are non-paged: the read and write path walks them while a
// paging or dump file may live on this very disk, where a page fault could not be served.
ChunkTable* ChunkTableCreate(Allocator& allocator, uint64_t disk_size, MemoryLimit* limit) {
  auto* table = static_cast<ChunkTable*>(allocator.Allocate(Pool::kNonPaged, sizeof(ChunkTable)));
  if (table == nullptr) return nullptr;
  table->limit = limit;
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
  for (uint64_t i = 0; i < table->chunk_count; ++i) ChunkRelease(allocator, *table, i);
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
  MemoryLimitGive(table.limit, ChunkLength(table, index));
  return expected;
}

// Counts the chunk against the limit, then takes it; kSuccess, kDiskFull (the limit) or
// kInsufficientResources (the allocator).
NtStatus Allocate(Allocator& allocator, const ChunkTable& table, uint64_t index, uint8_t** chunk) {
  const uint64_t length = ChunkLength(table, index);
  *chunk = nullptr;
  if (!MemoryLimitTake(table.limit, length)) return status::kDiskFull;
  *chunk = static_cast<uint8_t*>(allocator.Allocate(Pool::kNonPagedCacheAligned, length));
  if (*chunk != nullptr) return status::kSuccess;
  MemoryLimitGive(table.limit, length);
  return status::kInsufficientResources;
}

NtStatus Take(Allocator& allocator, ChunkTable& table, uint64_t index, bool zero, uint8_t** taken) {
  *taken = nullptr;
  if (index >= table.chunk_count) return status::kInvalidParameter;
  if (uint8_t* present = Present(table, index)) {
    *taken = present;
    return status::kSuccess;
  }
  uint8_t* chunk = nullptr;
  const NtStatus result = Allocate(allocator, table, index, &chunk);
  if (chunk == nullptr) return result;
  if (zero) memset(chunk, 0, ChunkLength(table, index));
  *taken = Publish(allocator, table, index, chunk);
  return status::kSuccess;
}

}  // namespace

uint8_t* ChunkTakeUninitialized(Allocator& allocator, ChunkTable& table, uint64_t index) {
  uint8_t* chunk = nullptr;
  Take(allocator, table, index, false, &chunk);
  return chunk;
}

uint8_t* ChunkTake(Allocator& allocator, ChunkTable& table, uint64_t index) {
  uint8_t* chunk = nullptr;
  Take(allocator, table, index, true, &chunk);
  return chunk;
}

uint8_t* ChunkPeek(const ChunkTable& table, uint64_t index) { return Present(table, index); }

void ChunkRelease(Allocator& allocator, ChunkTable& table, uint64_t index) {
  if (index >= table.chunk_count) return;
  uint8_t* chunk = Present(table, index);
  if (chunk == nullptr) return;
  __atomic_store_n(&table.chunks[index], static_cast<uint8_t*>(nullptr), __ATOMIC_RELEASE);
  allocator.Free(chunk);
  MemoryLimitGive(table.limit, ChunkLength(table, index));
}

namespace {

// Walks the pieces of [offset, offset + length) and hands each to `copy` with its chunk
// (nullptr where absent).
template <typename Copy>
void ForEachPiece(ChunkTable& table, uint64_t offset, uint64_t length, Copy copy) {
  uint64_t within = offset & kChunkOffsetMask;
  uint64_t done = 0;
  for (uint64_t index = offset >> kChunkShift; done < length; ++index) {
    uint64_t piece = kChunkSize - within;
    if (piece > length - done) piece = length - done;
    uint8_t* chunk = Present(table, index);
    copy(chunk != nullptr ? chunk + within : nullptr, done, piece);
    done += piece;
    within = 0;
  }
}

}  // namespace

bool ChunkRead(Allocator&, ChunkTable& table, uint64_t offset, void* buffer, uint64_t length) {
  auto* out = static_cast<uint8_t*>(buffer);
  ForEachPiece(table, offset, length, [out](const uint8_t* disk, uint64_t done, uint64_t piece) {
    // Never written (or trimmed): zeros, without taking memory for them.
    if (disk == nullptr) {
      memset(out + done, 0, piece);
    } else {
      CopyForRead(out + done, disk, piece);
    }
  });
  return true;
}

NtStatus ChunkWriteStatus(Allocator& allocator, ChunkTable& table, uint64_t offset, const void* buffer,
                          uint64_t length) {
  if (length == 0) return status::kSuccess;
  // Every chunk is taken before the first byte moves, so a write that fails for want of
  // memory has changed nothing.
  const uint64_t first = offset >> kChunkShift;
  const uint64_t last = (offset + length - 1) >> kChunkShift;
  for (uint64_t index = first; index <= last; ++index) {
    uint8_t* chunk = nullptr;
    const NtStatus result = Take(allocator, table, index, true, &chunk);
    if (chunk == nullptr) return result;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  ForEachPiece(table, offset, length, [in](uint8_t* disk, uint64_t done, uint64_t piece) { memcpy(disk, in + done, piece); });
  return status::kSuccess;
}

bool ChunkWrite(Allocator& allocator, ChunkTable& table, uint64_t offset, const void* buffer, uint64_t length) {
  return ChunkWriteStatus(allocator, table, offset, buffer, length) == status::kSuccess;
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
