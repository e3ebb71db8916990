// Writing a disk into its image file (at shutdown or on demand): the whole disk into a
// new file, or only the blocks written since the disk came up into a file known to hold
// the rest. Every write is checked; a failed save is logged as failed, never as saved.
#pragma once

#include <stdint.h>

#include "memory/chunk_table.h"
#include "port/core_ports.h"
#include "port/image_file.h"

namespace mv {

// `dirty_map` has one byte per 16 MiB block (full blocks plus one for a partial last
// block), non-zero when the block was written. Without a map (nullptr) every block
// counts as written.
//
// `file_matches_memory`: the file at `path` holds this disk as it was when it was loaded
// from there or last saved there whole (by a save that returned kSuccess). Only then are
// just the dirty blocks written into it, if it exists. Otherwise (a fresh format, a
// reformat, a file left at the path by a failed load or delete) the file is created or
// overwritten and the whole disk written, so no stale block can mix with the disk's own.
//
// kSuccess only when every write of the save succeeded; otherwise the first failure (an
// open, a header, slot-table, block or chunk write). The file is then no longer known to
// match the memory.
NtStatus SavePlainImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                        const uint8_t* block, uint64_t disk_size, const uint8_t* dirty_map, bool file_matches_memory);

// With `file_matches_memory`, an existing file whose header or slot table does not
// describe this disk is written anew, whole, rather than trusted; one whose slot table
// cannot be read is left as it was (it may hold chunks that this run never loaded) and
// the save fails with the read's status.
NtStatus SaveChunkedImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                          ChunkTable& table, const uint8_t* dirty_map, bool file_matches_memory);

}  // namespace mv
