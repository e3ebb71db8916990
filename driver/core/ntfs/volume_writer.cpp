/*
 * Sends bytes to the disk's chunk table or contiguous block after a bounds check, and lays values
 * or fill bytes over run lists cluster by cluster. A record is protected only for its write and
 * restored after it, so the caller's copy stays in its unprotected form.
 */
#include "ntfs/volume_writer.h"

#include <string.h>

#include "ntfs/multi_sector.h"

namespace mv::ntfs {

bool WriteVolumeBytes(const VolumeWriter& writer, uint64_t position, const void* data, uint64_t length) {
  if (writer.no_action) return true;
  // Comparing position first keeps disk_size - position from wrapping; on a 1 MiB disk, 1024 bytes
  // at 1 MiB - 512 are refused because only 512 remain.
  if (position > writer.disk_size || length > writer.disk_size - position) return false;
  if (length == 0) return true;
  if (writer.chunks != nullptr) return ChunkWrite(*writer.allocator, *writer.chunks, position, data, length);
  if (writer.block == nullptr) return false;
  memcpy(writer.block + position, data, length);
  return true;
}

namespace {

// Calls `write(position, value_offset, bytes)` for every piece of a value laid over runs.
template <typename Write>
bool ForEachRunPiece(const RunList& runs, uint32_t cluster_size, uint64_t length, Write write) {
  uint64_t done = 0;
  for (uint32_t i = 0; i < runs.count && done < length; ++i) {
    const Run& run = runs.runs[i];
    uint64_t bytes = static_cast<uint64_t>(run.length) * cluster_size;
    if (bytes > length - done) bytes = length - done;
    // A sparse run uses up its share of the value without a write. With 4096-byte clusters, runs
    // of 2 and 3 clusters and length 12000 give pieces of 8192 and then 3808 bytes.
    if (run.lcn != kSparseLcn && !write(static_cast<uint64_t>(run.lcn) * cluster_size, done, bytes)) return false;
    done += bytes;
  }
  // False when the runs end before length bytes were placed.
  return done == length;
}

}  // namespace

bool WriteThroughRuns(const VolumeWriter& writer, const RunList& runs, uint32_t cluster_size, const uint8_t* value,
                      uint64_t length) {
  return ForEachRunPiece(runs, cluster_size, length, [&](uint64_t position, uint64_t offset, uint64_t bytes) {
    return WriteVolumeBytes(writer, position, value + offset, bytes);
  });
}

bool FillThroughRuns(const VolumeWriter& writer, const RunList& runs, uint32_t cluster_size, uint8_t fill,
                     uint64_t length) {
  // Returns before allocating, so a no-action format needs no buffer.
  if (writer.no_action) return true;
  constexpr uint64_t kPieceSize = 64 * 1024;
  auto* piece = static_cast<uint8_t*>(writer.allocator->Allocate(Pool::kPaged, kPieceSize));
  if (piece == nullptr) return false;
  memset(piece, fill, kPieceSize);
  bool written = ForEachRunPiece(runs, cluster_size, length, [&](uint64_t position, uint64_t, uint64_t bytes) {
    for (uint64_t at = 0; at < bytes; at += kPieceSize) {
      // The one 64 KiB buffer is reused for every piece: a 150000-byte run piece goes out as
      // 65536, 65536 and 18928 bytes.
      uint64_t now = bytes - at < kPieceSize ? bytes - at : kPieceSize;
      if (!WriteVolumeBytes(writer, position + at, piece, now)) return false;
    }
    return true;
  });
  // Freed on both paths, after the walk ends.
  writer.allocator->Free(piece);
  return written;
}

bool WriteProtectedRecord(const VolumeWriter& writer, uint64_t position, uint8_t* record, uint32_t size) {
  if (!ProtectRecord(record, size)) return false;
  bool written = WriteVolumeBytes(writer, position, record, size);
  // Restored whether or not the write succeeded, so the in-memory record stays unprotected.
  UnprotectRecord(record, size);
  return written;
}

}  // namespace mv::ntfs
