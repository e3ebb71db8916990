// Image save and load against a plain sequential write and read of the same size in the
// same folder. The folder is TMPDIR (or /tmp); its kind (tmpfs or disk) is the label of
// each run. Nothing is flushed to the device, for the baseline as for the image code, so
// on a disk both measure the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <string.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "heap_allocator.h"
#include "host_ports.h"
#include "image/image_load.h"
#include "image/image_save.h"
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

bool WriteFile(const std::string& path, const uint8_t* data, uint64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (uint64_t done = 0; ok && done < size; done += kPiece) {
    uint64_t piece = std::min(kPiece, size - done);
    ok = pwrite(fd, data + done, piece, static_cast<off_t>(done)) == static_cast<ssize_t>(piece);
  }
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
    return Succeeded(SavePlainImage(bench.ports, bench.files, bench.name.data(), bench.name.size(), disk.data(), size,
                                    nullptr, false));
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
    return Succeeded(
        SaveChunkedImage(bench.ports, bench.files, bench.name.data(), bench.name.size(), *table, nullptr, false));
  });
  ChunkTableFree(bench.allocator, table);
}

// Opens the bench's image and loads it with `load`.
template <typename Load>
bool OpenAndLoad(Bench& bench, Load load) {
  ImageFile* file = nullptr;
  if (!Succeeded(bench.files.Open(bench.name.data(), bench.name.size(), ImageFileSystem::Mode::kProbe, &file))) {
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
  NtStatus saved =
      SaveChunkedImage(bench.ports, bench.files, bench.name.data(), bench.name.size(), *source, nullptr, false);
  ChunkTableFree(bench.allocator, source);
  // The chunks are present and touched before the first run, as the baselines' memory
  // is: the runs measure reading, not the first touch of fresh pages.
  ChunkTable* table = FullTable(bench.allocator, size);
  if (!Succeeded(saved) || table == nullptr) {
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

#define IMAGE_BENCH(fn) BENCHMARK(fn)->Arg(32 << 20)->Arg(256 << 20)->UseRealTime()->Unit(benchmark::kMillisecond)
IMAGE_BENCH(FileWrite);
IMAGE_BENCH(SavePlainNew);
IMAGE_BENCH(SaveChunkedNew);
IMAGE_BENCH(FileRead);
IMAGE_BENCH(LoadPlain);
IMAGE_BENCH(LoadChunked);

}  // namespace
}  // namespace mv
