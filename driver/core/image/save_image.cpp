/*
 * Runs one save of a disk: SaveOnce prepares the snapshot, has the writer begin it, picks the
 * chunked or plain format, then ends and releases it. SaveImageNow decides whole or changes-only,
 * and retries once as a whole save when a changes-only save finds the image unusable.
 */
#include "image/save_image.h"

#include "image/image_save.h"

namespace mv {

using namespace status;

namespace {

NtStatus SaveOnce(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                  SaveSnapshot& snapshot, SnapshotStarter& starter, uint8_t* dirty_map, bool whole) {
  NtStatus status = SnapshotPrepare(snapshot);
  if (!Succeeded(status)) return status;
  // Fails when the disk stopped serving before the snapshot could begin.
  if (!starter.BeginBetweenRequests(snapshot, whole)) {
    SnapshotRelease(snapshot);
    return kNoMediaInDevice;
  }
  status = snapshot.memory->chunks != nullptr ? SaveChunkedImage(ports, files, path, path_chars, snapshot)
                                              : SavePlainImage(ports, files, path, path_chars, snapshot);
  // SnapshotEnd needs the block states, so it runs before SnapshotRelease; a failed status
  // re-marks the taken dirty blocks.
  SnapshotEnd(snapshot, dirty_map, Succeeded(status));
  SnapshotRelease(snapshot);
  return status;
}

}  // namespace

NtStatus SaveImageNow(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                      SaveSnapshot& snapshot, SnapshotStarter& starter, uint8_t* dirty_map, bool file_matches_memory) {
  const bool whole = SaveMustBeWhole(files, path, path_chars, file_matches_memory);
  NtStatus status = SaveOnce(ports, files, path, path_chars, snapshot, starter, dirty_map, whole);
  // A whole save is never retried.
  if (!whole && (status == kDiskCorruptError || status == kObjectNameNotFound)) {
    // The image cannot take the changes alone (it does not describe the disk, or it went
    // away): the whole disk it is.
    status = SaveOnce(ports, files, path, path_chars, snapshot, starter, dirty_map, true);
  }
  return status;
}

}  // namespace mv
