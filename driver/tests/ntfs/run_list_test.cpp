/*
 * Builds run lists with RunListAppend and checks the in-memory runs as well as the mapping-pairs
 * bytes that BuildMappingPairs encodes from them. RunListOwner ties each list to the allocator
 * that grew it and frees the list when it leaves scope, even after a failed ASSERT. Pairs sizes
 * its buffer with MappingPairsSize before encoding, so every byte comparison also checks that
 * size.
 */
#include "ntfs/run_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "heap_allocator.h"

namespace mv::ntfs {
namespace {

struct RunListOwner {
  HeapAllocator allocator;
  RunList list{};
  ~RunListOwner() { RunListFree(allocator, list); }
};

std::vector<uint8_t> Pairs(const RunList& list) {
  // The buffer is prefilled with 0xEE so that any byte the encoder leaves unwritten, such as a
  // missing terminating zero, fails the comparison instead of matching by chance.
  std::vector<uint8_t> bytes(MappingPairsSize(list), 0xEE);
  EXPECT_TRUE(BuildMappingPairs(list, bytes.data(), static_cast<uint32_t>(bytes.size())));
  return bytes;
}

TEST(MappingPairs, EncodesLengthsAndSignedDistances) {
  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, int64_t>> runs;  // lcn, length
    std::vector<uint8_t> pairs;
  };
  // In the third case the runs are at 0x1000 and then 0x10, so the second distance is 0x10 -
  // 0x1000 = -0xFF0, stored as 0x10 0xF0 under header 0x21. The sparse case needs three length
  // bytes because 0xFFFF alone would read as negative.
  const std::vector<Case> cases = {
      {"boot file at LCN 0 keeps one LCN byte", {{0, 16}}, {0x11, 0x10, 0x00, 0x00}},
      {"length 0x80 needs a sign byte", {{32, 0x80}}, {0x12, 0x80, 0x00, 0x20, 0x00}},
      {"distance downwards is negative",
       {{0x1000, 8}, {0x10, 8}},
       {0x21, 0x08, 0x00, 0x10, 0x21, 0x08, 0x10, 0xF0, 0x00}},
      {"sparse run has no LCN bytes", {{-1, 131071}}, {0x03, 0xFF, 0xFF, 0x01, 0x00}},
      {"distance after a sparse run counts from the last real run",
       {{100, 1}, {-1, 2}, {101 + 2 + 5, 1}},
       {0x11, 0x01, 0x64, 0x01, 0x02, 0x11, 0x01, 0x08, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunListOwner owner;
    for (auto [lcn, length] : c.runs) ASSERT_TRUE(RunListAppend(owner.allocator, owner.list, lcn, length));
    EXPECT_EQ(c.pairs, Pairs(owner.list));
  }
}

TEST(RunList, JoinsFollowingClustersAndNumbersVcns) {
  RunListOwner owner;
  // LCNs 10 to 12 follow each other, so they fold into one run of 3 at VCN 0. The jump to 20
  // starts a second run at VCN 3, which gives 5 clusters in all.
  for (int64_t lcn : {10, 11, 12, 20, 21}) ASSERT_TRUE(RunListAppend(owner.allocator, owner.list, lcn, 1));
  ASSERT_EQ(2u, owner.list.count);
  EXPECT_EQ(0, owner.list.runs[0].vcn);
  EXPECT_EQ(3, owner.list.runs[0].length);
  EXPECT_EQ(3, owner.list.runs[1].vcn);
  EXPECT_EQ(20, owner.list.runs[1].lcn);
  EXPECT_EQ(5, RunListClusters(owner.list));
}

TEST(RunList, GrowsPastItsFirstArrayAndReportsRefusedMemory) {
  RunListOwner owner;
  // Even LCNs never touch each other, so every append adds a new run and the array has to grow
  // past its first size.
  for (int64_t i = 0; i < 100; ++i) ASSERT_TRUE(RunListAppend(owner.allocator, owner.list, 2 * i, 1));
  EXPECT_EQ(100u, owner.list.count);
  EXPECT_EQ(99, owner.list.runs[99].vcn);
  // The test expects the allocator to refuse any memory from here on. The loop only fills slots
  // the list already holds, and the next append would need more room, so it must fail and leave
  // the count unchanged.
  owner.allocator.GrantOnly(0);
  uint32_t count = owner.list.count;
  for (int64_t i = 100; owner.list.count < owner.list.capacity; ++i) {
    ASSERT_TRUE(RunListAppend(owner.allocator, owner.list, 2 * i, 1));
    ++count;
  }
  EXPECT_FALSE(RunListAppend(owner.allocator, owner.list, 100000, 1));
  EXPECT_EQ(count, owner.list.count) << "a refused append changed the list";
}

TEST(MappingPairs, RefusesTooSmallABuffer) {
  RunListOwner owner;
  ASSERT_TRUE(RunListAppend(owner.allocator, owner.list, 5000, 300));
  std::vector<uint8_t> bytes(MappingPairsSize(owner.list) - 1);
  EXPECT_FALSE(BuildMappingPairs(owner.list, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

}  // namespace
}  // namespace mv::ntfs
