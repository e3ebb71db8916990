/*
 * Tests WriteSparseImage on both memory forms and on a path that cannot be created. The first two
 * tests read the file back and compare it with the disk's bytes and full size, and the chunk-table
 * test also checks through stat that zero chunks took no disk space.
 */
#include "image_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "heap_allocator.h"

namespace mvimage {
namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  // Opening with `ate` places the position at the end, so tellg gives the file's size before
  // reading from the start.
  std::vector<uint8_t> bytes(static_cast<size_t>(file.tellg()));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::string TempPath(const char* name) {
  // The process id keeps concurrent runs from sharing a file.
  return testing::TempDir() + "/" + name + std::to_string(getpid());
}

// Bytes at the start, the end, and either side of a chunk boundary must all survive
// the holes; the file must keep the disk's full size even when its tail is zero.
TEST(WriteSparseImage, ChunkTableGivesTheDiskBytesWithHoles) {
  mv::HeapAllocator allocator;
  // The size covers two full chunks and part of a third. The marks below sit on both sides of the
  // first chunk boundary and in the partial third chunk.
  const uint64_t size = 2 * mv::kChunkSize + 4096;
  mv::DiskMemory memory{nullptr, mv::ChunkTableCreate(allocator, size), size};
  ASSERT_NE(nullptr, memory.chunks);
  const std::pair<uint64_t, uint8_t> marks[] = {
      {0, 0x11}, {mv::kChunkSize - 1, 0x22}, {mv::kChunkSize, 0x33}, {2 * mv::kChunkSize + 100, 0x44}};
  for (auto [offset, value] : marks) ASSERT_EQ(mv::status::kSuccess, mv::DiskMemoryWrite(allocator, memory, offset, &value, 1));

  std::string path = TempPath("chunks");
  std::string error;
  ASSERT_TRUE(WriteSparseImage(path, memory, &error)) << error;
  std::vector<uint8_t> file = ReadFile(path);
  ASSERT_EQ(size, file.size());
  std::vector<uint8_t> expected(size, 0);
  for (auto [offset, value] : marks) expected[offset] = value;
  EXPECT_TRUE(file == expected) << "the file differs from the disk";
  struct stat info {};
  ASSERT_EQ(0, stat(path.c_str(), &info));
  // st_blocks counts 512-byte units. Less than a quarter of the disk size allocated shows that
  // absent chunks became holes.
  EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, size / 4) << "zero chunks were written out";
  std::remove(path.c_str());
  mv::DiskMemoryFree(allocator, memory);
}

TEST(WriteSparseImage, BlockWithZeroTailKeepsItsSize) {
  mv::HeapAllocator allocator;
  const uint64_t size = 1 << 20;
  mv::DiskMemory memory{mv::ContiguousBlockCreate(allocator, size), nullptr, size};
  ASSERT_NE(nullptr, memory.block);
  // Offset 70000 lies in the second 64 KiB block (65536 to 131071), so the first block and
  // everything after the second are zero.
  memory.block[70000] = 0x5A;
  std::string path = TempPath("block");
  std::string error;
  ASSERT_TRUE(WriteSparseImage(path, memory, &error)) << error;
  std::vector<uint8_t> file = ReadFile(path);
  ASSERT_EQ(size, file.size());
  EXPECT_EQ(0x5A, file[70000]);
  // Every byte but the mark must read as zero, including the tail that only ftruncate extended.
  EXPECT_EQ(size - 1, static_cast<uint64_t>(std::count(file.begin(), file.end(), 0)));
  std::remove(path.c_str());
  mv::DiskMemoryFree(allocator, memory);
}

TEST(WriteSparseImage, ReportsAnUncreatableFile) {
  mv::HeapAllocator allocator;
  mv::DiskMemory memory{mv::ContiguousBlockCreate(allocator, 4096), nullptr, 4096};
  std::string error;
  // The missing directory makes the open fail, and the message must name the path.
  EXPECT_FALSE(WriteSparseImage("/nonexistent-dir/image", memory, &error));
  EXPECT_NE(std::string::npos, error.find("/nonexistent-dir/image"));
  mv::DiskMemoryFree(allocator, memory);
}

}  // namespace
}  // namespace mvimage
