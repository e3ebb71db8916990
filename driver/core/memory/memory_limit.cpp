/*
 * Keeps the driver-wide byte count with lock-free compare-and-swap loops, so concurrent takes
 * never push it past the limit and concurrent refusals log at most once per interval. It also
 * turns the registry setting into a byte limit.
 */
#include "memory/memory_limit.h"

namespace mv {

namespace {
constexpr uint32_t kRegDwordType = 4;
constexpr uint64_t kMegabyte = uint64_t{1} << 20;
constexpr int64_t kNeverLogged = INT64_MIN;
}  // namespace

void MemoryLimitInit(MemoryLimit& limit, uint64_t limit_bytes) {
  limit.limit = limit_bytes;
  __atomic_store_n(&limit.held, uint64_t{0}, __ATOMIC_RELAXED);
  __atomic_store_n(&limit.last_refusal_logged, kNeverLogged, __ATOMIC_RELAXED);
}

bool MemoryLimitTake(MemoryLimit* limit, uint64_t bytes) {
  if (limit == nullptr) return true;
  uint64_t held = __atomic_load_n(&limit->held, __ATOMIC_RELAXED);
  for (;;) {
    // held + bytes > limit, without overflow.
    if (bytes > limit->limit || held > limit->limit - bytes) return false;
    // A weak exchange may fail spuriously or because another thread changed held; either way held
    // then holds the current value, and the check runs again against it.
    if (__atomic_compare_exchange_n(&limit->held, &held, held + bytes, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
      return true;
    }
  }
}

void MemoryLimitGive(MemoryLimit* limit, uint64_t bytes) {
  if (limit == nullptr || bytes == 0) return;
  // There is no floor here, so callers must give back exactly what a successful take counted.
  __atomic_fetch_sub(&limit->held, bytes, __ATOMIC_RELAXED);
}

uint64_t MemoryLimitHeld(const MemoryLimit& limit) { return __atomic_load_n(&limit.held, __ATOMIC_RELAXED); }

bool MemoryLimitShouldLog(MemoryLimit& limit, int64_t now) {
  int64_t last = __atomic_load_n(&limit.last_refusal_logged, __ATOMIC_RELAXED);
  for (;;) {
    // A clock set back logs again rather than staying silent for as long.
    if (last != kNeverLogged && now >= last && now - last < kLimitLogInterval) return false;
    // Only the thread whose exchange installs now logs; a losing thread reloads last, sees the
    // fresh time and returns false.
    if (__atomic_compare_exchange_n(&limit.last_refusal_logged, &last, now, false, __ATOMIC_RELAXED,
                                    __ATOMIC_RELAXED)) {
      return true;
    }
  }
}

// Dividing before multiplying avoids overflow; for example, 16 GiB gives 12 GiB, and a size not
// divisible by 4 rounds down.
uint64_t DefaultMemoryLimit(uint64_t physical_bytes) { return physical_bytes / 4 * 3; }

uint64_t MemoryLimitSetting(bool found, uint32_t type, uint32_t data_length, uint32_t megabytes,
                            uint64_t physical_bytes) {
  if (!found || type != kRegDwordType || data_length != 4 || megabytes == 0) return DefaultMemoryLimit(physical_bytes);
  return uint64_t{megabytes} * kMegabyte;
}

}  // namespace mv
