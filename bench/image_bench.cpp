// Image save and load against a plain sequential write and read of the same size in the
// same folder. The folder is TMPDIR (or /tmp); its kind (tmpfs or disk) is the label of
// each run. Every save flushes its file at the end, and so does the baseline write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <string.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "heap_allocator.h"
#include "host_ports.h"
#include "host_snapshot_sync.h"
#include "image/image_load.h"
#include "image/image_save.h"
#include "image/save_image.h"
#include "memory/chunk_table.h"
#include "posix_image_files.h"

namespace mv {
namespace {

constexpr uint64_t kPiece = 16 << 20;

std::string Folder() { return std::filesystem::temp_directory_path().string(); }

std::string FolderKind() {
  struct statfs info {};
  if (statfs(Folder().c_str(), &info) != 0) return "unknown";
  return info.f_type == TMPFS_MAGIC ? "tmpfs" : "disk";
}

struct Bench {
  Bench() : path(Folder() + "/memvault-bench-" + std::to_string(getpid()) + ".img"), name(path.begin(), path.end()) {}
  ~Bench() { std::filesystem::remove(path); }

  HeapAllocator allocator;
  StreamLog quiet{nullptr, ""};
  FixedClock clock;
  SeededRandom random{1};
  CorePorts ports{&allocator, &quiet, &quiet, &clock, &random};
  HostImageFileSystem files;
  std::string path;
  std::u16string name;
};

void Finish(benchmark::State& state, uint64_t size) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.SetLabel(FolderKind());
}

// Flushed at the end, as every save is.
bool WriteFile(const std::string& path, const uint8_t* data, uint64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (uint64_t done = 0; ok && done < size; done += kPiece) {
    uint64_t piece = std::min(kPiece, size - done);
    ok = pwrite(fd, data + done, piece, static_cast<off_t>(done)) == static_cast<ssize_t>(piece);
  }
  ok = ok && fdatasync(fd) == 0;
  return close(fd) == 0 && ok;
}

// Times `run` (which returns false on failure) over the state's iterations, after one
// untimed run: on this VM the kernel's first access to a page of a buffer costs about
// 20 us, the file system's copy into or out of it pays that once per buffer, and a
// 256 MiB disk gets only a few timed runs, so without it the figures would measure the
// VM's page set-up rather than the copy. Baselines and image code get the same treatment.
template <typename Run>
void TimeRuns(benchmark::State& state, uint64_t size, Run run) {
  if (!run()) {
    state.SkipWithError("first run failed");
    return;
  }
  for (auto _ : state) {
    if (!run()) {
      state.SkipWithError("run failed");
      break;
    }
  }
  Finish(state, size);
}

bool ReadFile(const std::string& path, uint8_t* data, uint64_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0;
  for (uint64_t done = 0; ok && done < size; done += kPiece) {
    uint64_t piece = std::min(kPiece, size - done);
    ok = pread(fd, data + done, piece, static_cast<off_t>(done)) == static_cast<ssize_t>(piece);
  }
  if (fd >= 0) close(fd);
  benchmark::DoNotOptimize(data);
  return ok;
}

// Baseline: one sequential write of the disk's bytes into a new file.
void FileWrite(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  std::vector<uint8_t> disk(size, 3);
  TimeRuns(state, size, [&] {
    std::filesystem::remove(bench.path);
    return WriteFile(bench.path, disk.data(), size);
  });
}

// Baseline: one sequential read of the file into the disk's memory.
void FileRead(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  std::vector<uint8_t> disk(size, 3);
  if (!WriteFile(bench.path, disk.data(), size)) {
    state.SkipWithError("write failed");
    return;
  }
  TimeRuns(state, size, [&] { return ReadFile(bench.path, disk.data(), size); });
}

// Begins the snapshot at once, as a worker with nothing queued does.
class DirectStarter final : public SnapshotStarter {
 public:
  explicit DirectStarter(uint8_t* dirty_map) : dirty_map_(dirty_map) {}
  bool BeginBetweenRequests(SaveSnapshot& snapshot, bool whole) override {
    SnapshotBegin(snapshot, dirty_map_, whole);
    return true;
  }

 private:
  uint8_t* dirty_map_;
};

// One save as the driver makes it: a snapshot, the save, the snapshot ended.
bool SaveNow(Bench& bench, DiskMemory memory, uint8_t* dirty_map, bool file_matches_memory) {
  HostSnapshotSync sync;
  SaveSnapshot snapshot;
  SnapshotInit(&snapshot, bench.allocator, sync, memory);
  DirectStarter starter(dirty_map);
  return Succeeded(SaveImageNow(bench.ports, bench.files, bench.name.data(), bench.name.size(), snapshot, starter,
                                dirty_map, file_matches_memory));
}

// A dynamic disk with every chunk present and filled.
ChunkTable* FullTable(HeapAllocator& allocator, uint64_t size) {
  ChunkTable* table = ChunkTableCreate(allocator, size);
  for (uint64_t i = 0; table != nullptr && i < table->chunk_count; ++i) {
    uint8_t* chunk = ChunkTake(allocator, *table, i);
    if (chunk == nullptr) {
      ChunkTableFree(allocator, table);
      return nullptr;
    }
    memset(chunk, static_cast<int>(i + 1), ChunkLength(*table, i));
  }
  return table;
}

// Saving a fresh format: the file is not known to match, so the whole disk is written.
void SavePlainNew(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  std::vector<uint8_t> disk(size, 3);
  TimeRuns(state, size, [&] {
    std::filesystem::remove(bench.path);
    return SaveNow(bench, DiskMemory{disk.data(), nullptr, size}, nullptr, false);
  });
  std::error_code error;
  if (std::filesystem::file_size(bench.path, error) != size) state.SkipWithError("image has the wrong size");
}

void SaveChunkedNew(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  ChunkTable* table = FullTable(bench.allocator, size);
  if (table == nullptr) {
    state.SkipWithError("no memory for the disk");
    return;
  }
  TimeRuns(state, size, [&] {
    std::filesystem::remove(bench.path);
    return SaveNow(bench, DiskMemory{nullptr, table, size}, nullptr, false);
  });
  ChunkTableFree(bench.allocator, table);
}

// Opens the bench's image and loads it with `load`.
template <typename Load>
bool OpenAndLoad(Bench& bench, Load load) {
  ImageFile* file = nullptr;
  if (!Succeeded(bench.files.Open(bench.name.data(), bench.name.size(), ImageFileSystem::Mode::kRead, &file))) {
    return false;
  }
  NtStatus loaded = load(*file);
  file->Close();
  return Succeeded(loaded);
}

void LoadPlain(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  std::vector<uint8_t> disk(size, 3);
  if (!WriteFile(bench.path, disk.data(), size)) {
    state.SkipWithError("write failed");
    return;
  }
  uint8_t progress = 0;
  TimeRuns(state, size, [&] {
    return OpenAndLoad(bench, [&](ImageFile& file) {
      return LoadPlainImage(bench.ports, file, 0, &progress, disk.data(), size, 0);
    });
  });
}

void LoadChunked(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  ChunkTable* source = FullTable(bench.allocator, size);
  if (source == nullptr) {
    state.SkipWithError("no memory for the disk");
    return;
  }
  const bool saved = SaveNow(bench, DiskMemory{nullptr, source, size}, nullptr, false);
  ChunkTableFree(bench.allocator, source);
  // The chunks are present and touched before the first run, as the baselines' memory
  // is: the runs measure reading, not the first touch of fresh pages.
  ChunkTable* table = FullTable(bench.allocator, size);
  if (!saved || table == nullptr) {
    ChunkTableFree(bench.allocator, table);
    state.SkipWithError("no image or no memory for the disk");
    return;
  }
  uint8_t progress = 0;
  TimeRuns(state, size, [&] {
    return OpenAndLoad(bench, [&](ImageFile& file) { return LoadChunkedImage(bench.ports, file, 0, &progress, *table); });
  });
  ChunkTableFree(bench.allocator, table);
}

// Saving every block of a disk into its existing image: through the journal, so each byte
// is written twice and read back once.
void SavePlainInPlace(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  std::vector<uint8_t> disk(size, 3);
  if (!SaveNow(bench, DiskMemory{disk.data(), nullptr, size}, nullptr, false)) {
    state.SkipWithError("first save failed");
    return;
  }
  std::vector<uint8_t> dirty((size + kPiece - 1) / kPiece);
  TimeRuns(state, size, [&] {
    std::fill(dirty.begin(), dirty.end(), 1);
    return SaveNow(bench, DiskMemory{disk.data(), nullptr, size}, dirty.data(), true);
  });
}

// The disk's worker while a save runs beside it: random 4 KiB reads and writes, each
// write copy-on-write first; between two requests it begins the snapshot a save asks for.
class BusyWorker final : public SnapshotStarter {
 public:
  BusyWorker(DiskMemory& memory, SaveSnapshot& snapshot, uint8_t* dirty_map)
      : memory_(memory), snapshot_(snapshot), dirty_map_(dirty_map) {}

  bool BeginBetweenRequests(SaveSnapshot& snapshot, bool whole) override {
    std::unique_lock<std::mutex> held(mutex_);
    whole_ = whole;
    wanted_ = true;
    done_.wait(held, [&] { return !wanted_; });
    (void)snapshot;
    return true;
  }

  void Run() {
    uint64_t state = 88172645463325252ull;
    uint8_t buffer[4096] = {};
    const uint64_t pages = memory_.size / 4096;
    while (!stop_) {
      if (wanted_) {
        std::lock_guard<std::mutex> held(mutex_);
        SnapshotBegin(snapshot_, dirty_map_, whole_);
        wanted_ = false;
        done_.notify_all();
      }
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const uint64_t offset = (state % pages) * 4096;
      const auto start = std::chrono::steady_clock::now();
      if ((state >> 32) & 1) {
        SnapshotBeforeWrite(snapshot_, offset, sizeof buffer);
        memcpy(memory_.block + offset, buffer, sizeof buffer);
        __atomic_store_n(&dirty_map_[offset / kPiece], uint8_t{1}, __ATOMIC_RELAXED);
      } else {
        memcpy(buffer, memory_.block + offset, sizeof buffer);
      }
      const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (waited > longest_ms_) longest_ms_ = waited;
      ++requests_;
    }
  }

  void Stop() { stop_ = true; }
  double longest_ms() const { return longest_ms_; }
  uint64_t requests() const { return requests_; }

 private:
  DiskMemory& memory_;
  SaveSnapshot& snapshot_;
  uint8_t* dirty_map_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::atomic<bool> wanted_{false};
  bool whole_ = false;
  std::atomic<bool> stop_{false};
  double longest_ms_ = 0;
  uint64_t requests_ = 0;
};

// A fully dirty disk saved into its image (through the journal) while its worker serves
// random 4 KiB requests without pause: the longest any request waited, and the save's speed.
void SaveBesideRequests(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  std::vector<uint8_t> disk(size, 5);
  DiskMemory memory{disk.data(), nullptr, size};
  std::vector<uint8_t> dirty((size + kPiece - 1) / kPiece, 1);
  if (!SaveNow(bench, memory, nullptr, false)) {
    state.SkipWithError("first save failed");
    return;
  }
  HostSnapshotSync sync;
  SaveSnapshot snapshot;
  SnapshotInit(&snapshot, bench.allocator, sync, memory);
  BusyWorker worker(memory, snapshot, dirty.data());
  std::thread thread([&] { worker.Run(); });
  bool ok = true;
  for (auto _ : state) {
    std::fill(dirty.begin(), dirty.end(), 1);
    ok = Succeeded(SaveImageNow(bench.ports, bench.files, bench.name.data(), bench.name.size(), snapshot, worker,
                                dirty.data(), true));
    if (!ok) break;
  }
  worker.Stop();
  thread.join();
  if (!ok) state.SkipWithError("save failed");
  state.counters["longest_wait_ms"] = worker.longest_ms();
  state.counters["requests"] = static_cast<double>(worker.requests());
  Finish(state, size);
}

#define IMAGE_BENCH(fn) BENCHMARK(fn)->Arg(32 << 20)->Arg(256 << 20)->UseRealTime()->Unit(benchmark::kMillisecond)
IMAGE_BENCH(FileWrite);
IMAGE_BENCH(SavePlainNew);
IMAGE_BENCH(SaveChunkedNew);
IMAGE_BENCH(SavePlainInPlace);
BENCHMARK(FileWrite)->Arg(1 << 30)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveBesideRequests)->Arg(1 << 30)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
IMAGE_BENCH(FileRead);
IMAGE_BENCH(LoadPlain);
IMAGE_BENCH(LoadChunked);

}  // namespace
}  // namespace mv
