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

// Baseline: one sequential write of the disk's bytes into a new file.
void FileWrite(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  std::vector<uint8_t> disk(size, 3);
  for (auto _ : state) {
    std::filesystem::remove(bench.path);
    if (!WriteFile(bench.path, disk.data(), size)) state.SkipWithError("write failed");
  }
  Finish(state, size);
}

// Baseline: one sequential read of the file into the disk's memory.
void FileRead(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  std::vector<uint8_t> disk(size, 3);
  if (!WriteFile(bench.path, disk.data(), size)) state.SkipWithError("write failed");
  for (auto _ : state) {
    int fd = open(bench.path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0;
    for (uint64_t done = 0; ok && done < size; done += kPiece) {
      uint64_t piece = std::min(kPiece, size - done);
      ok = pread(fd, disk.data() + done, piece, static_cast<off_t>(done)) == static_cast<ssize_t>(piece);
    }
    if (fd >= 0) close(fd);
    if (!ok) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(disk.data());
  }
  Finish(state, size);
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

void SavePlainNew(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  std::vector<uint8_t> disk(size, 3);
  for (auto _ : state) {
    std::filesystem::remove(bench.path);
    if (!Succeeded(SavePlainImage(bench.ports, bench.files, bench.name.data(), bench.name.size(), disk.data(), size,
                                  nullptr, false))) {
      state.SkipWithError("save failed");
      break;
    }
  }
  if (std::filesystem::file_size(bench.path) != size) state.SkipWithError("image has the wrong size");
  Finish(state, size);
}

void SaveChunkedNew(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  ChunkTable* table = FullTable(bench.allocator, size);
  if (table == nullptr) {
    state.SkipWithError("no memory for the disk");
    return;
  }
  for (auto _ : state) {
    std::filesystem::remove(bench.path);
    if (!Succeeded(
            SaveChunkedImage(bench.ports, bench.files, bench.name.data(), bench.name.size(), *table, nullptr, false))) {
      state.SkipWithError("save failed");
      break;
    }
  }
  ChunkTableFree(bench.allocator, table);
  Finish(state, size);
}

void LoadPlain(benchmark::State& state) {
  uint64_t size = static_cast<uint64_t>(state.range(0));
  Bench bench;
  std::vector<uint8_t> disk(size, 3);
  if (!WriteFile(bench.path, disk.data(), size)) state.SkipWithError("write failed");
  uint8_t progress = 0;
  for (auto _ : state) {
    ImageFile* file = nullptr;
    if (!Succeeded(bench.files.Open(bench.name.data(), bench.name.size(), ImageFileSystem::Mode::kProbe, &file))) {
      state.SkipWithError("open failed");
      break;
    }
    NtStatus loaded = LoadPlainImage(bench.ports, *file, 0, &progress, disk.data(), size, 0);
    file->Close();
    if (!Succeeded(loaded)) state.SkipWithError("load failed");
  }
  Finish(state, size);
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
  if (!Succeeded(saved)) {
    state.SkipWithError("save failed");
    return;
  }
  // The chunks are present and touched before the first run, as the baselines' memory
  // is: the runs measure reading, not the first touch of fresh pages.
  ChunkTable* table = FullTable(bench.allocator, size);
  uint8_t progress = 0;
  for (auto _ : state) {
    ImageFile* file = nullptr;
    if (table == nullptr ||
        !Succeeded(bench.files.Open(bench.name.data(), bench.name.size(), ImageFileSystem::Mode::kProbe, &file))) {
      state.SkipWithError("open failed");
      break;
    }
    NtStatus loaded = LoadChunkedImage(bench.ports, *file, 0, &progress, *table);
    file->Close();
    if (!Succeeded(loaded)) state.SkipWithError("load failed");
  }
  ChunkTableFree(bench.allocator, table);
  Finish(state, size);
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
