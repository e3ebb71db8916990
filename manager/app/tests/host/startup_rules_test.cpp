// The start-up decisions as tables: the clean-up switch, the loader's start, its command
// line and buffer, and the bounded wait while its window is open.
#include "app/startup_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SwitchCase {
  const wchar_t* command_line;
  bool remove_all;
};

TEST(StartupRules, RemoveAllIsACaseInsensitiveSubstring) {
  const SwitchCase cases[] = {
      {L"/removeall", true},
      {L"/REMOVEALL", true},
      {L"/RemoveAll", true},
      {L"\"C:\\Program Files\\Memvault\\Memvault.exe\" /removeAll", true},
      {L"x/removeallx", true},
      {L"--/reMOVEall--", true},
      {L"", false},
      {L"/remove all", false},
      {L"removeall", false},
      {L"/removeal", false},
      {L"\\removeall", false},
      {L"/r e m o v e a l l", false},
  };
  for (const SwitchCase& c : cases) {
    EXPECT_EQ(app::IsRemoveAllCommand(c.command_line), c.remove_all) << std::wstring(c.command_line).size();
  }
}

struct MaskCase {
  uint32_t recorded;    // recorded letters
  uint32_t present;     // present drives
  bool disk_recorded;   // a complete record exists (one without a letter counts)
  bool start_revive;
};

TEST(StartupRules, TheLoaderRunsOnlyWhenARecordedDiskIsNotUp) {
  constexpr uint32_t kC = 1u << 2, kD = 1u << 3, kR = 1u << ('R' - 'A'), kS = 1u << ('S' - 'A');
  const MaskCase cases[] = {
      {0, 0, false, false},               // nothing recorded: nothing to load, no wait
      {0, kC | kD, false, false},         // nothing recorded, drives present
      {0, kC | kD, true, true},           // a disk recorded without a letter: not up as far as we can tell
      {kR, kC | kD, true, true},          // R recorded, not up yet
      {kR, kC | kD, false, true},         // a letter value alone (record incomplete) still counts
      {kR, kC | kD | kR, true, false},    // R is up
      {kR | kS, kC | kS, true, false},    // one of two recorded letters is up
      {kR | kS, kC | kD, true, true},     // neither is up
      {0xFFFFFFFFu, 1u, true, false},     // any shared bit counts
      {kR, 0xFFFFFFFFu & ~kR, true, true},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(app::ShouldStartRevive(c.recorded, c.present, c.disk_recorded), c.start_revive)
        << c.recorded << " " << c.present << " " << c.disk_recorded;
  }
}

TEST(StartupRules, ExecutableFolderKeepsItsLastBackslash) {
  EXPECT_EQ(app::ExecutableFolder(L"C:\\Program Files\\Memvault\\Memvault.exe"), L"C:\\Program Files\\Memvault\\");
  EXPECT_EQ(app::ExecutableFolder(L"C:\\Memvault.exe"), L"C:\\");
  EXPECT_EQ(app::ExecutableFolder(L"Memvault.exe"), L"");
  EXPECT_EQ(app::ExecutableFolder(L"\\\\server\\share\\m.exe"), L"\\\\server\\share\\");
}

TEST(StartupRules, ReviveCommandLineIsQuotedAndFitsTheBuffer) {
  EXPECT_EQ(app::ReviveCommandLine(L"C:\\Program Files\\Memvault\\").value_or(L"none"),
            L"\"C:\\Program Files\\Memvault\\Revive.exe\"");
  EXPECT_EQ(app::ReviveCommandLine(L"").value_or(L"none"), L"\"Revive.exe\"");

  // Quotes and "Revive.exe" take 12 characters; with the terminating zero 259 fit in 260.
  const std::wstring longest_folder = L"C:\\" + std::wstring(259 - 12 - 3, L'a');
  const auto longest = app::ReviveCommandLine(longest_folder);
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->size(), 259u);
  EXPECT_FALSE(app::ReviveCommandLine(longest_folder + L"b").has_value());
  EXPECT_FALSE(app::ReviveCommandLine(std::wstring(5000, L'x')).has_value());
}

TEST(StartupRules, RunHiddenBufferHoldsTheLineAndItsZero) {
  EXPECT_TRUE(app::FitsRunHiddenBuffer(L""));
  EXPECT_TRUE(app::FitsRunHiddenBuffer(std::wstring(259, L'x')));
  EXPECT_FALSE(app::FitsRunHiddenBuffer(std::wstring(260, L'x')));
  EXPECT_FALSE(app::FitsRunHiddenBuffer(std::wstring(1000, L'x')));
}

struct WaitCase {
  const char* name;
  int window_checks_true;  // the window is there for this many looks, then gone
  app::ReviveWaitLimits limits;
  uint32_t waited_ms;
  bool gave_up;
  int sleeps;
  int looks;
};

TEST(StartupRules, ReviveWaitLooksFirstAndIsBounded) {
  const WaitCase cases[] = {
      {"no window: no delay", 0, {}, 0, false, 0, 1},
      {"one look with the window", 1, {}, 3000, false, 1, 2},
      {"gone after five looks", 5, {}, 15000, false, 5, 6},
      {"gone just before the limit", 40, {}, 120000, false, 40, 41},
      {"never gone: two minutes, then on", 1000000, {}, 120000, true, 40, 41},
      {"own limits", 1000000, {500, 1200}, 1500, true, 3, 4},
      {"a zero step does not spin", 1000000, {0, 1000}, 0, true, 0, 1},
  };
  for (const WaitCase& c : cases) {
    int looks = 0;
    std::vector<uint32_t> sleeps;
    const app::ReviveWaitResult result = app::WaitWhileReviveWindow(
        [&] { return looks++ < c.window_checks_true; }, [&](uint32_t ms) { sleeps.push_back(ms); }, c.limits);
    EXPECT_EQ(result.waited_ms, c.waited_ms) << c.name;
    EXPECT_EQ(result.gave_up, c.gave_up) << c.name;
    EXPECT_EQ(static_cast<int>(sleeps.size()), c.sleeps) << c.name;
    EXPECT_EQ(looks, c.looks) << c.name;
    for (uint32_t ms : sleeps) EXPECT_EQ(ms, c.limits.step_ms) << c.name;
  }
}

}  // namespace

namespace {

TEST(InstanceMutex, AccessDeniedMeansAnotherInstanceRunsElevated) {
  struct Case {
    bool handle;
    uint32_t error;
    app::MutexResult result;
  };
  for (const Case& c : {Case{true, 0, app::MutexResult::kCreated}, Case{true, 183, app::MutexResult::kAlreadyExists},
                        Case{false, 5, app::MutexResult::kAlreadyExists}, Case{false, 8, app::MutexResult::kFailed},
                        Case{false, 0, app::MutexResult::kFailed}}) {
    EXPECT_EQ(app::ClassifyInstanceMutex(c.handle, c.error), c.result) << c.handle << " " << c.error;
  }
}

}  // namespace
