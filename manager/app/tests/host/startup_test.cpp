// The entry point's sequence against a fake system that records every call: which run is
// chosen, what the clean-up run leaves out, the single instance, the loader and its window,
// the forms, and how escaping errors are shown.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each override that changes or asks the system appends its name to `calls`, in call order;
// HasAdministratorRights, MovesOnDisksNotUp, HoldsMovedFolders, Report and ExecutableName answer
// from fields without recording, so the expected call lists never name them. The public fields are
// the knobs a case sets before RunManager and the records it reads afterwards.
class FakeStartupSystem : public app::StartupSystem {
 public:
  std::vector<std::string> calls;
  app::MutexResult mutex = app::MutexResult::kCreated;
  uint32_t recorded = 0;
  uint32_t present = 0;
  bool disk_recorded = false;
  std::wstring executable = L"C:\\Program Files\\Memvault\\Memvault.exe";
  // How many looks find the loader's window; 0, the default, means none do, so the wait costs one
  // look.
  int window_looks_with_window = 0;
  // Selects what RunApplication throws: nothing, a std::runtime_error, or an int that no
  // std::exception handler takes.
  enum class Throw { kNothing, kException, kOther } run_throws = Throw::kNothing;
  std::vector<std::wstring> hidden_runs;
  std::vector<uint32_t> sleeps;
  std::vector<std::string> shown_errors;
  // True by default, so every test but the rights test reaches the run it is about.
  bool administrator = true;

  bool HasAdministratorRights() override { return administrator; }
  void ShowAdministratorRightsNeeded() override { calls.push_back("ShowAdministratorRightsNeeded"); }
  // What RemoveAllJunctions answers; any nonzero value sets kCleanUpFoldersNotReleased.
  int32_t release_status = 0;
  std::vector<app::RamDisk> disks;
  std::vector<wchar_t> holding;       // letters whose hidden folder holds moved folders
  std::vector<uint32_t> failing;      // disks whose removal fails
  std::vector<uint32_t> removed;
  std::vector<std::wstring> reports;
  bool moves_on_disks_not_up = false;

  void LoadJunctions() override { calls.push_back("LoadJunctions"); }
  int32_t RemoveAllJunctions() override {
    calls.push_back("RemoveAllJunctions");
    return release_status;
  }
  bool MovesOnDisksNotUp() override { return moves_on_disks_not_up; }
  std::vector<app::RamDisk> ListRamDisks() override {
    calls.push_back("ListRamDisks");
    return disks;
  }
  bool HoldsMovedFolders(wchar_t letter) override {
    return std::find(holding.begin(), holding.end(), letter) != holding.end();
  }
  bool RemoveRamDisk(const app::RamDisk& disk) override {
    calls.push_back("RemoveRamDisk");
    // A listed number fails without being added to `removed`, so `removed` holds only the disks
    // that went.
    if (std::find(failing.begin(), failing.end(), disk.number) != failing.end()) return false;
    removed.push_back(disk.number);
    return true;
  }
  void Report(const std::wstring& text) override { reports.push_back(text); }
  app::MutexResult CreateInstanceMutex() override {
    calls.push_back("CreateInstanceMutex");
    return mutex;
  }
  void TerminateApplication() override { calls.push_back("TerminateApplication"); }
  uint32_t RecordedDriveLetters() override {
    calls.push_back("RecordedDriveLetters");
    return recorded;
  }
  bool DiskRecorded() override {
    calls.push_back("DiskRecorded");
    return disk_recorded;
  }
  uint32_t PresentDrives() override {
    calls.push_back("PresentDrives");
    return present;
  }
  std::wstring ExecutableName() override { return executable; }
  bool RunHidden(const std::wstring& command_line) override {
    calls.push_back("RunHidden");
    hidden_runs.push_back(command_line);
    return false;  // the result is ignored either way
  }
  bool ReviveWindowExists() override {
    calls.push_back("ReviveWindowExists");
    // Post-decrement: 2 answers true, true, then false for every later look, the count going on
    // below zero.
    return window_looks_with_window-- > 0;
  }
  void Sleep(uint32_t ms) override {
    calls.push_back("Sleep");
    sleeps.push_back(ms);
  }
  void RunApplication() override {
    calls.push_back("RunApplication");
    if (run_throws == Throw::kException) throw std::runtime_error("Cannot register window class");
    if (run_throws == Throw::kOther) throw 42;
  }
  void ShowException(const std::exception* error) override {
    calls.push_back("ShowException");
    // A null error records an empty string, as RunManager passes for a thrown value that is no
    // exception.
    shown_errors.push_back(error != nullptr ? error->what() : "");
  }
};

using Calls = std::vector<std::string>;

struct RunCase {
  const char* name;
  const wchar_t* command_line;
  app::MutexResult mutex;
  uint32_t recorded;
  uint32_t present;
  bool disk_recorded;
  int window_looks;
  Calls expected;
};

TEST(Startup, EachRunMakesItsCallsInOrder) {
  constexpr uint32_t kR = 1u << ('R' - 'A'), kC = 1u << 2;
  // The head of each interactive run whose mutex is not already taken; DiskRecorded follows only
  // when recorded is 0, since RunManager asks it only then.
  const Calls normal_start = {"CreateInstanceMutex", "RecordedDriveLetters", "PresentDrives"};
  // Copies the head and appends the tail, so each case spells out only where it differs.
  auto with = [](Calls head, std::initializer_list<const char*> tail) {
    for (const char* call : tail) head.emplace_back(call);
    return head;
  };
  // In the two-look case the loader starts (R recorded, only C present), the window is seen twice,
  // each look followed by a sleep, and the third look ends the wait. A kFailed mutex is not
  // kAlreadyExists, so that start goes on as a first instance would.
  const RunCase cases[] = {
      {"clean-up: no mutex, no window, no loader", L"/removeall", app::MutexResult::kCreated, kR, kC, true, 3,
       {"LoadJunctions", "RemoveAllJunctions", "ListRamDisks"}},
      {"clean-up in capitals, even while another instance runs", L"x /REMOVEALL y", app::MutexResult::kAlreadyExists,
       0, 0, true, 0, {"LoadJunctions", "RemoveAllJunctions", "ListRamDisks"}},
      {"second instance ends at once", L"", app::MutexResult::kAlreadyExists, 0, 0, true, 3,
       {"CreateInstanceMutex", "TerminateApplication"}},
      {"nothing recorded: no loader, no wait, forms", L"", app::MutexResult::kCreated, 0, kC, false, 0,
       with(normal_start, {"DiskRecorded", "ReviveWindowExists", "LoadJunctions", "RunApplication"})},
      {"nothing recorded, a loader window open anyway: it still delays", L"", app::MutexResult::kCreated, 0, kC, false,
       1, with(normal_start, {"DiskRecorded", "ReviveWindowExists", "Sleep", "ReviveWindowExists", "LoadJunctions",
                              "RunApplication"})},
      {"a disk recorded without a letter: loader started", L"", app::MutexResult::kCreated, 0, kC, true, 0,
       with(normal_start, {"DiskRecorded", "RunHidden", "ReviveWindowExists", "LoadJunctions", "RunApplication"})},
      // junc.conf is read only once the loader is done: a disk still loading would lose its lines.
      {"recorded letter not present: loader, then its window twice", L"", app::MutexResult::kCreated, kR, kC, true, 2,
       with(normal_start, {"RunHidden", "ReviveWindowExists", "Sleep", "ReviveWindowExists", "Sleep",
                           "ReviveWindowExists", "LoadJunctions", "RunApplication"})},
      {"recorded letter present: no loader, but its window still delays", L"", app::MutexResult::kCreated, kR,
       kC | kR, true, 1,
       with(normal_start, {"ReviveWindowExists", "Sleep", "ReviveWindowExists", "LoadJunctions", "RunApplication"})},
      {"a mutex the system refused: the run goes on", L"", app::MutexResult::kFailed, kR, kR, true, 0,
       with(normal_start, {"ReviveWindowExists", "LoadJunctions", "RunApplication"})},
  };
  for (const RunCase& c : cases) {
    FakeStartupSystem system;
    system.mutex = c.mutex;
    system.recorded = c.recorded;
    system.present = c.present;
    system.disk_recorded = c.disk_recorded;
    system.window_looks_with_window = c.window_looks;
    // Default limits; with the fake's empty disk list and zero release status the clean-up cases
    // answer 0 as well.
    EXPECT_EQ(app::RunManager(c.command_line, system), 0) << c.name;
    EXPECT_EQ(system.calls, c.expected) << c.name;
    // Every sleep is the default 3000 ms step.
    for (uint32_t ms : system.sleeps) EXPECT_EQ(ms, 3000u) << c.name;
  }
}

// A start that bypassed the manifest: one message, and nothing released, removed, started
// or created, in either run.
TEST(Startup, WithoutAdministratorRightsEachRunShowsOneMessageAndChangesNothing) {
  // A clean-up run says in its exit code that it did nothing; a normal start has shown why.
  const std::pair<const wchar_t*, int> runs[] = {
      {L"/removeall", app::kCleanUpNotAdministrator}, {L"", 0}, {L"/RemoveAll x", app::kCleanUpNotAdministrator}};
  for (const auto& [command_line, exit_code] : runs) {
    FakeStartupSystem system;
    system.administrator = false;
    // Three window looks are armed, so a wait that ran would add its looks and sleeps to the
    // calls.
    system.window_looks_with_window = 3;
    EXPECT_EQ(app::RunManager(command_line, system), exit_code) << command_line;
    // HasAdministratorRights is not recorded, so the message must be the only call: no junctions
    // loaded, mutex created, loader started or forms run.
    EXPECT_EQ(system.calls, Calls{"ShowAdministratorRightsNeeded"});
  }
}

// Traced for the second case: status 11 sets bit 1 and reports; R: holds folders, so it is kept,
// setting bit 2 with a second report; S: and disk 3 go, giving exit code 3 with two reports.
TEST(Startup, CleanUpKeepsEveryDiskThatStillHoldsMovedFoldersAndSaysSoInItsExitCode) {
  struct CleanUpCase {
    const char* name;
    int32_t release_status;
    std::vector<wchar_t> holding;
    std::vector<uint32_t> failing;
    std::vector<uint32_t> removed;
    int exit_code;
    size_t reports;
    bool moves_on_disks_not_up = false;
    bool letter_of_s_known = true;
  };
  // Disk 0 is R:, disk 1 is S:, disk 3 has no letter.
  const CleanUpCase cases[] = {
      {"everything released and removed", 0, {}, {}, {0, 1, 3}, 0, 0},
      {"an unreleased folder keeps its disk", 11, {L'R'}, {}, {1, 3}, app::kCleanUpFoldersNotReleased |
                                                                          app::kCleanUpDisksKept, 2},
      {"another user's folder keeps its disk", 0, {L'S'}, {}, {0, 3}, app::kCleanUpDisksKept, 1},
      {"a removal that fails is reported", 0, {}, {1}, {0, 3}, app::kCleanUpDiskNotRemoved, 1},
      {"folders moved onto a recorded disk that is not up", 0, {}, {}, {0, 1, 3}, app::kCleanUpFoldersNotReleased,
       1, true},
      {"a disk whose letter cannot be asked is kept", 0, {}, {}, {0, 3}, app::kCleanUpDisksKept, 1, false, false},
  };
  for (const CleanUpCase& c : cases) {
    FakeStartupSystem system;
    system.release_status = c.release_status;
    // Disk 3 has letter 0 with its letter known, so HoldsMovedFolders is not asked and it is
    // removed in every case; only S:'s letter_known varies.
    system.disks = {{0, L'R'}, {1, L'S', c.letter_of_s_known}, {3, 0}};
    system.holding = c.holding;
    system.failing = c.failing;
    system.moves_on_disks_not_up = c.moves_on_disks_not_up;
    EXPECT_EQ(app::RunManager(L"/removeall", system), c.exit_code) << c.name;
    EXPECT_EQ(system.removed, c.removed) << c.name;
    // One report per thing left undone, so the count pins which checks fired.
    EXPECT_EQ(system.reports.size(), c.reports) << c.name;
    // junc.conf is read before anything is released, in the clean-up run too.
    EXPECT_EQ(system.calls.front(), "LoadJunctions") << c.name;
  }
}

TEST(Startup, ReviveIsTheQuotedFileBesideTheProgram) {
  FakeStartupSystem system;
  // The folder holds a space; the quotes keep the whole path one program name. disk_recorded with
  // nothing recorded or present is enough to start the loader.
  system.executable = L"C:\\Program Files\\Mem vault\\Memvault.exe";
  system.disk_recorded = true;
  app::RunManager(L"", system);
  ASSERT_EQ(system.hidden_runs.size(), 1u);
  EXPECT_EQ(system.hidden_runs[0], L"\"C:\\Program Files\\Mem vault\\Revive.exe\"");
}

TEST(Startup, AFolderTooLongForTheBufferRunsWithoutTheLoader) {
  FakeStartupSystem system;
  // A 300-character folder makes the loader's line too long for the 260-character buffer: no
  // loader, yet the start reaches the forms.
  system.executable = L"C:\\" + std::wstring(300, L'f') + L"\\Memvault.exe";
  system.disk_recorded = true;
  EXPECT_EQ(app::RunManager(L"", system), 0);
  EXPECT_TRUE(system.hidden_runs.empty());
  EXPECT_EQ(system.calls.back(), "RunApplication");
}

TEST(Startup, ALoaderWindowThatStaysIsWaitedForTwoMinutesAtMost) {
  FakeStartupSystem system;
  // The window never goes: 120000 / 3000 gives 40 sleeps, and the 41st look gives up.
  system.window_looks_with_window = 1000000;
  EXPECT_EQ(app::RunManager(L"", system), 0);
  EXPECT_EQ(system.sleeps.size(), 40u);
  EXPECT_EQ(system.calls.back(), "RunApplication");
}

TEST(Startup, ErrorsEscapingTheFormsAreShownAndTheExitCodeStaysZero) {
  struct ThrowCase {
    FakeStartupSystem::Throw kind;
    std::vector<std::string> shown;
  };
  const ThrowCase cases[] = {
      {FakeStartupSystem::Throw::kNothing, {}},
      {FakeStartupSystem::Throw::kException, {"Cannot register window class"}},
      {FakeStartupSystem::Throw::kOther, {""}},
  };
  // A fresh fake per case; kNothing must leave shown_errors empty, so ShowException is not called
  // when nothing escapes.
  for (const ThrowCase& c : cases) {
    FakeStartupSystem system;
    system.run_throws = c.kind;
    EXPECT_EQ(app::RunManager(L"", system), 0);
    EXPECT_EQ(system.shown_errors, c.shown);
  }
}

}  // namespace
