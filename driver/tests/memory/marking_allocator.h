// An allocator for tests that hands out the heap's memory filled with a marker, as pool
// memory comes with whatever it held before, and notes the pool of every request. A test
// that finds the marker where it expects zeros or data has found bytes nobody wrote.
#pragma once

#include <string.h>

#include <vector>

#include "heap_allocator.h"
#include "port/allocator.h"

namespace mv {

class MarkingAllocator final : public Allocator {
 public:
  static constexpr uint8_t kStale = 0xDB;
  struct Request {
    Pool pool;
    uint64_t bytes;
    bool operator==(const Request& other) const { return pool == other.pool && bytes == other.bytes; }
  };

  void* Allocate(Pool pool, uint64_t bytes) override {
    requests.push_back({pool, bytes});
    void* memory = heap.Allocate(pool, bytes);
    if (memory != nullptr) memset(memory, kStale, bytes);
    return memory;
  }
  void Free(void* memory) override { heap.Free(memory); }

  HeapAllocator heap;
  std::vector<Request> requests;
};

}  // namespace mv
