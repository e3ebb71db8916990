// Run under ThreadSanitizer: one thread takes a chunk while another reads the table the way
// a save does (its snapshot's view of the live chunk, then every byte of it). A chunk that
// became visible before its bytes were zeroed would be a data race between the zeroing and
// the save's read, and the save could copy stale pool into an image; ThreadSanitizer
// reports it and the program fails. It also fails when the save ever reads a byte that is
// not zero.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <thread>

#include "host_snapshot_sync.h"
#include "image/save_snapshot.h"
#include "memory/chunk_table.h"

namespace {

class MallocAllocator final : public mv::Allocator {
 public:
  void* Allocate(mv::Pool, uint64_t bytes) override {
    // Stale bytes, as pool memory comes.
    auto* memory = static_cast<uint8_t*>(malloc(bytes));
    if (memory != nullptr) memset(memory, 0xDB, bytes);
    return memory;
  }
  void Free(void* memory) override { free(memory); }
};

constexpr int kRounds = 200;
constexpr uint64_t kDiskSize = 64 * 1024;  // one partial chunk of 64 KiB

}  // namespace

int main() {
  MallocAllocator allocator;
  int stale_reads = 0;
  for (int round = 0; round < kRounds; ++round) {
    mv::DiskMemory memory{nullptr, mv::ChunkTableCreate(allocator, kDiskSize), kDiskSize, nullptr};
    if (memory.chunks == nullptr) return 2;
    mv::HostSnapshotSync sync;
    mv::SaveSnapshot snapshot;
    mv::SnapshotInit(&snapshot, allocator, sync, memory);
    if (mv::SnapshotPrepare(snapshot) != mv::status::kSuccess) return 2;
    mv::SnapshotBegin(snapshot, nullptr, true);

    std::atomic<bool> go{false};
    std::thread writer([&] {
      while (!go.load(std::memory_order_relaxed)) {
      }
      if (mv::ChunkTake(allocator, *memory.chunks, 0) == nullptr) abort();
    });
    std::thread save([&] {
      go.store(true, std::memory_order_relaxed);
      for (;;) {
        const uint8_t* bytes = mv::SnapshotBeginBlock(snapshot, 0);
        if (bytes != nullptr) {
          for (uint64_t i = 0; i < kDiskSize; ++i) {
            if (bytes[i] != 0) {
              ++stale_reads;
              break;
            }
          }
          mv::SnapshotEndBlock(snapshot, 0);
          return;
        }
        mv::SnapshotEndBlock(snapshot, 0);
      }
    });
    writer.join();
    save.join();
    mv::SnapshotEnd(snapshot, nullptr, true);
    mv::SnapshotRelease(snapshot);
    mv::DiskMemoryFree(allocator, memory);
  }
  if (stale_reads != 0) {
    fprintf(stderr, "the save read stale bytes of a new chunk in %d of %d rounds\n", stale_reads, kRounds);
    return 1;
  }
  printf("%d rounds: every chunk the save saw was zeroed\n", kRounds);
  return 0;
}
