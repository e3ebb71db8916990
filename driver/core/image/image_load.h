// Reading a disk's image file back into its memory before the disk serves requests.
// The caller opened the file and closes it afterwards.
#pragma once

#include <stdint.h>

#include "memory/chunk_table.h"
#include "port/core_ports.h"
#include "port/image_file.h"

namespace mv {

// `progress` is this disk's progress byte (0..100); it ends at 100 in every case.
//
// The file is read straight into `block`, in pieces of at most 200 MiB; a read refused
// for want of resources is tried again with a quarter of the piece, down to nothing
// (kInsufficientResources). kSuccess only when every byte of the disk came from the file.
// A file shorter than the disk gives kEndOfFile: what was there is loaded and the rest of
// the memory is left as it was. A failed read gives its status; the block then holds what
// was read, and the failed piece's bytes may be partly written.
NtStatus LoadPlainImage(const CorePorts& ports, ImageFile& file, uint32_t device_number, uint8_t* progress,
                        uint8_t* block, uint64_t disk_size, int64_t image_offset);

// The whole slot table is checked before any chunk is taken; a file that does not
// describe `table` gives kDiskCorruptError and leaves the disk as it was. Each stored
// chunk is then read into its chunk, which is taken if absent; a read that comes up short
// or fails zeroes what it left unfilled and ends the load with its status.
NtStatus LoadChunkedImage(const CorePorts& ports, ImageFile& file, uint32_t device_number, uint8_t* progress,
                          ChunkTable& table);

}  // namespace mv
