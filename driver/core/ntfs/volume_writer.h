// The only way the formatter's bytes reach a disk: a plain copy into the contiguous
// block, or the chunk write into a chunk table. Every write is checked against the disk
// size; with `no_action` nothing is written.
#pragma once

#include <stdint.h>

#include "memory/chunk_table.h"
#include "ntfs/run_list.h"
#include "port/allocator.h"

namespace mv::ntfs {

struct VolumeWriter {
  Allocator* allocator;
  uint8_t* block;      // the disk's contiguous block, or nullptr
  ChunkTable* chunks;  // the disk's chunk table, or nullptr
  uint64_t disk_size;
  bool no_action;
};

// False when the range leaves the disk, no target is set, or a chunk cannot be had.
bool WriteVolumeBytes(const VolumeWriter& writer, uint64_t position, const void* data, uint64_t length);

// Writes `length` bytes of `value` through the runs: each run takes the next
// run length x cluster size bytes at LCN x cluster size; sparse runs are skipped.
bool WriteThroughRuns(const VolumeWriter& writer, const RunList& runs, uint32_t cluster_size, const uint8_t* value,
                      uint64_t length);
// The same with every byte of the value equal to `fill`, without a buffer of its size.
bool FillThroughRuns(const VolumeWriter& writer, const RunList& runs, uint32_t cluster_size, uint8_t fill,
                     uint64_t length);

// Multi-sector protects `record`, writes it and puts the saved sector ends back. False
// when the record is refused by the protection or the write fails.
bool WriteProtectedRecord(const VolumeWriter& writer, uint64_t position, uint8_t* record, uint32_t size);

}  // namespace mv::ntfs
