// What the image tests share: the core's ports on the host, a private temporary folder,
// whole-file helpers and a recognisable byte pattern.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "heap_allocator.h"
#include "host_ports.h"
#include "host_snapshot_sync.h"
#include "image/save_image.h"
#include "memory/chunk_table.h"
#include "port/core_ports.h"
#include "posix_image_files.h"

namespace mv::image_test {

constexpr uint64_t kMiB = 1 << 20;

struct HostPorts {
  HeapAllocator allocator;
  RecordingLog log;
  RecordingLog trace;
  FixedClock clock;
  SeededRandom random{1};
  CorePorts ports{&allocator, &log, &trace, &clock, &random};
};

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "memvault-image-XXXXXX").string();
    EXPECT_NE(nullptr, mkdtemp(pattern.data()));
    path_ = pattern;
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Whether the sink got exactly this message (the sink adds the line framing).
inline bool HasLine(const RecordingLog& sink, const std::string& line) {
  return std::find(sink.lines().begin(), sink.lines().end(), line) != sink.lines().end();
}

inline std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A byte buffer that is not zeroed when made: the tests fill megabytes at a time, and a
// zeroing vector costs more than the code under test in an unoptimised sanitizer build.
class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(uint64_t size) : data_(new uint8_t[size]), size_(size) {}
  Bytes(uint64_t size, uint8_t fill) : Bytes(size) { memset(data_.get(), fill, size); }
  Bytes(const Bytes& other) : Bytes(other.size_) { memcpy(data_.get(), other.data_.get(), size_); }
  Bytes(Bytes&&) = default;
  Bytes& operator=(Bytes&&) = default;

  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  uint64_t size() const { return size_; }
  uint8_t& operator[](uint64_t at) { return data_[at]; }
  uint8_t operator[](uint64_t at) const { return data_[at]; }
  const uint8_t* begin() const { return data_.get(); }
  const uint8_t* end() const { return data_.get() + size_; }

  // The first `size` bytes, zero-extended.
  Bytes Resized(uint64_t size) const {
    Bytes out(size, 0);
    if (size_ != 0) memcpy(out.data(), data(), std::min(size, size_));
    return out;
  }
  bool operator==(const Bytes& other) const {
    return size_ == other.size_ && (size_ == 0 || memcmp(data(), other.data(), size_) == 0);
  }
  // Whether bytes [begin, end) equal those of `other` at the same offsets.
  bool SameRange(const Bytes& other, uint64_t begin, uint64_t end) const {
    return end <= size_ && end <= other.size_ && memcmp(data() + begin, other.data() + begin, end - begin) == 0;
  }

 private:
  std::unique_ptr<uint8_t[]> data_;
  uint64_t size_ = 0;
};

inline Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Bytes();
  Bytes bytes(static_cast<uint64_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void WriteWholeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each 4 KiB page gets its own byte from `seed`, and its first byte the page number, so a
// block written to the wrong place, shifted or cut short shows in a comparison.
inline void FillPattern(uint8_t* bytes, uint64_t length, uint8_t seed) {
  for (uint64_t page = 0; page * 4096 < length; ++page) {
    uint64_t begin = page * 4096;
    memset(bytes + begin, static_cast<uint8_t>(seed + page * 13), std::min<uint64_t>(4096, length - begin));
    bytes[begin] = static_cast<uint8_t>(page);
  }
}

inline Bytes Pattern(uint64_t length, uint8_t seed) {
  Bytes bytes(length);
  FillPattern(bytes.data(), length, seed);
  return bytes;
}

inline uint64_t Le64(const Bytes& bytes, uint64_t offset) {
  EXPECT_LE(offset + 8, bytes.size());
  if (offset + 8 > bytes.size()) return 0;
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[offset + i];
  return value;
}

inline void PutLe64(Bytes& bytes, uint64_t offset, uint64_t value) {
  if (bytes.size() < offset + 8) bytes = bytes.Resized(offset + 8);
  for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The 32 header bytes of a chunked image.
inline Bytes ChunkedHeader(uint64_t size, uint64_t count, uint64_t full, uint64_t remainder) {
  Bytes bytes;
  PutLe64(bytes, 0, size);
  PutLe64(bytes, 8, count);
  PutLe64(bytes, 16, full);
  PutLe64(bytes, 24, remainder);
  return bytes;
}

// Owns a chunk table on the test's allocator.
class TableHolder {
 public:
  TableHolder(Allocator& allocator, uint64_t size) : allocator_(allocator), table_(ChunkTableCreate(allocator, size)) {}
  ~TableHolder() { ChunkTableFree(allocator_, table_); }
  ChunkTable& operator*() { return *table_; }
  ChunkTable* operator->() { return table_; }

  // Takes chunk `index` and fills it with the pattern of `seed`.
  void Fill(uint64_t index, uint8_t seed) {
    uint8_t* chunk = ChunkTake(allocator_, *table_, index);
    ASSERT_NE(nullptr, chunk);
    FillPattern(chunk, ChunkLength(*table_, index), seed);
  }

  std::vector<uint64_t> Present() const {
    std::vector<uint64_t> present;
    for (uint64_t i = 0; i < table_->chunk_count; ++i) {
      if (table_->chunks[i] != nullptr) present.push_back(i);
    }
    return present;
  }

 private:
  Allocator& allocator_;
  ChunkTable* table_;
};

// Begins the snapshot at once, as a writer with nothing queued does.
class DirectStarter final : public SnapshotStarter {
 public:
  explicit DirectStarter(uint8_t* dirty_map) : dirty_map_(dirty_map) {}
  bool BeginBetweenRequests(SaveSnapshot& snapshot, bool whole) override {
    ++begun_;
    SnapshotBegin(snapshot, dirty_map_, whole);
    return true;
  }
  int begun() const { return begun_; }

 private:
  uint8_t* dirty_map_;
  int begun_ = 0;
};

// Saves `memory` into `path` as the driver does, with no writer beside the save.
inline NtStatus SaveDisk(const CorePorts& ports, ImageFileSystem& files, const std::u16string& path,
                         DiskMemory& memory, uint8_t* dirty_map, bool file_matches_memory) {
  HostSnapshotSync sync;
  SaveSnapshot snapshot;
  SnapshotInit(&snapshot, *ports.allocator, sync, memory);
  DirectStarter starter(dirty_map);
  return SaveImageNow(ports, files, path.data(), static_cast<uint32_t>(path.size()), snapshot, starter, dirty_map,
                      file_matches_memory);
}

inline bool SideFilesLeft(const std::string& path) {
  return std::filesystem::exists(path + ".new") || std::filesystem::exists(path + ".jnl");
}

}  // namespace mv::image_test
