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
      {"dispatch level", [](ReadWriteRoute& r) { r.irql = kDispatchLevel; }, ReadWritePath::kWorker,
       ReadWritePath::kWorker},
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
    if (bits & 8) route.irql = kDispatchLevel;
    EXPECT_EQ(ChooseReadWritePath(route), ReadWritePath::kWorker) << bits;
  }
}

}  // namespace
}  // namespace mv
