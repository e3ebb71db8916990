/*
 * Lays out the areas every new volume has at fixed places. After creating the cluster bitmap, it
 * places in order the MFT bitmap, the MFT, the mirror at the middle of the volume, the $LogFile
 * right after the mirror, and the boot file at cluster 0. Each area is marked in the bitmap and
 * gets its own one-run list. It also sets the MFT zone end, where later cluster allocation starts.
 * It relies on CheckFormatParameters having filled in the sizes.
 */
#include "ntfs/format_steps.h"

#include "ntfs/boot_sector.h"
#include "ntfs/ntfs_constants.h"

namespace mv::ntfs {

namespace {

constexpr uint64_t DivideRoundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit; }

constexpr uint64_t kMinimumLogFileSize = 256 * 1024;

// Fraction of the clusters reserved for the zone: 2 gives a quarter, 3 three eighths, 4 a half,
// and any other value an eighth.
uint64_t MftZoneLength(uint64_t cluster_count, uint32_t multiplier) {
  switch (multiplier) {
    case 2:
      return cluster_count / 4;
    case 3:
      return cluster_count * 3 / 8;
    case 4:
      return cluster_count / 2;
    default:
      return cluster_count / 8;
  }
}

// E.g. a 1 GiB volume with 4096-byte clusters: 1073741824 / 200 = 5368709, cut to 1310 whole
// clusters, gives 5365760 bytes.
uint64_t LogFileSizeFor(uint64_t volume_size, uint32_t cluster_size) {
  if (volume_size < 2 * 1024 * 1024) return 256 * 1024;
  if (volume_size < 4000000) return 512 * 1024;
  if (volume_size <= 200ull * 1024 * 1024) return 2 * 1024 * 1024;
  if (volume_size < 12ull * 1024 * 1024 * 1024) return volume_size / 200 / cluster_size * cluster_size;
  return 64ull * 1024 * 1024;
}

// Marks the clusters and records them as the single run of `runs`.
bool PlaceRun(VolumeState& state, RunList& runs, uint64_t lcn, uint64_t clusters, LogSink& log) {
  if (!RunListAppend(*state.allocator, runs, static_cast<int64_t>(lcn), static_cast<int64_t>(clusters))) {
    log.Print("Failed to malloc %lld bytes", static_cast<long long>(sizeof(Run) * 4));
    return false;
  }
  MarkClusters(state.cluster_bitmap, lcn, clusters);
  return true;
}

}  // namespace

bool PlaceFixedAreas(VolumeState& state, LogSink& log) {
  const uint32_t cluster = state.cluster_size;
  if (!ClusterBitmapCreate(*state.allocator, state.cluster_count, state.cluster_bitmap)) {
    log.Print("Failed to malloc %lld bytes", static_cast<long long>(ClusterBitmapSize(state.cluster_count)));
    return false;
  }

  state.mft_size = uint64_t{kSystemRecordCount} * state.mft_record_size;
  // The MFT takes at least one cluster, so large clusters give more records than there are system
  // records.
  if (state.mft_size < cluster) state.mft_size = cluster;
  state.mft_records = static_cast<uint32_t>(state.mft_size / state.mft_record_size);

  // The MFT bitmap goes right after the 8192-byte boot file: cluster 16 with 512-byte clusters,
  // cluster 2 with 4096-byte clusters.
  state.mft_bitmap_lcn = DivideRoundUp(8192, cluster);
  if (!PlaceRun(state, state.mft_bitmap_runs, state.mft_bitmap_lcn, 1, log)) return false;

  state.mft_lcn = state.mft_bitmap_lcn + 1;
  // The MFT starts at least 16 KiB in. With 512-byte clusters, 17 × 512 = 8704 is too low, so it
  // moves to cluster 32.
  if (state.mft_lcn * cluster < 16384) state.mft_lcn = DivideRoundUp(16384, cluster);
  if (!PlaceRun(state, state.mft_runs, state.mft_lcn, DivideRoundUp(state.mft_size, cluster), log)) return false;

  state.mft_zone_end = state.mft_lcn + MftZoneLength(state.cluster_count, state.mft_zone_multiplier);
  state.initial_mft_zone_end = state.mft_zone_end;

  // Byte middle of the volume. E.g. 131071 sectors of 512 bytes: 33554176 / 512 gives cluster
  // 65535.
  state.mirror_lcn = state.sector_count * state.sector_size / 2 / cluster;
  uint64_t mirror_clusters = DivideRoundUp(uint64_t{kMirrorRecordCount} * state.mft_record_size, cluster);
  if (!PlaceRun(state, state.mirror_runs, state.mirror_lcn, mirror_clusters, log)) return false;

  state.logfile_lcn = state.mirror_lcn + mirror_clusters;
  uint64_t volume_bytes = state.volume_size;  // cluster count x cluster size, exactly
  uint64_t logfile_size = LogFileSizeFor(volume_bytes, cluster);
  while (logfile_size > 0 && state.logfile_lcn * cluster + logfile_size > volume_bytes) logfile_size /= 2;
  logfile_size = DivideRoundUp(logfile_size, cluster) * cluster;
  if (logfile_size < kMinimumLogFileSize) {
    log.Print("$LogFile would be created with invalid size. This is not allowed as it would cause Windows to "
              "blue screen and during boot.");
    return false;
  }
  state.logfile_size = logfile_size;
  if (!PlaceRun(state, state.logfile_runs, state.logfile_lcn, logfile_size / cluster, log)) return false;

  // With 512-byte clusters the boot file takes clusters 0 to 15, just before the MFT bitmap at 16.
  if (!PlaceRun(state, state.boot_runs, 0, DivideRoundUp(kBootFileSize, cluster), log)) return false;

  // One sparse run spans every cluster and marks none in the bitmap.
  if (!RunListAppend(*state.allocator, state.bad_runs, kSparseLcn, static_cast<int64_t>(state.cluster_count))) {
    log.Print("Failed to malloc %lld bytes", static_cast<long long>(sizeof(Run) * 4));
    return false;
  }
  return true;
}

}  // namespace mv::ntfs
