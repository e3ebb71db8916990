// Builds an empty NTFS 3.1 volume straight into a disk's memory.
#pragma once

#include <stdint.h>

#include "memory/chunk_table.h"
#include "port/core_ports.h"

namespace mv {

// The formatter's parameter block, zero-filled and then filled by the caller before
// every format.
struct FormatParameters {
  uint8_t* target_block;        // the disk's contiguous block, or nullptr
  int64_t disk_size;            // bytes
  bool enable_compression;
  bool force;
  int32_t heads;
  bool disable_content_indexing;
  bool no_action;               // when set, nothing is written
  int64_t partition_start_sector;
  int32_t sector_size;
  int32_t sectors_per_track;
  int32_t mft_zone_multiplier;
  int64_t sector_count;
  int32_t cluster_size;
  const char* volume_label;
  ChunkTable* chunk_table;      // the disk's chunk table, or nullptr
};

// The values the driver formats every disk with.
FormatParameters DriverFormatParameters(uint8_t* block, ChunkTable* chunks, int64_t disk_size);

// Where the format put things, for tools and tests.
struct FormatLayout {
  uint64_t sector_count;        // after the backup boot sector reservation
  uint32_t cluster_size;
  uint64_t cluster_count;
  uint64_t mft_lcn;
  uint64_t mft_bitmap_lcn;
  uint64_t mirror_lcn;
  uint64_t logfile_lcn;
  uint64_t logfile_size;
  uint64_t mft_zone_end;
  uint64_t serial_number;
};

// True when the volume was built; on failure the reason is in the log and whatever was
// written stays. `layout` may be nullptr.
bool FormatVolume(const FormatParameters& parameters, const CorePorts& ports, FormatLayout* layout);

// True when a volume of these parameters passes the checks FormatVolume makes before it
// writes anything (sector, cluster and volume sizes); a refusal's reason goes to the log.
// Nothing is written. True also when the check itself cannot be made (no memory): the
// format then says what it can.
bool VolumeSizeFormattable(const FormatParameters& parameters, const CorePorts& ports);

}  // namespace mv
