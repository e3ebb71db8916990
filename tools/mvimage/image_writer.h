// Writes a formatted disk's memory to a file sparsely: absent chunks and all-zero blocks
// become holes, so a large, mostly empty image costs little disk and time.
#pragma once

#include <stdint.h>

#include <string>

#include "memory/disk_memory.h"

namespace mvimage {

// The file is created or truncated and ends up exactly memory.size bytes long. On
// failure `error` says what went wrong.
bool WriteSparseImage(const std::string& path, const mv::DiskMemory& memory, std::string* error);

}  // namespace mvimage
