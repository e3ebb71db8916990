#include "heap_allocator.h"

#include <stdlib.h>

namespace mv {

HeapAllocator::~HeapAllocator() {
  for (auto& [memory, size] : sizes_) free(memory);
}

void* HeapAllocator::Allocate(Pool pool, uint64_t bytes) {
  std::lock_guard<std::mutex> held(mutex_);
  if (bytes >= refuse_at_least_ || grants_left_ == 0) {
    ++refused_;
    return nullptr;
  }
  if (grants_left_ != UINT64_MAX) --grants_left_;
  // Cache-aligned pool hands out 64-byte aligned memory; give every pool that, so the
  // tests see what the kernel gives.
  (void)pool;
  uint64_t rounded = (bytes + 63) & ~uint64_t{63};
  void* memory = aligned_alloc(64, rounded == 0 ? 64 : rounded);
  if (memory == nullptr) {
    ++refused_;
    return nullptr;
  }
  sizes_[memory] = bytes;
  live_bytes_ += bytes;
  if (live_bytes_ > peak_bytes_) peak_bytes_ = live_bytes_;
  return memory;
}

void HeapAllocator::Free(void* memory) {
  if (memory == nullptr) return;
  std::lock_guard<std::mutex> held(mutex_);
  auto it = sizes_.find(memory);
  if (it == sizes_.end()) abort();  // freeing what this allocator never gave is a bug
  live_bytes_ -= it->second;
  sizes_.erase(it);
  free(memory);
}

}  // namespace mv
