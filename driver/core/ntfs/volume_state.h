// Everything one format knows about the volume it builds. Allocated per format from the
// caller's allocator and released whole at its end, so formats share nothing.
#pragma once

#include <stdint.h>

#include "ntfs/cluster_allocator.h"
#include "ntfs/run_list.h"
#include "port/allocator.h"
#include "port/log_sink.h"

namespace mv::ntfs {

constexpr uint32_t kMaxNameLength = 255;

struct VolumeState {
  Allocator* allocator;

  // What the parameters asked for, after the checks.
  uint64_t disk_size;
  uint64_t sector_count;  // after the backup boot sector reservation
  uint32_t sector_size;
  uint64_t partition_start_sector;
  uint32_t sectors_per_track;
  uint32_t heads;
  bool enable_compression;
  bool disable_content_indexing;
  uint32_t mft_zone_multiplier;

  // Derived sizes.
  uint64_t volume_size;
  uint32_t cluster_size;
  uint32_t mft_record_size;
  uint32_t mft_record_size_bits;
  uint32_t index_block_size;
  uint32_t index_block_size_bits;
  uint64_t cluster_count;
  uint8_t major_version;
  uint8_t minor_version;
  char16_t label[kMaxNameLength];
  uint32_t label_length;

  // Tables.
  uint16_t* upcase;  // kUpcaseUnits entries, host order
  uint8_t* attrdef;  // kAttrDefSize bytes

  // Placement.
  ClusterBitmap cluster_bitmap;
  uint8_t mft_bitmap[8];
  uint64_t mft_size;
  uint64_t mft_bitmap_lcn;
  uint64_t mft_lcn;
  uint64_t mirror_lcn;
  uint64_t logfile_lcn;
  uint64_t logfile_size;
  uint64_t mft_zone_end;         // moves down when the allocator runs out above it
  uint64_t initial_mft_zone_end;
  RunList mft_runs;
  RunList mft_bitmap_runs;
  RunList mirror_runs;
  RunList logfile_runs;
  RunList boot_runs;
  RunList bad_runs;

  // Built content.
  uint8_t* mft;          // mft_size bytes: the records, unprotected
  uint32_t mft_records;  // mft_size / record size: 27, more when a cluster is larger
  uint8_t* index_block;  // the root directory's index block
  RunList index_block_runs;
  RunList cluster_bitmap_runs;  // where $Bitmap's value lives when it is non-resident
  uint64_t serial_number;
};

// A zeroed state from paged pool, or nullptr.
VolumeState* VolumeStateCreate(Allocator& allocator);
// Releases the state and everything it holds. Accepts nullptr.
void VolumeStateFree(VolumeState* state);

// Allocates `bytes` from paged pool; logs "Failed to malloc %lld bytes" when refused.
void* AllocateOrLog(Allocator& allocator, LogSink& log, uint64_t bytes);

// Converts a narrow name (7-bit characters) to UTF-16. False, with "Couldn't convert
// '%s' to Unicode" logged, for other characters or a name of 256 characters or more.
bool ConvertName(const char* narrow, char16_t* out, uint32_t* length, LogSink& log);

uint8_t* MftRecord(VolumeState& state, uint32_t number);

}  // namespace mv::ntfs
