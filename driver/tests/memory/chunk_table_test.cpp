#include "memory/chunk_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "heap_allocator.h"
#include "memory/marking_allocator.h"

namespace mv {
namespace {

constexpr uint64_t kMiB = 1 << 20;

// Each 4 KiB page gets its own byte and its first byte counts up: a piece copied to the
// wrong place, shifted by a byte or cut short shows in the comparison.
std::vector<uint8_t> Pattern(size_t length, uint8_t start) {
  std::vector<uint8_t> bytes(length);
  for (size_t page = 0; page * 4096 < length; ++page) {
    size_t begin = page * 4096;
    size_t count = std::min<size_t>(4096, length - begin);
    memset(bytes.data() + begin, static_cast<uint8_t>(start + page * 7), count);
    bytes[begin] = static_cast<uint8_t>(start + page);
  }
  for (size_t i = 1; i < std::min<size_t>(length, 4096); ++i) bytes[i] = static_cast<uint8_t>(start + i);
  return bytes;
}

class ChunkTableTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ChunkTableFree(allocator_, table_);
    EXPECT_EQ(0u, allocator_.live_blocks()) << "memory leaked";
  }

  ChunkTable& Make(uint64_t size) {
    table_ = ChunkTableCreate(allocator_, size);
    EXPECT_NE(nullptr, table_);
    return *table_;
  }

  HeapAllocator allocator_;
  ChunkTable* table_ = nullptr;
};

TEST_F(ChunkTableTest, GeometryFollowsTheDiskSize) {
  struct Case {
    uint64_t size;
    uint64_t count, full, remainder, last_length;
  };
  const Case cases[] = {
      {20 * kMiB, 2, 1, 4 * kMiB, 4 * kMiB},
      {64 * kMiB, 4, 4, 0, 16 * kMiB},
      {16 * kMiB, 1, 1, 0, 16 * kMiB},
      {16 * kMiB + 1, 2, 1, 1, 1},
      {512, 1, 0, 512, 512},
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    HeapAllocator allocator;
    ChunkTable* table = ChunkTableCreate(allocator, c.size);
    ASSERT_NE(nullptr, table) << c.size;
    EXPECT_EQ(c.size, table->size);
    EXPECT_EQ(c.count, table->chunk_count) << c.size;
    EXPECT_EQ(c.full, table->full_chunks) << c.size;
    EXPECT_EQ(c.remainder, table->remainder) << c.size;
    if (c.count > 0) {
      EXPECT_EQ(c.last_length, ChunkLength(*table, c.count - 1)) << c.size;
    }
    for (uint64_t i = 0; i < c.count; ++i) EXPECT_EQ(nullptr, table->chunks[i]);
    EXPECT_EQ(0u, ChunkTableAllocatedSize(*table)) << "no chunk is taken up front";
    ChunkTableFree(allocator, table);
    EXPECT_EQ(0u, allocator.live_blocks());
  }
}

TEST_F(ChunkTableTest, CreateGivesNothingWhenRecordOrArrayIsRefused) {
  for (uint64_t grants : {0, 1}) {
    HeapAllocator allocator;
    allocator.GrantOnly(grants);
    EXPECT_EQ(nullptr, ChunkTableCreate(allocator, 64 * kMiB)) << grants;
    EXPECT_EQ(0u, allocator.live_blocks()) << grants;
  }
}

// 8192 bytes starting 4096 before the boundary: 4096 from each chunk.
TEST_F(ChunkTableTest, ReadsAndWritesSplitAtChunkBoundaries) {
  ChunkTable& table = Make(32 * kMiB);
  auto data = Pattern(8192, 1);
  ASSERT_TRUE(ChunkWrite(allocator_, table, kChunkSize - 4096, data.data(), data.size()));
  ASSERT_NE(nullptr, table.chunks[0]);
  ASSERT_NE(nullptr, table.chunks[1]);
  EXPECT_EQ(0, memcmp(table.chunks[0] + kChunkSize - 4096, data.data(), 4096));
  EXPECT_EQ(0, memcmp(table.chunks[1], data.data() + 4096, 4096));
  EXPECT_EQ(0, table.chunks[1][4096]) << "wrote past the request";

  std::vector<uint8_t> back(8192 + 128);
  // Lengths on both sides of the fast-copy rule, and an odd start.
  for (uint64_t length : {uint64_t{8192}, uint64_t{8192 - 1}, uint64_t{4096 + 128}}) {
    std::fill(back.begin(), back.end(), 0xEE);
    ASSERT_TRUE(ChunkRead(allocator_, table, kChunkSize - 4096, back.data(), length));
    EXPECT_EQ(0, memcmp(back.data(), data.data(), length)) << length;
    EXPECT_EQ(0xEE, back[length]) << length;
  }
}

TEST_F(ChunkTableTest, LongRequestsSpanWholeChunksAndAPartialLastOne) {
  ChunkTable& table = Make(40 * kMiB);  // chunks of 16, 16 and 8 MiB
  uint64_t offset = 10 * kMiB;
  auto data = Pattern(30 * kMiB, 7);  // 6 + 16 + 8 MiB
  ASSERT_TRUE(ChunkWrite(allocator_, table, offset, data.data(), data.size()));
  EXPECT_EQ(0, memcmp(table.chunks[1], data.data() + 6 * kMiB, kChunkSize));
  EXPECT_EQ(0, memcmp(table.chunks[2], data.data() + 22 * kMiB, 8 * kMiB));
  std::vector<uint8_t> back(data.size());
  ASSERT_TRUE(ChunkRead(allocator_, table, offset, back.data(), back.size()));
  EXPECT_TRUE(back == data);
}

// Reading what was never written gives zeros and takes no memory: a reader cannot make the
// disk hold memory.
TEST_F(ChunkTableTest, ReadingAnAbsentChunkReadsZerosWithoutTakingIt) {
  ChunkTable& table = Make(20 * kMiB);
  uint8_t byte = 0x42;
  ASSERT_TRUE(ChunkWrite(allocator_, table, 0, &byte, 1));
  const uint64_t live = allocator_.live_bytes();
  std::vector<uint8_t> back(8192 + 1, 0xAA);
  ASSERT_TRUE(ChunkRead(allocator_, table, kChunkSize - 4096, back.data(), 8192));
  EXPECT_TRUE(std::all_of(back.begin(), back.end() - 1, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(0xAA, back.back());
  EXPECT_EQ(nullptr, table.chunks[1]);
  EXPECT_EQ(kChunkSize, ChunkTableAllocatedSize(table));
  EXPECT_EQ(live, allocator_.live_bytes());
  // A read across a present and an absent chunk: the present part as written.
  std::vector<uint8_t> span(2, 0xAA);
  ASSERT_TRUE(ChunkRead(allocator_, table, 0, span.data(), 1));
  EXPECT_EQ(0x42, span[0]);
}

TEST_F(ChunkTableTest, AllocatedSizeCountsOnlyTheRemainderOfThePartialChunk) {
  ChunkTable& table = Make(20 * kMiB);
  uint8_t byte = 1;
  ASSERT_TRUE(ChunkWrite(allocator_, table, 20 * kMiB - 1, &byte, 1));
  EXPECT_EQ(4 * kMiB, ChunkTableAllocatedSize(table));
  EXPECT_EQ(1u, ChunkTablePresentCount(table));
  ASSERT_TRUE(ChunkWrite(allocator_, table, 0, &byte, 1));
  EXPECT_EQ(20 * kMiB, ChunkTableAllocatedSize(table));
  EXPECT_EQ(2u, ChunkTablePresentCount(table));
  EXPECT_EQ(20 * kMiB + 2 * sizeof(uint8_t*) + sizeof(ChunkTable), allocator_.live_bytes());
}

// Chunk 0 holds data, chunk 1 cannot be had: the write fails and leaves both as they were.
TEST_F(ChunkTableTest, AMissingChunkFailsTheWriteWithoutCopying) {
  HeapAllocator allocator;
  ChunkTable* table = ChunkTableCreate(allocator, 32 * kMiB);
  ASSERT_NE(nullptr, table);
  auto before = Pattern(kChunkSize, 3);
  ASSERT_TRUE(ChunkWrite(allocator, *table, 0, before.data(), before.size()));
  uint64_t live = allocator.live_bytes();
  allocator.RefuseAtLeast(kChunkSize);

  std::vector<uint8_t> buffer(8192, 0x5A);
  EXPECT_EQ(status::kInsufficientResources,
            ChunkWriteStatus(allocator, *table, kChunkSize - 4096, buffer.data(), buffer.size()));
  EXPECT_EQ(nullptr, table->chunks[1]);
  EXPECT_EQ(0, memcmp(table->chunks[0], before.data(), before.size())) << "disk changed";
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x5A; })) << "buffer changed";
  EXPECT_EQ(live, allocator.live_bytes());
  EXPECT_EQ(1u, allocator.refused());
  ChunkTableFree(allocator, table);
  EXPECT_EQ(0u, allocator.live_blocks());
}

TEST_F(ChunkTableTest, TakeRefusesIndicesBeyondTheTable) {
  ChunkTable& table = Make(20 * kMiB);
  EXPECT_EQ(nullptr, ChunkTake(allocator_, table, 2));
  EXPECT_EQ(nullptr, ChunkTake(allocator_, table, UINT64_MAX));
  uint8_t* chunk = ChunkTake(allocator_, table, 1);
  ASSERT_NE(nullptr, chunk);
  EXPECT_EQ(chunk, ChunkTake(allocator_, table, 1)) << "a present chunk is not taken twice";
  EXPECT_EQ(4 * kMiB, ChunkTableAllocatedSize(table));
}

// The read and write path walks the record and the array while a paging file may live
// on the disk: both must be non-paged. Chunks are non-paged and cache-aligned.
TEST_F(ChunkTableTest, RecordAndArrayAreNonPagedChunksCacheAligned) {
  using Request = MarkingAllocator::Request;
  MarkingAllocator allocator;
  ChunkTable* table = ChunkTableCreate(allocator, 20 * kMiB);
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(nullptr, table->chunks[0]) << "the array is zeroed";
  EXPECT_EQ(nullptr, table->chunks[1]) << "the array is zeroed";
  ASSERT_NE(nullptr, ChunkTake(allocator, *table, 1));
  ASSERT_NE(nullptr, ChunkTakeUninitialized(allocator, *table, 0));
  EXPECT_EQ((std::vector<Request>{{Pool::kNonPaged, sizeof(ChunkTable)},
                                  {Pool::kNonPaged, 2 * sizeof(uint8_t*)},
                                  {Pool::kNonPagedCacheAligned, 4 * kMiB},
                                  {Pool::kNonPagedCacheAligned, kChunkSize}}),
            allocator.requests);
  ChunkTableFree(allocator, table);
  EXPECT_EQ(0u, allocator.heap.live_blocks());
}

// ChunkTake zero-fills what it takes; ChunkTakeUninitialized leaves the bytes as the pool
// gave them and a present chunk as it is, for a caller that fills the chunk itself.
TEST_F(ChunkTableTest, TakeUninitializedSkipsOnlyTheZeroing) {
  MarkingAllocator allocator;
  ChunkTable* table = ChunkTableCreate(allocator, 40 * kMiB);  // 16, 16 and 8 MiB
  ASSERT_NE(nullptr, table);
  auto all = [](const uint8_t* bytes, uint64_t length, uint8_t value) {
    return std::all_of(bytes, bytes + length, [value](uint8_t b) { return b == value; });
  };

  uint8_t* zeroed = ChunkTake(allocator, *table, 0);
  ASSERT_NE(nullptr, zeroed);
  EXPECT_TRUE(all(zeroed, kChunkSize, 0));

  uint8_t* raw = ChunkTakeUninitialized(allocator, *table, 2);
  ASSERT_NE(nullptr, raw);
  EXPECT_EQ(raw, table->chunks[2]) << "the chunk is entered in the table";
  EXPECT_TRUE(all(raw, 8 * kMiB, MarkingAllocator::kStale));

  auto data = Pattern(8192, 5);
  ASSERT_TRUE(ChunkWrite(allocator, *table, 100, data.data(), data.size()));
  const uint64_t requests = allocator.requests.size();
  EXPECT_EQ(zeroed, ChunkTakeUninitialized(allocator, *table, 0));
  EXPECT_EQ(0, memcmp(zeroed + 100, data.data(), data.size())) << "a present chunk keeps its bytes";
  EXPECT_EQ(requests, allocator.requests.size()) << "a present chunk is not taken again";

  EXPECT_EQ(nullptr, ChunkTakeUninitialized(allocator, *table, 3));
  EXPECT_EQ(nullptr, ChunkTakeUninitialized(allocator, *table, UINT64_MAX));
  allocator.heap.RefuseAtLeast(kChunkSize);
  EXPECT_EQ(nullptr, ChunkTakeUninitialized(allocator, *table, 1));
  EXPECT_EQ(nullptr, table->chunks[1]) << "a refused chunk stays absent";
  EXPECT_EQ(2u, ChunkTablePresentCount(*table));

  ChunkTableFree(allocator, table);
  EXPECT_EQ(0u, allocator.heap.live_blocks());
}

// Requests served in their callers' threads take absent chunks at once: every thread
// must get the same chunk, so no write lands in a chunk that is then dropped (lost data
// and a leak).
TEST_F(ChunkTableTest, ConcurrentTakesOfOneChunkShareIt) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    // A short last chunk: cheap to take, so the threads meet in the take.
    ChunkTable& table = Make(kChunkSize + kThreads * 4096u);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const uint8_t mark[4096] = {static_cast<uint8_t>(t + 1)};
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        EXPECT_TRUE(ChunkWrite(allocator_, table, kChunkSize + t * 4096u, mark, sizeof(mark)));
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      uint8_t back[4096];
      ASSERT_TRUE(ChunkRead(allocator_, table, kChunkSize + t * 4096u, back, sizeof(back)));
      EXPECT_EQ(back[0], t + 1) << "round " << round << ", write of thread " << t << " lost";
    }
    EXPECT_EQ(ChunkTablePresentCount(table), 1u);
    ChunkTableFree(allocator_, table_);
    table_ = nullptr;
    EXPECT_EQ(0u, allocator_.live_blocks()) << "round " << round << ": a losing chunk was not freed";
  }
}

TEST_F(ChunkTableTest, ChunksPresentOnlyWhenEveryChunkUnderTheRangeIs) {
  ChunkTable& table = Make(3 * kChunkSize + 512);
  ASSERT_NE(nullptr, ChunkTake(allocator_, table, 1));
  ASSERT_NE(nullptr, ChunkTake(allocator_, table, 3));
  struct Case {
    uint64_t offset, length;
    bool present;
  } cases[] = {
      {kChunkSize, kChunkSize, true},              // all of chunk 1
      {kChunkSize - 512, 1024, false},             // chunk 0 is absent
      {2 * kChunkSize - 512, 512, true},           // the end of chunk 1
      {2 * kChunkSize - 512, 1024, false},         // into the absent chunk 2
      {3 * kChunkSize, 512, true},                 // the partial last chunk
      {4 * kChunkSize, 512, false},                // past the table
      {0, 0, true},                                // nothing to copy
  };
  for (const Case& c : cases) EXPECT_EQ(ChunksPresent(table, c.offset, c.length), c.present) << c.offset << "+" << c.length;
}

}  // namespace
}  // namespace mv
