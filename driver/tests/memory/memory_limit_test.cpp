#include "memory/memory_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "heap_allocator.h"
#include "memory/chunk_table.h"
#include "memory/disk_memory.h"

namespace mv {
namespace {

constexpr uint64_t kMiB = 1 << 20;

TEST(MemoryLimit, TakesUpToTheLimitAndNoFurther) {
  struct Step {
    bool give;
    uint64_t bytes;
    bool granted;
    uint64_t held_after;
  };
  struct Case {
    const char* name;
    uint64_t limit;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"exactly the limit", 100, {{false, 60, true, 60}, {false, 40, true, 100}, {false, 1, false, 100}}},
      {"one past the limit", 100, {{false, 60, true, 60}, {false, 41, false, 60}, {false, 40, true, 100}}},
      {"a give makes room", 100, {{false, 100, true, 100}, {false, 16, false, 100}, {true, 16, true, 84},
                                  {false, 16, true, 100}}},
      {"a take larger than the limit", 100, {{false, 101, false, 0}, {false, UINT64_MAX, false, 0}}},
      {"no overflow near the top", UINT64_MAX - 1, {{false, UINT64_MAX - 2, true, UINT64_MAX - 2},
                                                   {false, 2, false, UINT64_MAX - 2},
                                                   {false, 1, true, UINT64_MAX - 1}}},
      {"a zero limit refuses everything but nothing", 0, {{false, 1, false, 0}, {false, 0, true, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryLimit limit;
    MemoryLimitInit(limit, c.limit);
    for (const Step& step : c.steps) {
      if (step.give) {
        MemoryLimitGive(&limit, step.bytes);
      } else {
        EXPECT_EQ(step.granted, MemoryLimitTake(&limit, step.bytes)) << step.bytes;
      }
      EXPECT_EQ(step.held_after, MemoryLimitHeld(limit));
    }
  }
  // No limit bounds nothing.
  EXPECT_TRUE(MemoryLimitTake(nullptr, UINT64_MAX));
  MemoryLimitGive(nullptr, 5);
}

// Two workers taking at once never pass the limit together: each take that succeeds has
// room for it, and exactly as many succeed as fit.
TEST(MemoryLimit, TwoThreadsTakingAtOnceNeverPassTheLimit) {
  constexpr uint64_t kUnit = 16 * kMiB;
  constexpr uint64_t kUnits = 1000;
  MemoryLimit limit;
  MemoryLimitInit(limit, kUnits * kUnit);
  std::atomic<bool> go{false};
  std::atomic<uint64_t> over{0};
  auto taker = [&](uint64_t* granted) {
    while (!go) {
    }
    for (int i = 0; i < 5000; ++i) {
      if (MemoryLimitTake(&limit, kUnit)) {
        ++*granted;
        if (MemoryLimitHeld(limit) > limit.limit) ++over;
      }
    }
  };
  uint64_t granted[2] = {0, 0};
  std::thread a(taker, &granted[0]);
  std::thread b(taker, &granted[1]);
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(kUnits, granted[0] + granted[1]);
  EXPECT_EQ(kUnits * kUnit, MemoryLimitHeld(limit));
  EXPECT_EQ(0u, over.load());

  // Taking and giving back at once, with a third thread watching: the figure never passes
  // the limit and ends where it started.
  MemoryLimitInit(limit, 3 * kUnit);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> seen_over{0};
  std::thread watcher([&] {
    while (!stop) {
      if (MemoryLimitHeld(limit) > limit.limit) ++seen_over;
    }
  });
  auto churn = [&] {
    for (int i = 0; i < 20000; ++i) {
      if (MemoryLimitTake(&limit, kUnit)) MemoryLimitGive(&limit, kUnit);
    }
  };
  std::thread c(churn);
  std::thread d(churn);
  c.join();
  d.join();
  stop = true;
  watcher.join();
  EXPECT_EQ(0u, seen_over.load());
  EXPECT_EQ(0u, MemoryLimitHeld(limit));
}

// Two dynamic disks share one limit: writes of either stop at it with "disk full" and change
// nothing, reads of absent chunks take nothing, and freeing a table gives its memory back.
TEST(MemoryLimit, ChunkTablesShareTheLimitAndWritesBeyondItFailWithDiskFull) {
  HeapAllocator allocator;
  MemoryLimit limit;
  MemoryLimitInit(limit, 2 * kChunkSize + 4 * kMiB);
  ChunkTable* first = ChunkTableCreate(allocator, 4 * kChunkSize, &limit);
  ChunkTable* second = ChunkTableCreate(allocator, kChunkSize + 4 * kMiB, &limit);  // 16 + 4 MiB
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  std::vector<uint8_t> data(4096, 0x3C);
  EXPECT_EQ(status::kSuccess, ChunkWriteStatus(allocator, *first, 0, data.data(), data.size()));
  EXPECT_EQ(status::kSuccess, ChunkWriteStatus(allocator, *first, kChunkSize, data.data(), data.size()));
  EXPECT_EQ(2 * kChunkSize, MemoryLimitHeld(limit));
  // The second disk's 4 MiB last chunk still fits, its 16 MiB first one does not.
  EXPECT_EQ(status::kSuccess, ChunkWriteStatus(allocator, *second, kChunkSize, data.data(), data.size()));
  EXPECT_EQ(status::kDiskFull, ChunkWriteStatus(allocator, *second, 0, data.data(), data.size()));
  EXPECT_EQ(nullptr, second->chunks[0]);
  // A write across a present chunk and one beyond the limit changes neither.
  std::vector<uint8_t> other(8192, 0x77);
  EXPECT_EQ(status::kDiskFull,
            ChunkWriteStatus(allocator, *first, 2 * kChunkSize - 4096, other.data(), other.size()));
  EXPECT_EQ(0x00, first->chunks[1][kChunkSize - 1]);
  EXPECT_EQ(nullptr, first->chunks[2]);
  EXPECT_EQ(2 * kChunkSize + 4 * kMiB, MemoryLimitHeld(limit));
  // Reads of absent chunks still work at the limit and take nothing.
  std::vector<uint8_t> back(8192, 0xEE);
  EXPECT_TRUE(ChunkRead(allocator, *first, 3 * kChunkSize, back.data(), back.size()));
  EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(2 * kChunkSize + 4 * kMiB, MemoryLimitHeld(limit));

  // Loading an image takes its chunks uninitialised: they count the same.
  EXPECT_EQ(nullptr, ChunkTakeUninitialized(allocator, *first, 3));
  EXPECT_EQ(2 * kChunkSize + 4 * kMiB, MemoryLimitHeld(limit));

  // A refused allocation under the limit gives its count back.
  ChunkTableFree(allocator, first);
  EXPECT_EQ(4 * kMiB, MemoryLimitHeld(limit));
  allocator.RefuseAtLeast(kChunkSize);
  EXPECT_EQ(status::kInsufficientResources, ChunkWriteStatus(allocator, *second, 0, data.data(), data.size()));
  EXPECT_EQ(4 * kMiB, MemoryLimitHeld(limit));
  allocator.RefuseAtLeast(UINT64_MAX);
  EXPECT_NE(nullptr, ChunkTakeUninitialized(allocator, *second, 0));
  EXPECT_EQ(kChunkSize + 4 * kMiB, MemoryLimitHeld(limit));
  ChunkTableFree(allocator, second);
  EXPECT_EQ(0u, MemoryLimitHeld(limit));
  EXPECT_EQ(0u, allocator.live_blocks());
}

TEST(MemoryLimit, AContiguousBlockCountsWholeAndIsRefusedBeyondTheLimit) {
  HeapAllocator allocator;
  MemoryLimit limit;
  MemoryLimitInit(limit, 3 * kMiB);
  DiskMemory fits{nullptr, nullptr, 2 * kMiB, nullptr};
  ASSERT_EQ(status::kSuccess, DiskMemoryTakeBlock(allocator, &limit, fits));
  EXPECT_EQ(2 * kMiB, MemoryLimitHeld(limit));
  DiskMemory too_big{nullptr, nullptr, 2 * kMiB, nullptr};
  EXPECT_EQ(status::kQuotaExceeded, DiskMemoryTakeBlock(allocator, &limit, too_big));
  EXPECT_EQ(nullptr, too_big.block);
  EXPECT_EQ(2 * kMiB, MemoryLimitHeld(limit));
  DiskMemory refused{nullptr, nullptr, kMiB, nullptr};
  allocator.RefuseAtLeast(kMiB);
  EXPECT_EQ(status::kNoMemory, DiskMemoryTakeBlock(allocator, &limit, refused));
  EXPECT_EQ(2 * kMiB, MemoryLimitHeld(limit)) << "a refused block is not counted";
  DiskMemoryFree(allocator, fits);
  DiskMemoryFree(allocator, fits);
  EXPECT_EQ(0u, MemoryLimitHeld(limit)) << "given back once";
  EXPECT_EQ(0u, allocator.live_blocks());
}

TEST(MemoryLimit, SettingAndDefault) {
  constexpr uint64_t kPhysical = 8192 * kMiB;
  struct Case {
    bool found;
    uint32_t type, length, megabytes;
    uint64_t expected;
  } cases[] = {
      {true, 4, 4, 64, 64 * kMiB},
      {true, 4, 4, 0xFFFFFFFF, uint64_t{0xFFFFFFFF} * kMiB},
      {false, 0, 0, 0, 6144 * kMiB},  // three quarters
      {true, 4, 4, 0, 6144 * kMiB},
      {true, 1, 4, 64, 6144 * kMiB},   // REG_SZ
      {true, 11, 8, 64, 6144 * kMiB},  // REG_QWORD
      {true, 4, 2, 64, 6144 * kMiB},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, MemoryLimitSetting(c.found, c.type, c.length, c.megabytes, kPhysical))
        << c.found << " " << c.type << " " << c.length << " " << c.megabytes;
  }
  EXPECT_EQ(0u, DefaultMemoryLimit(0));
}

TEST(MemoryLimit, RefusalsAreLoggedAtMostOncePerInterval) {
  MemoryLimit limit;
  MemoryLimitInit(limit, 0);
  const int64_t t = 130000000000000000;
  struct Step {
    int64_t now;
    bool logged;
  } steps[] = {
      {t, true},
      {t + 1, false},
      {t + kLimitLogInterval - 1, false},
      {t + kLimitLogInterval, true},
      {t + kLimitLogInterval + 10, false},
      {t - 5, true},  // the clock was set back: log again rather than stay silent
      {t, false},
  };
  for (const Step& step : steps) EXPECT_EQ(step.logged, MemoryLimitShouldLog(limit, step.now)) << step.now - t;
  MemoryLimit at_zero;
  MemoryLimitInit(at_zero, 0);
  EXPECT_TRUE(MemoryLimitShouldLog(at_zero, 0));
  EXPECT_FALSE(MemoryLimitShouldLog(at_zero, 0));
}

}  // namespace
}  // namespace mv
