// Copies between request buffers and disk memory against memcpy of the same sizes. Each
// run walks through 64 MiB of disk so the copies stream from memory as a disk's requests
// do, instead of hitting one cached buffer; memcpy walks the same way.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "heap_allocator.h"
#include "memory/chunk_table.h"
#include "memory/fast_copy.h"

namespace mv {
namespace {

constexpr uint64_t kSpan = 64 << 20;

// The next offset of a walk through kSpan bytes in steps of `length`.
uint64_t Advance(uint64_t offset, uint64_t length) { return offset + 2 * length > kSpan ? 0 : offset + length; }

void Memcpy(benchmark::State& state) {
  uint64_t length = static_cast<uint64_t>(state.range(0));
  std::vector<uint8_t> disk(kSpan, 1);
  std::vector<uint8_t> buffer(length);
  uint64_t offset = 0;
  for (auto _ : state) {
    memcpy(buffer.data(), disk.data() + offset, length);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    offset = Advance(offset, length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}

void FastCopy(benchmark::State& state) {
  uint64_t length = static_cast<uint64_t>(state.range(0));
  std::vector<uint8_t> disk(kSpan, 1);
  std::vector<uint8_t> buffer(length);
  uint64_t offset = 0;
  for (auto _ : state) {
    FastCopy128(buffer.data(), disk.data() + offset, length);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    offset = Advance(offset, length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}

template <bool kWrite>
void ChunkCopy(benchmark::State& state) {
  uint64_t length = static_cast<uint64_t>(state.range(0));
  HeapAllocator allocator;
  ChunkTable* table = ChunkTableCreate(allocator, kSpan);
  std::vector<uint8_t> buffer(length, 2);
  // Every chunk present beforehand: this measures copying, not taking chunks.
  for (uint64_t i = 0; table != nullptr && i < table->chunk_count; ++i) {
    if (ChunkTake(allocator, *table, i) == nullptr) {
      ChunkTableFree(allocator, table);
      table = nullptr;
    }
  }
  if (table == nullptr) {
    state.SkipWithError("no memory for the chunk table");
    return;
  }
  uint64_t offset = 0;
  for (auto _ : state) {
    bool ok = kWrite ? ChunkWrite(allocator, *table, offset, buffer.data(), length)
                     : ChunkRead(allocator, *table, offset, buffer.data(), length);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
    offset = Advance(offset, length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
  ChunkTableFree(allocator, table);
}

BENCHMARK(Memcpy)->Arg(4096)->Arg(1 << 20);
BENCHMARK(FastCopy)->Arg(4096)->Arg(1 << 20);
BENCHMARK(ChunkCopy<false>)->Name("ChunkRead")->Arg(4096)->Arg(1 << 20);
BENCHMARK(ChunkCopy<true>)->Name("ChunkWrite")->Arg(4096)->Arg(1 << 20);

}  // namespace
}  // namespace mv
