#include "app/startup.h"

namespace app {

namespace {

std::wstring DiskName(const RamDisk& disk) {
  if (disk.letter != 0) return std::wstring(1, disk.letter) + L":";
  return L"disk " + std::to_wstring(disk.number);
}

// Releases this user's moved folders, then removes every disk whose hidden folder is empty:
// junc.conf names only the invoking user's moves, and a disk removed with another user's
// folder on it would take that folder's newest copy with it. What cannot be done or checked
// (folders moved onto a recorded disk that is not up, a disk whose letter is unknown) is
// left as it is and reported, so that the uninstaller stops.
int CleanUp(StartupSystem& system) {
  int exit_code = 0;
  system.LoadJunctions();
  const int32_t released = system.RemoveAllJunctions();
  if (released != 0) {
    exit_code |= kCleanUpFoldersNotReleased;
    system.Report(L"Memvault /removeall: moved folders could not all be released (status " +
                  std::to_wstring(released) + L").");
  }
  if (system.MovesOnDisksNotUp()) {
    exit_code |= kCleanUpFoldersNotReleased;
    system.Report(L"Memvault /removeall: folders moved onto RAM disks that are not up could not be moved back.");
  }
  for (const RamDisk& disk : system.ListRamDisks()) {
    if (!disk.letter_known || (disk.letter != 0 && system.HoldsMovedFolders(disk.letter))) {
      exit_code |= kCleanUpDisksKept;
      system.Report(L"Memvault /removeall: " + DiskName(disk) + L" may still hold moved folders; it was not removed.");
      continue;
    }
    if (!system.RemoveRamDisk(disk)) {
      exit_code |= kCleanUpDiskNotRemoved;
      system.Report(L"Memvault /removeall: " + DiskName(disk) + L" could not be removed.");
    }
  }
  return exit_code;
}

}  // namespace

int RunManager(std::wstring_view command_line, StartupSystem& system, const ReviveWaitLimits& limits) {
  // Without administrator rights the driver and the system's settings refuse every change:
  // stop before anything changes, or a clean-up run would release the moved folders and then
  // fail to remove their disks.
  if (!system.HasAdministratorRights()) {
    system.ShowAdministratorRightsNeeded();
    // A script (the uninstaller) must not read a clean-up that did nothing as done.
    return IsRemoveAllCommand(command_line) ? kCleanUpNotAdministrator : 0;
  }
  if (IsRemoveAllCommand(command_line)) return CleanUp(system);

  if (system.CreateInstanceMutex() == MutexResult::kAlreadyExists) {
    system.TerminateApplication();
    return 0;
  }

  const uint32_t recorded = system.RecordedDriveLetters();
  const uint32_t present = system.PresentDrives();
  if (ShouldStartRevive(recorded, present, recorded != 0 || system.DiskRecorded())) {
    // A folder too long for the loader's command line runs the program without it, as a
    // missing loader does.
    if (const auto revive = ReviveCommandLine(ExecutableFolder(system.ExecutableName()))) {
      system.RunHidden(*revive);
    }
  }
  WaitWhileReviveWindow([&] { return system.ReviveWindowExists(); }, [&](uint32_t ms) { system.Sleep(ms); },
                        limits);
  system.LoadJunctions();

  try {
    system.RunApplication();
  } catch (const std::exception& error) {
    system.ShowException(&error);
  } catch (...) {
    system.ShowException(nullptr);
  }
  return 0;
}

}  // namespace app
