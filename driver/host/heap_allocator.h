// The core's allocator on an ordinary heap, for tools and tests. It counts what is live
// and can be told to refuse, so tests reach the failure paths the kernel would.
#pragma once

#include <stdint.h>

#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "port/allocator.h"

namespace mv {

class HeapAllocator final : public Allocator {
 public:
  ~HeapAllocator();
  void* Allocate(Pool pool, uint64_t bytes) override;
  void Free(void* memory) override;

  // Refuse every request of at least `bytes` bytes (UINT64_MAX: none).
  void RefuseAtLeast(uint64_t bytes) { refuse_at_least_ = bytes; }
  // Grant `count` more requests, then refuse all (UINT64_MAX: unlimited).
  void GrantOnly(uint64_t count) { grants_left_ = count; }

  uint64_t live_bytes() const { return live_bytes_; }
  uint64_t live_blocks() const { return sizes_.size(); }
  uint64_t peak_bytes() const { return peak_bytes_; }
  uint64_t refused() const { return refused_; }

 private:
  // A save and the disk's writer allocate from two threads.
  std::mutex mutex_;
  std::unordered_map<void*, uint64_t> sizes_;
  uint64_t live_bytes_ = 0;
  uint64_t peak_bytes_ = 0;
  uint64_t refused_ = 0;
  uint64_t refuse_at_least_ = UINT64_MAX;
  uint64_t grants_left_ = UINT64_MAX;
};

}  // namespace mv
