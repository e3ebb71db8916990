#include "startup.h"

namespace app {

int RunManager(std::wstring_view command_line, StartupSystem& system, const ReviveWaitLimits& limits) {
  // Without administrator rights the driver and the system's settings refuse every change:
  // stop before anything changes, or a clean-up run would release the moved folders and then
  // fail to remove their disks.
  if (!system.HasAdministratorRights()) {
    system.ShowAdministratorRightsNeeded();
    return 0;
  }

  if (IsRemoveAllCommand(command_line)) {
    system.RemoveAllJunctions();
    system.RemoveAllDisks();
    return 0;
  }

  if (system.CreateInstanceMutex() == MutexResult::kAlreadyExists) {
    system.TerminateApplication();
    return 0;
  }

  const uint32_t recorded = system.RecordedDriveLetters();
  const uint32_t present = system.PresentDrives();
  if (ShouldStartRevive(recorded, present)) {
    // A folder too long for the loader's command line runs the program without it, as a
    // missing loader does.
    if (const auto revive = ReviveCommandLine(ExecutableFolder(system.ExecutableName()))) {
      system.RunHidden(*revive);
    }
  }
  WaitWhileReviveWindow([&] { return system.ReviveWindowExists(); }, [&](uint32_t ms) { system.Sleep(ms); },
                        limits);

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
