// Writes of any length through a file interface that takes at most 0xFFFFFFFF bytes a call.
#pragma once

#include <stdint.h>

#include "port/core_ports.h"
#include "port/image_file.h"

namespace mv {

// A failing piece is logged and the next one is written all the same, so one bad range
// costs no more than itself. Returns the first failure, or success.
NtStatus WriteInPieces(const CorePorts& ports, ImageFile& file, uint64_t offset, const uint8_t* data, uint64_t length);

}  // namespace mv
