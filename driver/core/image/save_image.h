// One save of a disk into its image file, from beginning the snapshot to ending it: the
// policy that the shutdown save, the save on request and the periodic save share.
#pragma once

#include <stdint.h>

#include "image/save_snapshot.h"
#include "port/core_ports.h"
#include "port/image_file.h"

namespace mv {

// What a save needs from the disk's writer: a snapshot begun between two of its requests
// (SnapshotBegin in the writer's thread). False when the disk stops serving first.
class SnapshotStarter {
 public:
  virtual bool BeginBetweenRequests(SaveSnapshot& snapshot, bool whole) = 0;

 protected:
  ~SnapshotStarter() = default;
};

// Saves the disk's memory (a chunked image for a chunk table, else a plain one): only the dirty
// blocks when the image holds the rest (`file_matches_memory`), else the whole disk; an
// image found not to describe the disk is written whole at once. kSuccess only when the
// image now holds the disk as it was at the snapshot's instant; after a failure the blocks
// are marked dirty again. kNoMediaInDevice when the disk stopped serving first.
// `snapshot` is the disk's (SnapshotInit), idle between saves; saves of one disk never overlap.
NtStatus SaveImageNow(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                      SaveSnapshot& snapshot, SnapshotStarter& starter, uint8_t* dirty_map, bool file_matches_memory);

}  // namespace mv
