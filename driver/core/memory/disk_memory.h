// A memory disk's sectors: one contiguous block or a chunk table (exactly one is set).
// The worker, the formatter and the image code all reach a disk's bytes through this.
#pragma once

#include <stdint.h>

#include "memory/chunk_table.h"
#include "memory/memory_limit.h"
#include "memvault_protocol.h"
#include "port/allocator.h"

namespace mv {

struct DiskMemory {
  uint8_t* block;      // contiguous memory of `size` bytes, or nullptr
  ChunkTable* chunks;  // chunk table of `size` bytes, or nullptr
  uint64_t size;
  MemoryLimit* limit;  // what the block counts against (the table keeps its own); may be nullptr
};

// Contiguous block of `size` bytes from non-paged cache-aligned pool, zero-filled.
uint8_t* ContiguousBlockCreate(Allocator& allocator, uint64_t size);

// A contiguous block of `memory.size` bytes counted against `limit`: kQuotaExceeded when
// it does not fit under the limit, kNoMemory when the allocator refuses it.
NtStatus DiskMemoryTakeBlock(Allocator& allocator, MemoryLimit* limit, DiskMemory& memory);

// offset + length must lie within the disk. Reads always succeed (absent chunks read as
// zeros); writes fail only when a chunk cannot be had (kDiskFull past the limit,
// kInsufficientResources when refused), and then change nothing.
bool DiskMemoryRead(Allocator& allocator, DiskMemory& memory, uint64_t offset, void* buffer, uint64_t length);
NtStatus DiskMemoryWrite(Allocator& allocator, DiskMemory& memory, uint64_t offset, const void* buffer,
                         uint64_t length);

// The disk size for a block, the present chunks for a table.
uint64_t DiskMemoryAllocatedSize(const DiskMemory& memory);

// Frees the block or the table, gives their bytes back to the limit and clears the
// fields, so it can run twice.
void DiskMemoryFree(Allocator& allocator, DiskMemory& memory);

}  // namespace mv
