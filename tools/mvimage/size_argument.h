// Disk sizes on the command line: plain bytes or a whole number with KiB, MiB, GiB or TiB.
#pragma once

#include <stdint.h>

#include <optional>
#include <string_view>

namespace mvimage {

// nullopt for anything else, for 0 and for sizes that overflow 64 bits.
std::optional<uint64_t> ParseSize(std::string_view text);

}  // namespace mvimage
