// Writing a disk into its image file at shutdown: the whole disk into a new file, only
// the blocks written since the disk came up into an existing one. Failures are logged.
#pragma once

#include <stdint.h>

#include "memory/chunk_table.h"
#include "port/core_ports.h"
#include "port/image_file.h"

namespace mv {

// `dirty_map` has one byte per 16 MiB block (full blocks plus one for a partial last
// block), non-zero when the block was written. Without a map (nullptr) every block
// counts as written.
void SavePlainImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                    const uint8_t* block, uint64_t disk_size, const uint8_t* dirty_map);

// An existing file whose header or slot table does not describe this disk is written
// anew, whole, rather than trusted.
void SaveChunkedImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                      ChunkTable& table, const uint8_t* dirty_map);

}  // namespace mv
