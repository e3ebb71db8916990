// Writing a disk into its image file (at shutdown, on demand or periodically) from a
// snapshot that the disk's writer began (image/save_snapshot.h): the disk as it was at one
// instant, while it goes on serving. Every save is crash-safe (image/image_journal.h): an
// interrupted save leaves the image as it was before it or as it is after it. Every write
// is checked; a failed save is logged as failed, never as saved.
#pragma once

#include <stdint.h>

#include "image/save_snapshot.h"
#include "port/core_ports.h"
#include "port/image_file.h"

namespace mv {

// Whether the next save must write the whole disk: the file at `path` is not known to hold
// the disk as it was loaded or last saved (`file_matches_memory`), or it is not there.
bool SaveMustBeWhole(ImageFileSystem& files, const char16_t* path, uint32_t path_chars, bool file_matches_memory);

// A whole snapshot goes to a new file that replaces the image; a snapshot of the dirty
// blocks goes through the journal into the existing image. First a save left unfinished
// by a crash is completed or discarded (RecoverImage). kSuccess only when the snapshot is
// in the image; a snapshot of dirty blocks whose image is gone gives kObjectNameNotFound.
NtStatus SavePlainImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                        SaveSnapshot& snapshot);

// As above. Chunks absent at the instant are not stored. A snapshot of dirty blocks into an
// image whose header or slot table does not describe the disk gives kDiskCorruptError and
// leaves the image alone: the caller saves again with a whole snapshot.
NtStatus SaveChunkedImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                          SaveSnapshot& snapshot);

}  // namespace mv
