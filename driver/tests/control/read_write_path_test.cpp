#include "control/read_write_path.h"

#include <gtest/gtest.h>

#include "control/control_answer.h"

namespace mv {
namespace {

ReadWriteRoute Serving(bool write) {
  ReadWriteRoute route{};
  route.write = write;
  route.irql = kPassiveLevel;
  route.chunks_present = true;
  route.length = 4096;
  return route;
}

// Every reason a request must go to the worker, alone, for a read and for a write; and
// the requests that stay in the caller's thread.
TEST(ReadWritePathTest, EachReasonForTheWorkerAlone) {
  struct Case {
    const char* what;
    void (*change)(ReadWriteRoute&);
    ReadWritePath read, write;
  };
  const Case cases[] = {
      {"serving, passive", [](ReadWriteRoute&) {}, ReadWritePath::kFast, ReadWritePath::kFast},
      {"held by the worker", [](ReadWriteRoute& r) { r.fast_path_held = true; }, ReadWritePath::kWorker,
       ReadWritePath::kWorker},
      {"snapshot under way", [](ReadWriteRoute& r) { r.snapshot_active = true; }, ReadWritePath::kFast,
       ReadWritePath::kWorker},
      {"read-only disk", [](ReadWriteRoute& r) { r.read_only = true; }, ReadWritePath::kFast,
       ReadWritePath::kWorker},
      {"APC level, chunks present", [](ReadWriteRoute& r) { r.irql = kApcLevel; }, ReadWritePath::kFast,
       ReadWritePath::kFast},
      {"APC level, an absent chunk (a read takes none)",
       [](ReadWriteRoute& r) {
         r.irql = kApcLevel;
         r.chunks_present = false;
       },
       ReadWritePath::kFast, ReadWritePath::kWorker},
      {"passive, a chunk to take", [](ReadWriteRoute& r) { r.chunks_present = false; }, ReadWritePath::kFast,
       ReadWritePath::kFast},
      {"dispatch level, a short read, or a short write into memory that exists",
       [](ReadWriteRoute& r) { r.irql = kDispatchLevel; },
       ReadWritePath::kFast, ReadWritePath::kFast},
      {"dispatch level, the longest short copy",
       [](ReadWriteRoute& r) {
         r.irql = kDispatchLevel;
         r.length = kLongestCopyAtDispatchLevel;
       },
       ReadWritePath::kFast, ReadWritePath::kFast},
      {"dispatch level, a long copy",
       [](ReadWriteRoute& r) {
         r.irql = kDispatchLevel;
         r.length = kLongestCopyAtDispatchLevel + 1;
       },
       ReadWritePath::kWorker, ReadWritePath::kWorker},
      {"dispatch level, an absent chunk",
       [](ReadWriteRoute& r) {
         r.irql = kDispatchLevel;
         r.chunks_present = false;
       },
       ReadWritePath::kFast, ReadWritePath::kWorker},
      {"APC level, a long copy",
       [](ReadWriteRoute& r) {
         r.irql = kApcLevel;
         r.length = 1u << 20;
       },
       ReadWritePath::kFast, ReadWritePath::kFast},
  };
  for (const Case& c : cases) {
    ReadWriteRoute read = Serving(false);
    ReadWriteRoute write = Serving(true);
    c.change(read);
    c.change(write);
    EXPECT_EQ(ChooseReadWritePath(read), c.read) << c.what << " (read)";
    EXPECT_EQ(ChooseReadWritePath(write), c.write) << c.what << " (write)";
  }
}

// Any one reason is enough, whatever else allows the fast path.
TEST(ReadWritePathTest, AnyReasonSendsAWriteToTheWorker) {
  for (unsigned bits = 1; bits < 16; ++bits) {
    ReadWriteRoute route = Serving(true);
    route.fast_path_held = (bits & 1) != 0;
    route.snapshot_active = (bits & 2) != 0;
    route.read_only = (bits & 4) != 0;
    if (bits & 8) {
      route.irql = kDispatchLevel;
      route.length = kLongestCopyAtDispatchLevel + 1;
    }
    EXPECT_EQ(ChooseReadWritePath(route), ReadWritePath::kWorker) << bits;
  }
}

// The level the fake reads, and how often it was read.
uint8_t g_true_level = kPassiveLevel;
int g_level_reads = 0;

uint8_t ReadTrueLevel() {
  ++g_level_reads;
  return g_true_level;
}

// RouteRequest reads the caller's level only when it can change the route, and its route is
// always the one the true level gives: over every flag, five lengths and the three levels.
TEST(ReadWritePathTest, TheLevelIsReadExactlyWhenItCanChangeTheRoute) {
  const uint32_t lengths[] = {512, 4096, kLongestCopyAtDispatchLevel, kLongestCopyAtDispatchLevel + 1, 1u << 20};
  const uint8_t levels[] = {kPassiveLevel, kApcLevel, kDispatchLevel};
  int read = 0;
  int skipped = 0;
  for (unsigned bits = 0; bits < 32; ++bits) {
    for (uint32_t length : lengths) {
      ReadWriteRoute route{};
      route.write = (bits & 1) != 0;
      route.fast_path_held = (bits & 2) != 0;
      route.snapshot_active = (bits & 4) != 0;
      route.read_only = (bits & 8) != 0;
      route.chunks_present = (bits & 16) != 0;
      route.length = length;
      bool differs = false;
      for (uint8_t level : levels) {
        ReadWriteRoute at = route;
        at.irql = level;
        g_true_level = level;
        g_level_reads = 0;
        const ReadWritePath chosen = RouteRequest(route, ReadTrueLevel);
        EXPECT_EQ(chosen, ChooseReadWritePath(at)) << "bits " << bits << ", " << length << " bytes, level " << int{level};
        EXPECT_EQ(g_level_reads, LevelDecidesRoute(route) ? 1 : 0) << "bits " << bits << ", " << length << " bytes";
        ReadWriteRoute lowest = route;
        lowest.irql = kPassiveLevel;
        if (ChooseReadWritePath(at) != ChooseReadWritePath(lowest)) differs = true;
      }
      // Read when, and only when, some level would route it otherwise.
      EXPECT_EQ(LevelDecidesRoute(route), differs) << "bits " << bits << ", " << length << " bytes";
      (LevelDecidesRoute(route) ? read : skipped) += 1;
    }
  }
  EXPECT_GT(read, 0);
  EXPECT_GT(skipped, 0);
  // The point of it: a 4 KiB read, or a 4 KiB write into memory that exists, reads no level.
  EXPECT_FALSE(LevelDecidesRoute(Serving(false)));
  EXPECT_FALSE(LevelDecidesRoute(Serving(true)));
}

}  // namespace
}  // namespace mv
