// The volume's upper-case table ($UpCase): 65536 UTF-16 units, 131072 bytes.
#pragma once

#include <stdint.h>

namespace mv::ntfs {

constexpr uint32_t kUpcaseUnits = 65536;
constexpr uint32_t kUpcaseBytes = kUpcaseUnits * 2;

// Fills `table` (kUpcaseUnits entries) in host order; callers store it little-endian.
void BuildUpcaseTable(uint16_t* table);

}  // namespace mv::ntfs
