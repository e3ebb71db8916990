/*
 * Makes the read/write, dirty-map and shutdown decisions as plain arithmetic on the values it is
 * passed.
 */
#include "control/request_checks.h"

#include "memory/chunk_table.h"

namespace mv {

ReadWriteDecision CheckReadWrite(int64_t offset, uint32_t length, int64_t disk_size) {
  // Length is compared with `disk_size - offset` only once the offset lies in [0, disk_size], so
  // no sum can overflow. For example, with a size of 1000 and an offset of 1000, a length of 0
  // passes this check and is reported as zero-length.
  if (offset < 0 || offset > disk_size || static_cast<int64_t>(length) > disk_size - offset) {
    return ReadWriteDecision::kBeyondEnd;
  }
  if (length == 0) return ReadWriteDecision::kZeroLength;
  return ReadWriteDecision::kQueue;
}

uint64_t DirtyMapLength(uint64_t disk_size) {
  // The count rounds up, so a partial last block gets a byte of its own.
  return (disk_size >> kChunkShift) + ((disk_size & kChunkOffsetMask) != 0 ? 1 : 0);
}

void MarkDirtyBlocks(uint8_t* dirty_map, uint64_t map_length, uint64_t offset, uint64_t length) {
  const uint64_t first = offset >> kChunkShift;
  // This relies on length not being 0; otherwise `offset - 1` would be taken.
  const uint64_t last = (offset + length - 1) >> kChunkShift;
  // Atomic: a save clears and restores marks from its own thread (image/save_snapshot).
  for (uint64_t block = first; block <= last && block < map_length; ++block) {
    __atomic_store_n(&dirty_map[block], uint8_t{1}, __ATOMIC_RELAXED);
  }
}

ShutdownSave ChooseShutdownSave(bool is_disk, bool removing, bool has_block, bool has_chunk_table) {
  // Removal is tested first. A chunk table takes precedence over a plain block.
  if (!is_disk || removing) return ShutdownSave::kSkip;
  if (has_chunk_table) return ShutdownSave::kChunkedImage;
  if (has_block) return ShutdownSave::kPlainImage;
  return ShutdownSave::kSkip;
}

}  // namespace mv
