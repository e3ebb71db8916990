// Per-request decisions of the read/write path and the worker that need no kernel.
#pragma once

#include <stdint.h>

#include "memvault_protocol.h"

namespace mv {

enum class ReadWriteDecision : uint8_t {
  kQueue,          // within the disk and not empty: the worker serves it
  kBeyondEnd,      // completes with success and 0 bytes
  kZeroLength,     // completes with success and 0 bytes
};

// offset + length against the disk size, without overflow; a negative offset is beyond.
ReadWriteDecision CheckReadWrite(int64_t offset, uint32_t length, int64_t disk_size);

// One byte per 16 MiB block, plus one for a partial last block.
uint64_t DirtyMapLength(uint64_t disk_size);

// Marks every block that [offset, offset + length - 1] touches. The range lies within the
// disk and length is not 0.
void MarkDirtyBlocks(uint8_t* dirty_map, uint64_t map_length, uint64_t offset, uint64_t length);

// What the shutdown request does with one device.
enum class ShutdownSave : uint8_t { kSkip, kPlainImage, kChunkedImage };
ShutdownSave ChooseShutdownSave(bool is_disk, bool removing, bool has_block, bool has_chunk_table);

}  // namespace mv
