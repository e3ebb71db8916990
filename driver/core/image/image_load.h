// Reading a disk's image file back into its memory before the disk serves requests.
// The caller opened the file and closes it afterwards.
#pragma once

#include <stdint.h>

#include "memory/chunk_table.h"
#include "port/core_ports.h"
#include "port/image_file.h"

namespace mv {

// `progress` is this disk's progress byte (0..100); it ends at 100 in every case.
// A file shorter than the disk loads what is there and succeeds.
NtStatus LoadPlainImage(const CorePorts& ports, ImageFile& file, uint32_t device_number, uint8_t* progress,
                        uint8_t* block, uint64_t disk_size, int64_t image_offset);

NtStatus LoadChunkedImage(const CorePorts& ports, ImageFile& file, uint32_t device_number, uint8_t* progress,
                          ChunkTable& table);

}  // namespace mv
