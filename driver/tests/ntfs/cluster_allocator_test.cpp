/*
 * Exercises the cluster bitmap and AllocateClusters. The tests cover how the bitmap is sized,
 * where runs are taken relative to the MFT zone end, and that every failure leaves the bitmap and
 * the allocator as they were before the call. Bitmap ties a HeapAllocator to one bitmap for the
 * test's lifetime, and Runs turns a RunList into pairs for comparison.
 */
#include "ntfs/cluster_allocator.h"

#include <gtest/gtest.h>

#include <vector>

#include "heap_allocator.h"

namespace mv::ntfs {
namespace {

struct Bitmap {
  HeapAllocator allocator;
  ClusterBitmap bitmap{};
  explicit Bitmap(uint64_t clusters) { EXPECT_TRUE(ClusterBitmapCreate(allocator, clusters, bitmap)); }
  ~Bitmap() { ClusterBitmapFree(allocator, bitmap); }
};

std::vector<std::pair<int64_t, int64_t>> Runs(const RunList& list) {
  std::vector<std::pair<int64_t, int64_t>> runs;
  for (uint32_t i = 0; i < list.count; ++i) runs.emplace_back(list.runs[i].lcn, list.runs[i].length);
  return runs;
}

TEST(ClusterBitmap, SizeIsRoundedToEightBytesWithMissingClustersMarked) {
  // 131071 bits need 16384 bytes, already a multiple of 8. The single bit past the last cluster is
  // bit 7 of byte 16383, since bits run from the low end of each byte.
  Bitmap b(131071);
  EXPECT_EQ(16384u, b.bitmap.size);
  EXPECT_FALSE(IsClusterMarked(b.bitmap, 131070));
  EXPECT_TRUE(IsClusterMarked(b.bitmap, 131071));
  EXPECT_EQ(0x80, b.bitmap.bits[16383]);
  Bitmap odd(65);  // 9 bytes of bits round up to 16
  EXPECT_EQ(16u, odd.bitmap.size);
  // Cluster 64 is bit 0 of byte 8. Bits 1 to 7 and bytes 9 to 15 have no cluster behind them and
  // read as marked.
  EXPECT_EQ(0xFE, odd.bitmap.bits[8]);
  EXPECT_EQ(0xFF, odd.bitmap.bits[15]);
}

TEST(AllocateClusters, TakesFreeClustersFromTheZoneEndUpwards) {
  Bitmap b(1000);
  MarkClusters(b.bitmap, 102, 3);
  uint64_t zone_end = 100;
  RunList runs{};
  ASSERT_TRUE(AllocateClusters(b.allocator, b.bitmap, &zone_end, 6, runs));
  // The marked clusters 102 to 104 split the request into 2 clusters from 100 and 4 from 105.
  // zone_end stays at 100 because enough space lies above it.
  EXPECT_EQ((std::vector<std::pair<int64_t, int64_t>>{{100, 2}, {105, 4}}), Runs(runs));
  EXPECT_EQ(100u, zone_end);
  for (uint64_t lcn = 100; lcn < 109; ++lcn) EXPECT_TRUE(IsClusterMarked(b.bitmap, lcn)) << lcn;
  EXPECT_FALSE(IsClusterMarked(b.bitmap, 109));
  RunListFree(b.allocator, runs);
}

TEST(AllocateClusters, FallsBackBelowTheZoneEndByHalving) {
  Bitmap b(100);
  uint64_t zone_end = 96;  // 4 clusters above it
  RunList runs{};
  ASSERT_TRUE(AllocateClusters(b.allocator, b.bitmap, &zone_end, 10, runs));
  // 96..99, then [48, 96) from its start.
  EXPECT_EQ((std::vector<std::pair<int64_t, int64_t>>{{96, 4}, {48, 6}}), Runs(runs));
  EXPECT_EQ(48u, zone_end);
  RunListFree(b.allocator, runs);
}

TEST(AllocateClusters, FailureGivesBackEveryClusterItTook) {
  Bitmap b(64);
  MarkClusters(b.bitmap, 0, 2);
  uint64_t zone_end = 32;
  RunList runs{};
  std::vector<uint8_t> before(b.bitmap.bits, b.bitmap.bits + b.bitmap.size);
  // Only 62 clusters are free, but 70 are asked for.
  EXPECT_FALSE(AllocateClusters(b.allocator, b.bitmap, &zone_end, 70, runs));
  EXPECT_EQ(before, std::vector<uint8_t>(b.bitmap.bits, b.bitmap.bits + b.bitmap.size));
  EXPECT_EQ(0u, runs.count);
  EXPECT_EQ(nullptr, runs.runs);
  // Only the bitmap is still allocated, so the partial run list was freed.
  EXPECT_EQ(0u, b.allocator.live_bytes() - b.bitmap.size);
}

TEST(AllocateClusters, RefusedRunMemoryUnmarksWhatWasTaken) {
  Bitmap b(1000);
  uint64_t zone_end = 100;
  RunList runs{};
  // Refuses every allocation, so the run list cannot be stored once clusters have been marked.
  b.allocator.GrantOnly(0);
  EXPECT_FALSE(AllocateClusters(b.allocator, b.bitmap, &zone_end, 3, runs));
  EXPECT_FALSE(IsClusterMarked(b.bitmap, 100));
}

}  // namespace
}  // namespace mv::ntfs
