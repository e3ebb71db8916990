/*
 * Frees a live table's present chunks in a range, recording each in the dirty map and the save
 * snapshot before releasing it, and sums the bytes given back.
 */
#include "memory/chunk_trim.h"

#include "control/request_checks.h"

namespace mv {

uint64_t ChunkTrim(Allocator& allocator, ChunkTable& table, SaveSnapshot& snapshot, uint8_t* dirty_map,
                   uint64_t map_length, uint64_t first, uint64_t end) {
  uint64_t freed = 0;
  // An end past the table is clamped, and a first at or past chunk_count then frees nothing.
  if (end > table.chunk_count) end = table.chunk_count;
  for (uint64_t index = first; index < end; ++index) {
    if (table.chunks[index] == nullptr) continue;
    const uint64_t offset = index << kChunkShift;
    const uint64_t length = ChunkLength(table, index);
    if (dirty_map != nullptr) MarkDirtyBlocks(dirty_map, map_length, offset, length);
    SnapshotBeforeWrite(snapshot, offset, length);
    ChunkRelease(allocator, table, index);
    freed += length;
  }
  return freed;
}

}  // namespace mv
