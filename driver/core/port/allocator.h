// Memory for the core. The kernel layer serves it from pool; native tests from the heap
// (and can refuse on purpose to exercise the failure paths).
#pragma once

#include <stdint.h>

namespace mv {

enum class Pool : uint8_t {
  kPaged,
  kNonPaged,
  kNonPagedCacheAligned,
};

class Allocator {
 public:
  // Returns uninitialised memory of `bytes` bytes, or nullptr when none can be had.
  virtual void* Allocate(Pool pool, uint64_t bytes) = 0;
  // Accepts nullptr.
  virtual void Free(void* memory) = 0;

 protected:
  ~Allocator() = default;
};

}  // namespace mv
