// The loader's course against a fake driver: a table of driver behaviours, each run from
// Start through timer ticks until the loader is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "revive/revive_loader.h"

namespace revive {
namespace {

constexpr int kFails = -1;   // the driver cannot be asked any more
constexpr int kAbsent = -2;  // the disk is not up (yet)
constexpr int kGone = -3;    // its record went away

class FakeDriver : public DriverSeam {
 public:
  bool connects = true;
  uint64_t recorded = 1;
  bool mounts = true;
  // Per recorded slot, in slot order: answers for each progress read of that disk; the last
  // one repeats.
  std::vector<std::vector<int>> answers = {{100}};
  std::string calls;
  int percent_reads = 0;

  bool Connect() override {
    Log("connect");
    return connects;
  }
  uint64_t RecordedSlots() override {
    if (calls.find("recorded") == std::string::npos) Log("recorded");
    uint64_t slots = recorded;
    int disk = 0;
    for (uint32_t slot = 0; slot < 64; ++slot) {
      if ((recorded & (uint64_t{1} << slot)) == 0) continue;
      if (Answer(disk++, reads_of_[slot]) == kGone && reads_of_[slot] > 0) slots &= ~(uint64_t{1} << slot);
    }
    return slots;
  }
  bool MountRecordedDisks() override {
    Log("mount");
    return mounts;
  }
  bool QueryMountPercent(uint32_t& percent) override {
    percent = 100;
    return !driver_gone_;
  }
  bool QueryDiskPercent(uint32_t number, uint32_t& percent) override {
    if (calls.find("percent") == std::string::npos) Log("percent");
    ++percent_reads;
    const int answer = Answer(DiskIndex(number), reads_of_[number]++);
    if (answer == kFails) driver_gone_ = true;
    if (answer < 0) return false;
    percent = static_cast<uint32_t>(answer);
    return true;
  }

 private:
  int Answer(int disk, int read) const {
    const std::vector<int>& list = answers[static_cast<size_t>(disk)];
    return list[std::min<size_t>(static_cast<size_t>(read), list.size() - 1)];
  }
  int DiskIndex(uint32_t number) const {
    int index = 0;
    for (uint32_t slot = 0; slot < number; ++slot) index += (recorded >> slot) & 1;
    return index;
  }
  void Log(const char* call) {
    if (!calls.empty()) calls += ' ';
    calls += call;
  }
  int reads_of_[64] = {};
  bool driver_gone_ = false;
};

struct Case {
  const char* name;
  bool connects;
  uint64_t recorded;
  bool mounts;
  std::vector<std::vector<int>> answers;
  uint64_t tick_ms;
  Outcome outcome;
  const char* calls;
  int ticks;          // timer ticks until the loader was done (0: done in Start)
  int percent_reads;  // progress requests made
  uint32_t percent;   // the last progress shown
  uint32_t shown;     // the disk shown last (1-based)
};

constexpr uint64_t kSlot2 = uint64_t{1} << 2;
constexpr uint64_t kSlots0And5 = (uint64_t{1} << 0) | (uint64_t{1} << 5);

const Case kCases[] = {
    {"no driver", false, 1, true, {{100}}, 250, Outcome::kNoDriver, "connect", 0, 0, 0, 0},
    {"nothing recorded", true, 0, true, {{100}}, 250, Outcome::kNothingRecorded, "connect recorded", 0, 0, 0, 0},
    {"mount refused", true, kSlot2, false, {{100}}, 250, Outcome::kMountFailed, "connect recorded mount", 0, 0, 0, 1},
    {"loaded before the first tick", true, kSlot2, true, {{100}}, 250, Outcome::kLoaded,
     "connect recorded mount percent", 0, 1, 100, 1},
    {"loads over three ticks", true, kSlot2, true, {{0, 40, 80, 100}}, 250, Outcome::kLoaded,
     "connect recorded mount percent", 3, 4, 100, 1},
    {"an answer above 100 counts as 100", true, kSlot2, true, {{10, 250}}, 250, Outcome::kLoaded,
     "connect recorded mount percent", 1, 2, 100, 1},
    {"a disk not up yet is waited for", true, kSlot2, true, {{kAbsent, kAbsent, 30, 100}}, 250, Outcome::kLoaded,
     "connect recorded mount percent", 3, 4, 100, 1},
    // Each disk shows its own progress: the second starts again from 0 after the first.
    {"two disks, one after the other", true, kSlots0And5, true, {{50, 100}, {0, 60, 100}}, 250, Outcome::kLoaded,
     "connect recorded mount percent", 3, 7, 100, 2},
    {"a disk whose record goes is not waited for", true, kSlots0And5, true, {{100}, {kAbsent, kGone}}, 250,
     Outcome::kLoaded, "connect recorded mount percent", 1, 3, 100, 2},
    {"progress unreadable at once", true, kSlot2, true, {{kFails}}, 250, Outcome::kProgressUnreadable,
     "connect recorded mount percent", 0, 1, 0, 1},
    {"progress unreadable later keeps the last value", true, kSlot2, true, {{10, 20, kFails}}, 250,
     Outcome::kProgressUnreadable, "connect recorded mount percent", 2, 3, 20, 1},
    // 480 ticks of 250 ms reach the 120 s limit: the 480th reads nothing.
    {"stuck at 50 times out", true, kSlot2, true, {{50}}, 250, Outcome::kTimedOut, "connect recorded mount percent",
     480, 480, 50, 1},
    {"slow ticks time out on the limit, not on a count", true, kSlot2, true, {{0, 30}}, 60000, Outcome::kTimedOut,
     "connect recorded mount percent", 2, 2, 30, 1},
    {"reaching 100 on the last tick before the limit loads", true, kSlot2, true, {{0, 0, 100}}, 59999,
     Outcome::kLoaded, "connect recorded mount percent", 2, 3, 100, 1},
};

class LoaderTable : public testing::TestWithParam<Case> {};

TEST_P(LoaderTable, RunsToItsOutcome) {
  const Case& c = GetParam();
  FakeDriver driver;
  driver.connects = c.connects;
  driver.recorded = c.recorded;
  driver.mounts = c.mounts;
  driver.answers = c.answers;
  Loader loader(driver);
  EXPECT_EQ(loader.phase(), Phase::kConnecting);

  const uint64_t start = 5000;
  bool running = loader.Start(start);
  int ticks = 0;
  while (running && ticks < 100000) {
    ++ticks;
    running = loader.Poll(start + static_cast<uint64_t>(ticks) * c.tick_ms);
    if (running) {
      EXPECT_EQ(loader.phase(), Phase::kLoading);
    }
  }
  EXPECT_EQ(loader.phase(), Phase::kDone);
  EXPECT_EQ(loader.outcome(), c.outcome);
  EXPECT_EQ(driver.calls, c.calls);
  EXPECT_EQ(ticks, c.ticks);
  EXPECT_EQ(driver.percent_reads, c.percent_reads);
  EXPECT_EQ(loader.percent(), c.percent);
  EXPECT_EQ(loader.shown_disk(), c.shown);

  // Once done, neither a tick nor a second start asks the driver anything.
  const std::string calls = driver.calls;
  const int reads = driver.percent_reads;
  EXPECT_FALSE(loader.Poll(start + 10 * kTimeLimitMs));
  EXPECT_FALSE(loader.Start(start + 10 * kTimeLimitMs));
  EXPECT_EQ(driver.calls, calls);
  EXPECT_EQ(driver.percent_reads, reads);
  EXPECT_EQ(loader.outcome(), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Driver, LoaderTable, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(Loader, TickBeforeStartAsksNothing) {
  FakeDriver driver;
  Loader loader(driver);
  EXPECT_FALSE(loader.Poll(1000));
  EXPECT_EQ(driver.calls, "");
  EXPECT_EQ(loader.phase(), Phase::kConnecting);
  EXPECT_EQ(loader.outcome(), Outcome::kNone);
}

TEST(Loader, LimitCountsFromStartAcrossAWrappedClockStart) {
  // GetTickCount64 does not wrap, but a start near the top of the range must not make
  // the elapsed time look huge or negative.
  FakeDriver driver;
  driver.answers = {{5}};
  Loader loader(driver, 1000);
  const uint64_t start = UINT64_MAX - 500;
  ASSERT_TRUE(loader.Start(start));
  EXPECT_TRUE(loader.Poll(start + 400));
  EXPECT_FALSE(loader.Poll(start + 1000));
  EXPECT_EQ(loader.outcome(), Outcome::kTimedOut);
}

TEST(Loader, EveryOutcomeHasItsOwnExitCodeAndLoadedIsZero) {
  const Outcome outcomes[] = {Outcome::kNone,        Outcome::kLoaded,          Outcome::kNoDriver,
                              Outcome::kNothingRecorded, Outcome::kMountFailed, Outcome::kProgressUnreadable,
                              Outcome::kTimedOut};
  std::set<int> codes;
  for (Outcome outcome : outcomes) codes.insert(ExitCode(outcome));
  EXPECT_EQ(codes.size(), std::size(outcomes));
  EXPECT_EQ(ExitCode(Outcome::kLoaded), 0);
}

}  // namespace
}  // namespace revive
