// Formatting a dynamic disk costs what its metadata costs, not what the disk's size is:
// the counters show the chunks a format takes, the time shows the work. Compare each
// size with the 64 MiB baseline of the same run.
#include <benchmark/benchmark.h>

#include "heap_allocator.h"
#include "host_ports.h"
#include "memory/chunk_table.h"
#include "ntfs/format.h"

namespace {

void FormatDynamicDisk(benchmark::State& state, uint64_t size) {
  mv::HeapAllocator allocator;
  mv::StreamLog log(nullptr, "");
  mv::FixedClock clock;
  mv::SeededRandom random(1);
  mv::CorePorts ports{&allocator, &log, &log, &clock, &random};
  uint64_t chunks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    mv::ChunkTable* table = mv::ChunkTableCreate(allocator, size);
    if (table == nullptr) {
      state.SkipWithError("no chunk table");
      break;
    }
    state.ResumeTiming();
    bool formatted = mv::FormatVolume(mv::DriverFormatParameters(nullptr, table, static_cast<int64_t>(size)), ports,
                                      nullptr);
    state.PauseTiming();
    if (!formatted) {
      state.SkipWithError("format failed");
      mv::ChunkTableFree(allocator, table);
      break;
    }
    chunks = mv::ChunkTablePresentCount(*table);
    mv::ChunkTableFree(allocator, table);
    state.ResumeTiming();
  }
  state.counters["chunks_touched"] = static_cast<double>(chunks);
  state.counters["chunk_MiB"] = static_cast<double>(chunks * 16);
  state.counters["disk_GiB"] = static_cast<double>(size >> 30);
  // The formatter's own memory, apart from the disk: a format that writes nothing.
  mv::HeapAllocator own;
  ports.allocator = &own;
  mv::FormatParameters dry = mv::DriverFormatParameters(nullptr, nullptr, static_cast<int64_t>(size));
  dry.no_action = true;
  if (mv::FormatVolume(dry, ports, nullptr)) {
    state.counters["formatter_peak_KiB"] = static_cast<double>(own.peak_bytes() >> 10);
  }
}

// One family per size, so that bench/report.py can set each against the 64 MiB baseline.
void FormatDynamic64MiB(benchmark::State& state) { FormatDynamicDisk(state, uint64_t{64} << 20); }
void FormatDynamic16GiB(benchmark::State& state) { FormatDynamicDisk(state, uint64_t{16} << 30); }
void FormatDynamic1TiB(benchmark::State& state) { FormatDynamicDisk(state, uint64_t{1} << 40); }
BENCHMARK(FormatDynamic64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FormatDynamic16GiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FormatDynamic1TiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
