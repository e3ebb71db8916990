/*
 * Keeps one bit per cluster for a volume being built and hands out free clusters from it as run
 * lists. Creation rounds the bitmap up to whole 8-byte units and marks the padding bits, so
 * clusters that do not exist are never handed out. Marking and unmarking clip at the bitmap's end.
 * AllocateClusters searches upward from the MFT zone end, then moves down into the zone by halves,
 * and undoes its own marks on failure.
 */
#include "ntfs/cluster_allocator.h"

#include <string.h>

namespace mv::ntfs {

uint64_t ClusterBitmapSize(uint64_t cluster_count) {
  // E.g. 100 clusters need 13 bytes, which round up to 16.
  uint64_t bytes = (cluster_count + 7) / 8;
  return (bytes + 7) & ~uint64_t{7};
}

bool ClusterBitmapCreate(Allocator& allocator, uint64_t cluster_count, ClusterBitmap& bitmap) {
  bitmap = ClusterBitmap{};
  uint64_t size = ClusterBitmapSize(cluster_count);
  auto* bits = static_cast<uint8_t*>(allocator.Allocate(Pool::kPaged, size));
  if (bits == nullptr) return false;
  memset(bits, 0, size);
  bitmap = ClusterBitmap{bits, size, cluster_count};
  // With 100 clusters, bits 100 to 127 are set here.
  MarkClusters(bitmap, cluster_count, size * 8 - cluster_count);
  return true;
}

void ClusterBitmapFree(Allocator& allocator, ClusterBitmap& bitmap) {
  allocator.Free(bitmap.bits);
  bitmap = ClusterBitmap{};
}

bool IsClusterMarked(const ClusterBitmap& bitmap, uint64_t lcn) {
  // There is no bounds check, so `lcn` must be below size × 8.
  return (bitmap.bits[lcn >> 3] >> (lcn & 7)) & 1;
}

void MarkClusters(ClusterBitmap& bitmap, uint64_t lcn, uint64_t count) {
  // The loop stops at the last bit, so a range running past the bitmap is cut short rather than
  // written beyond it.
  for (uint64_t i = lcn; i < lcn + count && i < bitmap.size * 8; ++i) {
    bitmap.bits[i >> 3] = static_cast<uint8_t>(bitmap.bits[i >> 3] | (1u << (i & 7)));
  }
}

void UnmarkClusters(ClusterBitmap& bitmap, uint64_t lcn, uint64_t count) {
  for (uint64_t i = lcn; i < lcn + count && i < bitmap.size * 8; ++i) {
    bitmap.bits[i >> 3] = static_cast<uint8_t>(bitmap.bits[i >> 3] & ~(1u << (i & 7)));
  }
}

namespace {

void ReleaseRuns(Allocator& allocator, ClusterBitmap& bitmap, RunList& runs) {
  for (uint32_t i = 0; i < runs.count; ++i) {
    UnmarkClusters(bitmap, static_cast<uint64_t>(runs.runs[i].lcn), static_cast<uint64_t>(runs.runs[i].length));
  }
  RunListFree(allocator, runs);
}

}  // namespace

// `*zone_end` is updated in place, so a shrunken zone carries over to later calls that pass the
// same variable.
bool AllocateClusters(Allocator& allocator, ClusterBitmap& bitmap, uint64_t* zone_end, uint64_t count,
                      RunList& runs) {
  runs = RunList{};
  uint64_t begin = *zone_end;
  uint64_t end = bitmap.cluster_count;
  uint64_t taken = 0;
  while (taken < count) {
    uint64_t lcn = begin;
    for (; lcn < end && taken < count; ++lcn) {
      if (IsClusterMarked(bitmap, lcn)) continue;
      // Each free cluster found is appended as its own one-cluster run.
      if (!RunListAppend(allocator, runs, static_cast<int64_t>(lcn), 1)) {
        ReleaseRuns(allocator, bitmap, runs);
        return false;
      }
      MarkClusters(bitmap, lcn, 1);
      ++taken;
    }
    if (taken == count) break;
    uint64_t old_zone_end = *zone_end;
    // E.g. with a zone end of 1000, the search covers [1000, cluster_count), then [500, 1000),
    // then [250, 500), and so on. It fails once half the zone end would drop below 2.
    if (old_zone_end / 2 < 2) {
      ReleaseRuns(allocator, bitmap, runs);
      return false;
    }
    *zone_end = old_zone_end / 2;
    begin = *zone_end;
    end = old_zone_end;
  }
  return true;
}

}  // namespace mv::ntfs
