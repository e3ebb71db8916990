// A memory disk's sectors: one contiguous block or a chunk table (exactly one is set).
// The worker, the formatter and the image code all reach a disk's bytes through this.
#pragma once

#include <stdint.h>

#include "memory/chunk_table.h"
#include "port/allocator.h"

namespace mv {

struct DiskMemory {
  uint8_t* block;      // contiguous memory of `size` bytes, or nullptr
  ChunkTable* chunks;  // chunk table of `size` bytes, or nullptr
  uint64_t size;
};

// Contiguous block of `size` bytes from non-paged cache-aligned pool, zero-filled.
uint8_t* ContiguousBlockCreate(Allocator& allocator, uint64_t size);

// offset + length must lie within the disk. False only when a chunk cannot be had.
bool DiskMemoryRead(Allocator& allocator, DiskMemory& memory, uint64_t offset, void* buffer, uint64_t length);
bool DiskMemoryWrite(Allocator& allocator, DiskMemory& memory, uint64_t offset, const void* buffer,
                     uint64_t length);

// The disk size for a block, the present chunks for a table.
uint64_t DiskMemoryAllocatedSize(const DiskMemory& memory);

// Frees the block or the table and clears the fields, so it can run twice.
void DiskMemoryFree(Allocator& allocator, DiskMemory& memory);

}  // namespace mv
