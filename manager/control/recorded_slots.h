// Which disk records the driver's Parameters key holds: a slot n (0 to 63) counts when
// all four of its values "Flags<n>", "DriveLetter<n>", "Size<n>" and "FileName<n>" exist,
// as the driver tests them before re-creating the disk. A disk without a drive letter is
// recorded with an empty "DriveLetter<n>", so the recorded letters alone would miss it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace control {

constexpr uint32_t kRecordSlots = 64;

// Value names compare without regard to letter case, as the registry compares them.
uint64_t CompleteSlots(const std::vector<std::wstring>& value_names);
uint32_t CountCompleteSlots(const std::vector<std::wstring>& value_names);

}  // namespace control
