// The program's start as one sequence over a seam: the clean-up run ("/removeall"), or the
// interactive run (single instance, the loader and its window, then the forms and the
// message loop). Win32StartupSystem is the real seam; the host tests drive a fake one.
#pragma once

#include <stdint.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup_rules.h"

namespace app {

// A RAM disk as the clean-up run sees it: its device number and drive letter (0: none).
struct RamDisk {
  uint32_t number = 0;
  wchar_t letter = 0;
  // False when the disk could not be asked for its letter: it may hold moved folders.
  bool letter_known = true;
};

class StartupSystem {
 public:
  virtual ~StartupSystem() = default;
  // Whether the process holds administrator rights (the manifest asks for them; a start
  // that bypassed it runs with a filtered token).
  virtual bool HasAdministratorRights() = 0;
  // One message that the program needs administrator rights.
  virtual void ShowAdministratorRightsNeeded() = 0;
  // Reads junc.conf: once the recorded disks are back, so that their moved folders count.
  virtual void LoadJunctions() = 0;
  // The clean-up run: every moved folder of this user back (the release's status), then
  // every RAM disk that holds no moved folder of anyone removed.
  virtual int32_t RemoveAllJunctions() = 0;
  // True when junc.conf records moves whose junction is in place and leads onto a recorded
  // RAM disk that is not up: those folders cannot be moved back now.
  virtual bool MovesOnDisksNotUp() = 0;
  virtual std::vector<RamDisk> ListRamDisks() = 0;
  // True when the disk's hidden "MemvaultRamdisk" folder holds anything (a moved folder of
  // any user), or cannot be read.
  virtual bool HoldsMovedFolders(wchar_t letter) = 0;
  virtual bool RemoveRamDisk(const RamDisk& disk) = 0;
  // Tells what the clean-up run left undone (no window: the debugger's output).
  virtual void Report(const std::wstring& text) = 0;
  virtual MutexResult CreateInstanceMutex() = 0;
  virtual void TerminateApplication() = 0;
  virtual uint32_t RecordedDriveLetters() = 0;
  // Whether the driver's key holds a complete record of some disk (one without a letter
  // counts); asked only when no letter is recorded.
  virtual bool DiskRecorded() = 0;
  virtual uint32_t PresentDrives() = 0;
  virtual std::wstring ExecutableName() = 0;
  virtual bool RunHidden(const std::wstring& command_line) = 0;
  virtual bool ReviveWindowExists() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // Initialises the application, creates the three forms and runs the message loop.
  virtual void RunApplication() = 0;
  // The framework's exception box; null for a thrown value that is no exception (shown with
  // an empty message).
  virtual void ShowException(const std::exception* error) = 0;
};

// The entry point's work; answers the exit code: 0, except for a clean-up run that left
// something undone (the kCleanUp... bits of startup_rules.h).
int RunManager(std::wstring_view command_line, StartupSystem& system, const ReviveWaitLimits& limits = {});

}  // namespace app
