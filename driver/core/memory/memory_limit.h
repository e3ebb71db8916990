// The bound on the memory that all disks together may hold: every chunk taken and every
// contiguous block counts against one driver-wide figure. The figure is one atomic counter
// that several workers change at once; a take never lets it pass the limit, even briefly.
#pragma once

#include <stdint.h>

#include "memvault_protocol.h"

namespace mv {

struct MemoryLimit {
  uint64_t limit;  // bytes; UINT64_MAX leaves memory unbounded
  uint64_t held;   // bytes held by all disks (atomic)
  int64_t last_refusal_logged;  // system time of the last logged refusal, INT64_MIN = none (atomic)
};

// Refusals are logged at most this often (100 ns units): a full disk refuses every write.
constexpr int64_t kLimitLogInterval = 60LL * 10000000;

void MemoryLimitInit(MemoryLimit& limit, uint64_t limit_bytes);

// Counts `bytes` as held when that stays within the limit; false (nothing counted) when
// not. A null limit bounds nothing.
bool MemoryLimitTake(MemoryLimit* limit, uint64_t bytes);
// Gives back what a take counted. Accepts a null limit.
void MemoryLimitGive(MemoryLimit* limit, uint64_t bytes);
uint64_t MemoryLimitHeld(const MemoryLimit& limit);

// Whether a refusal at system time `now` is to be logged: the first one, then at most one
// per kLimitLogInterval, whichever thread refuses.
bool MemoryLimitShouldLog(MemoryLimit& limit, int64_t now);

// The limit from the "MaxMemoryMB" setting: a REG_DWORD of megabytes; missing, 0 or
// malformed gives the default, three quarters of physical memory, so that at least a
// quarter stays for the system and its programs however many disks are made.
uint64_t MemoryLimitSetting(bool found, uint32_t type, uint32_t data_length, uint32_t megabytes,
                            uint64_t physical_bytes);
uint64_t DefaultMemoryLimit(uint64_t physical_bytes);

}  // namespace mv
