// What the image tests share: the core's ports on the host, a private temporary folder,
// whole-file helpers and a recognisable byte pattern.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "heap_allocator.h"
#include "host_ports.h"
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

inline std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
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

inline std::vector<uint8_t> Pattern(uint64_t length, uint8_t seed) {
  std::vector<uint8_t> bytes(length);
  FillPattern(bytes.data(), length, seed);
  return bytes;
}

inline uint64_t Le64(const std::vector<uint8_t>& bytes, uint64_t offset) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes.at(offset + i);
  return value;
}

inline void PutLe64(std::vector<uint8_t>& bytes, uint64_t offset, uint64_t value) {
  if (bytes.size() < offset + 8) bytes.resize(offset + 8);
  for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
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

}  // namespace mv::image_test
