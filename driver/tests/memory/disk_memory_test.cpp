/*
 * Tests DiskMemory over its two backings, a contiguous block and a chunk table. Writes and reads
 * round-trip at varied offsets and lengths without touching bytes past the length. Freeing twice
 * is harmless and leaves nothing live in the allocator. A block that cannot be had comes back
 * null. A chunk table takes memory only when written, reads an absent chunk as zeros, and fails a
 * write whose chunk it cannot get.
 */
#include "memory/disk_memory.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "heap_allocator.h"

namespace mv {
namespace {

constexpr uint64_t kMiB = 1 << 20;

TEST(DiskMemory, ContiguousBlockRoundTripsAtAnyOffsetAndLength) {
  HeapAllocator allocator;
  // A new block reads as all zeros and counts its whole size as allocated at once, unlike the
  // chunk table below.
  DiskMemory memory{ContiguousBlockCreate(allocator, 2 * kMiB), nullptr, 2 * kMiB};
  ASSERT_NE(nullptr, memory.block);
  EXPECT_TRUE(std::all_of(memory.block, memory.block + memory.size, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(2 * kMiB, DiskMemoryAllocatedSize(memory));

  // Lengths that take the fast copy (above 4096, multiples of 128) and ones that do not.
  for (uint64_t length : {uint64_t{512}, uint64_t{4096}, uint64_t{4096 + 128}, uint64_t{65536 + 1}, kMiB}) {
    // The largest case still fits: offset kMiB - 1 with length kMiB ends at byte 2 MiB - 2, inside
    // the 2 MiB block.
    for (uint64_t offset : {uint64_t{0}, uint64_t{3}, kMiB - 1}) {
      std::vector<uint8_t> data(length);
      // Seeding the pattern with length + offset gives each case different bytes, so an earlier
      // write left in place cannot pass for this one.
      std::iota(data.begin(), data.end(), static_cast<uint8_t>(length + offset));
      ASSERT_EQ(status::kSuccess, DiskMemoryWrite(allocator, memory, offset, data.data(), length));
      EXPECT_EQ(0, memcmp(memory.block + offset, data.data(), length));
      // The spare byte after length keeps 0xEE, so a read that copies too far is caught.
      std::vector<uint8_t> back(length + 1, 0xEE);
      ASSERT_TRUE(DiskMemoryRead(allocator, memory, offset, back.data(), length));
      EXPECT_EQ(0, memcmp(back.data(), data.data(), length)) << length << " at " << offset;
      EXPECT_EQ(0xEE, back[length]);
    }
  }
  DiskMemoryFree(allocator, memory);
  // The second free must do nothing.
  DiskMemoryFree(allocator, memory);
  EXPECT_EQ(nullptr, memory.block);
  EXPECT_EQ(0u, DiskMemoryAllocatedSize(memory));
  EXPECT_EQ(0u, allocator.live_blocks());
}

TEST(DiskMemory, ContiguousBlockThatCannotBeHadIsNone) {
  HeapAllocator allocator;
  allocator.RefuseAtLeast(kMiB);
  EXPECT_EQ(nullptr, ContiguousBlockCreate(allocator, kMiB));
  // The refused create must not leave a partial allocation behind.
  EXPECT_EQ(0u, allocator.live_blocks());
}

TEST(DiskMemory, ChunkTableServesReadsWritesAndItsAllocatedSize) {
  HeapAllocator allocator;
  DiskMemory memory{nullptr, ChunkTableCreate(allocator, 20 * kMiB), 20 * kMiB};
  ASSERT_NE(nullptr, memory.chunks);
  EXPECT_EQ(0u, DiskMemoryAllocatedSize(memory));
  std::vector<uint8_t> data(8192);
  std::iota(data.begin(), data.end(), uint8_t{9});
  ASSERT_EQ(status::kSuccess, DiskMemoryWrite(allocator, memory, 20 * kMiB - 8192, data.data(), data.size()));
  // The write lies in the table's short last chunk, so only 4 MiB is taken, not a full chunk.
  EXPECT_EQ(4 * kMiB, DiskMemoryAllocatedSize(memory));
  std::vector<uint8_t> back(data.size());
  ASSERT_TRUE(DiskMemoryRead(allocator, memory, 20 * kMiB - 8192, back.data(), back.size()));
  EXPECT_TRUE(back == data);

  // A read of a chunk never written takes nothing; a write that cannot have its chunk fails.
  allocator.GrantOnly(0);
  // Filling with 0xAA first means the zeros can only come from the read.
  std::fill(back.begin(), back.end(), 0xAA);
  EXPECT_TRUE(DiskMemoryRead(allocator, memory, 0, back.data(), back.size()));
  EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(status::kInsufficientResources, DiskMemoryWrite(allocator, memory, 0, data.data(), data.size()));
  // The failed write takes nothing, so the allocated size stays at 4 MiB.
  EXPECT_EQ(4 * kMiB, DiskMemoryAllocatedSize(memory));

  DiskMemoryFree(allocator, memory);
  DiskMemoryFree(allocator, memory);
  EXPECT_EQ(nullptr, memory.chunks);
  EXPECT_EQ(0u, allocator.live_blocks());
}

}  // namespace
}  // namespace mv
