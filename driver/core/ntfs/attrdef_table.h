// The attribute definition table ($AttrDef): 16 entries of 160 bytes, the last all zero.
#pragma once

#include <stdint.h>

namespace mv::ntfs {

constexpr uint32_t kAttrDefEntrySize = 160;
constexpr uint32_t kAttrDefSize = 2560;

// Writes the kAttrDefSize little-endian bytes of the table into `out`.
void BuildAttrDefTable(uint8_t* out);

}  // namespace mv::ntfs
