/*
 * Checks the format parameters and derives the volume geometry. A negative input selects a
 * default. Sector size, sector count, volume size, cluster size and cluster count are tested in
 * turn, and the reason for any refusal is logged. The state is written only after every test
 * passes, so a refused call leaves it unchanged. Format calls this before placing anything;
 * VolumeSizeFormattable calls it alone.
 */
#include "ntfs/format_steps.h"

namespace mv::ntfs {

namespace {

constexpr int64_t kMinimumVolumeSize = 1048576;
constexpr uint64_t kMaxClusters = uint64_t{1} << 32;

// Zero and negatives are not powers of two.
bool IsPowerOfTwo(int64_t value) { return value > 0 && (value & (value - 1)) == 0; }

// Floor of log2: 1024 gives 10 and 4096 gives 12; 0 and 1 both give 0.
uint32_t Log2(uint64_t value) {
  uint32_t bits = 0;
  while (value > 1) {
    value >>= 1;
    ++bits;
  }
  return bits;
}

constexpr const char* kTooLarge = "Device is too large to hold an NTFS volume (maximum size is 256TiB).";

}  // namespace

bool CheckFormatParameters(const FormatParameters& parameters, VolumeState& state, LogSink& log) {
  // A negative size means 512. Zero falls through and fails the power-of-two test.
  int64_t sector_size = parameters.sector_size < 0 ? 512 : parameters.sector_size;
  if (!IsPowerOfTwo(sector_size)) {
    log.Print("The sector size is invalid.  It must be a power of two, e.g. 512, 1024.");
    return false;
  }
  if (sector_size < 256 || sector_size > 4096) {
    log.Print("The sector size is invalid.  The minimum size is 256 bytes and the maximum is 4096 bytes.");
    return false;
  }
  // The reservation below is 512 bytes: two 256-byte sectors, or one larger sector. E.g. 131072
  // sectors of 512 bytes leave 131071.
  int64_t sector_count = parameters.sector_count;
  if (sector_count < 1) {
    log.Print("Couldn't determine the size.  Please specify the number of sectors manually.");
    return false;
  }
  // Room for the backup boot sector behind the volume.
  sector_count -= sector_size < 512 ? 512 / sector_size : 1;

  // Defaulted boot geometry only causes the warning further down; the format goes on.
  bool defaulted_boot_geometry = false;
  int64_t partition_start = parameters.partition_start_sector;
  if (partition_start < 0) {
    partition_start = 1;
    defaulted_boot_geometry = true;
  }
  int32_t sectors_per_track = parameters.sectors_per_track;
  if (sectors_per_track < 0) {
    sectors_per_track = 0;
    defaulted_boot_geometry = true;
  }
  int32_t heads = parameters.heads;
  if (heads < 0) {
    heads = 0;
    defaulted_boot_geometry = true;
  }

  // Keeps the multiplication below from overflowing int64_t.
  if (sector_count > INT64_MAX / sector_size) {
    log.Print("%s", kTooLarge);
    return false;
  }
  int64_t volume_size = sector_size * sector_count;
  // E.g. an exact 1 MiB disk of 512-byte sectors keeps 2047 sectors (1048064 bytes) after the
  // reservation and is refused.
  if (volume_size < kMinimumVolumeSize) {
    log.Print("Device is too small (%llikiB).  Minimum NTFS volume size is 1MiB.",
              static_cast<long long>(volume_size / 1024));
    return false;
  }

  int64_t cluster_size = parameters.cluster_size < 0 ? 0 : parameters.cluster_size;
  // An automatic cluster size starts at max(sector, 512) and doubles until there are fewer than
  // 2^32 clusters. E.g. 4 TiB with 512-byte sectors stops at 2048 (2^31 clusters).
  if (cluster_size == 0) {
    cluster_size = sector_size > 512 ? sector_size : 512;
    while (static_cast<uint64_t>(volume_size) >= static_cast<uint64_t>(cluster_size) * kMaxClusters) {
      cluster_size *= 2;
    }
    if (cluster_size >= 65536) {
      log.Print("%s", kTooLarge);
      return false;
    }
  }
  if (!IsPowerOfTwo(cluster_size)) {
    log.Print("The cluster size is invalid.  It must be a power of two, e.g. 1024, 4096.");
    return false;
  }
  if (cluster_size < sector_size) {
    log.Print("The cluster size is invalid.  It must be equal to, or larger than, the sector size.");
    return false;
  }
  // E.g. 512-byte sectors allow clusters of at most 65536 bytes.
  if (cluster_size > 128 * sector_size) {
    log.Print("The cluster size is invalid.  It cannot be more that 128 times the size of the sector size.");
    return false;
  }
  if (cluster_size > 65536) {
    log.Print("The cluster size is invalid.  The maximum cluster size is 65536 bytes (64kiB).");
    return false;
  }
  // Compression with clusters over 4096 bytes is refused unless `force` is set, which turns
  // compression off for this volume instead.
  bool enable_compression = parameters.enable_compression;
  if (cluster_size > 4096 && enable_compression) {
    if (!parameters.force) {
      log.Print("Windows cannot use compression when the cluster size is larger than 4096 bytes.");
      return false;
    }
    enable_compression = false;
    log.Print(
        "Windows cannot use compression when the cluster size is larger than 4096 bytes.  "
        "Compression has been disabled for this volume.");
  }

  uint64_t cluster_count = static_cast<uint64_t>(volume_size / cluster_size);
  // Fails when the volume is not a whole number of clusters, e.g. 2047 sectors of 512 bytes with
  // 4096-byte clusters.
  if (cluster_count * static_cast<uint64_t>(cluster_size) != static_cast<uint64_t>(volume_size)) {
    log.Print("Illegal combination of volume/cluster/sector size and/or cluster/sector number.");
    return false;
  }
  // An explicit cluster size can still yield 2^32 or more clusters.
  if (cluster_count >= kMaxClusters) {
    if (cluster_size < 65536) {
      log.Print(
          "Number of clusters exceeds 32 bits.  Please try again with a larger\n"
          "cluster size or leave the cluster size unspecified and the smallest possible cluster size for "
          "the size of the device will be used.");
    } else {
      log.Print("%s", kTooLarge);
    }
    return false;
  }

  // Sector sizes stop at 4096, so neither size can exceed the system page size.
  uint32_t mft_record_size = sector_size > 1024 ? static_cast<uint32_t>(sector_size) : 1024;
  // Index blocks are always 4096 bytes. MFT records are 1024 bytes, or the sector size when that
  // is larger (2048 → 2048).
  uint32_t index_block_size = 4096;
  if (defaulted_boot_geometry) {
    log.Print(
        "To boot from a device, Windows needs the 'partition start sector', the 'sectors per track' and "
        "the 'number of heads' to be set.");
    log.Print("Windows will not be able to boot from this device.");
  }

  // The state is written only here, after every test has passed.
  state.sector_size = static_cast<uint32_t>(sector_size);
  state.sector_count = static_cast<uint64_t>(sector_count);
  state.partition_start_sector = static_cast<uint64_t>(partition_start);
  state.sectors_per_track = static_cast<uint32_t>(sectors_per_track);
  state.heads = static_cast<uint32_t>(heads);
  state.enable_compression = enable_compression;
  state.disable_content_indexing = parameters.disable_content_indexing;
  // A negative multiplier becomes 0, which MftZoneLength treats like 1 (an eighth of the volume).
  state.mft_zone_multiplier =
      parameters.mft_zone_multiplier < 0 ? 0 : static_cast<uint32_t>(parameters.mft_zone_multiplier);
  state.volume_size = static_cast<uint64_t>(volume_size);
  state.cluster_size = static_cast<uint32_t>(cluster_size);
  state.cluster_count = cluster_count;
  state.mft_record_size = mft_record_size;
  state.mft_record_size_bits = Log2(mft_record_size);
  state.index_block_size = index_block_size;
  state.index_block_size_bits = Log2(index_block_size);
  return true;
}

}  // namespace mv::ntfs
