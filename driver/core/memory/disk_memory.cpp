/*
 * Backs a disk with either a zeroed contiguous block or a chunk table, and sends reads, writes,
 * size queries and freeing to whichever is set, checking the table first. A block is counted
 * against the limit before it is allocated and uncounted when allocation fails. DiskMemoryFree
 * undoes both and leaves the fields cleared.
 */
#include "memory/disk_memory.h"

#include <string.h>

#include "memory/fast_copy.h"

namespace mv {

uint8_t* ContiguousBlockCreate(Allocator& allocator, uint64_t size) {
  auto* block = static_cast<uint8_t*>(allocator.Allocate(Pool::kNonPagedCacheAligned, size));
  if (block != nullptr) memset(block, 0, size);
  return block;
}

NtStatus DiskMemoryTakeBlock(Allocator& allocator, MemoryLimit* limit, DiskMemory& memory) {
  // Reserving before allocating keeps the held figure within the limit, and the reservation is
  // given back below when the allocator refuses.
  if (!MemoryLimitTake(limit, memory.size)) return status::kQuotaExceeded;
  memory.block = ContiguousBlockCreate(allocator, memory.size);
  if (memory.block == nullptr) {
    MemoryLimitGive(limit, memory.size);
    return status::kNoMemory;
  }
  memory.limit = limit;
  return status::kSuccess;
}

bool DiskMemoryRead(Allocator& allocator, DiskMemory& memory, uint64_t offset, void* buffer, uint64_t length) {
  if (memory.chunks != nullptr) return ChunkRead(allocator, *memory.chunks, offset, buffer, length);
  // CopyForRead takes the vector path for large multiple-of-128 lengths, such as a 64 KiB read.
  CopyForRead(buffer, memory.block + offset, length);
  return true;
}

NtStatus DiskMemoryWrite(Allocator& allocator, DiskMemory& memory, uint64_t offset, const void* buffer,
                         uint64_t length) {
  if (memory.chunks != nullptr) return ChunkWriteStatus(allocator, *memory.chunks, offset, buffer, length);
  memcpy(memory.block + offset, buffer, length);
  return status::kSuccess;
}

uint64_t DiskMemoryAllocatedSize(const DiskMemory& memory) {
  if (memory.chunks != nullptr) return ChunkTableAllocatedSize(*memory.chunks);
  return memory.block != nullptr ? memory.size : 0;
}

void DiskMemoryFree(Allocator& allocator, DiskMemory& memory) {
  if (memory.block != nullptr) {
    allocator.Free(memory.block);
    MemoryLimitGive(memory.limit, memory.size);
  }
  memory.block = nullptr;
  memory.limit = nullptr;
  ChunkTableFree(allocator, memory.chunks);
  memory.chunks = nullptr;
}

}  // namespace mv
