// The cluster bitmap of a volume being built, and the allocation of data clusters from
// the end of the MFT zone upwards.
#pragma once

#include <stdint.h>

#include "ntfs/run_list.h"
#include "port/allocator.h"

namespace mv::ntfs {

struct ClusterBitmap {
  uint8_t* bits;           // `size` bytes; bit n set when cluster n is in use
  uint64_t size;           // ceil(cluster_count / 8) rounded up to a multiple of 8
  uint64_t cluster_count;
};

// Bytes of the bitmap for `cluster_count` clusters.
uint64_t ClusterBitmapSize(uint64_t cluster_count);
// Allocates the bitmap, zeroed, with the bits past the last cluster set (those clusters
// do not exist). False when memory cannot be had.
bool ClusterBitmapCreate(Allocator& allocator, uint64_t cluster_count, ClusterBitmap& bitmap);
void ClusterBitmapFree(Allocator& allocator, ClusterBitmap& bitmap);

bool IsClusterMarked(const ClusterBitmap& bitmap, uint64_t lcn);
void MarkClusters(ClusterBitmap& bitmap, uint64_t lcn, uint64_t count);
void UnmarkClusters(ClusterBitmap& bitmap, uint64_t lcn, uint64_t count);

// Takes `count` clusters one by one, lowest first, from *zone_end up to the last
// cluster, skipping marked ones; when that range is used up, it looks in
// [zone end / 2, old zone end) and halves *zone_end, until the zone end would fall below
// 2. Taken clusters are marked and appended to `runs`. On failure every cluster taken
// for this request is unmarked again and `runs` is left empty.
bool AllocateClusters(Allocator& allocator, ClusterBitmap& bitmap, uint64_t* zone_end, uint64_t count,
                      RunList& runs);

}  // namespace mv::ntfs
