// The program's start as one sequence over a seam: the clean-up run ("/removeall"), or the
// interactive run (single instance, the loader and its window, then the forms and the
// message loop). Win32StartupSystem is the real seam; the host tests drive a fake one.
#pragma once

#include <stdint.h>

#include <exception>
#include <string>
#include <string_view>

#include "startup_rules.h"

namespace app {

enum class MutexResult {
  kCreated,        // this is the first instance; the mutex is held until the process ends
  kAlreadyExists,  // another instance holds it
  kFailed,         // the system refused a mutex for another reason
};

class StartupSystem {
 public:
  virtual ~StartupSystem() = default;
  // Whether the process holds administrator rights (the manifest asks for them; a start
  // that bypassed it runs with a filtered token).
  virtual bool HasAdministratorRights() = 0;
  // One message that the program needs administrator rights.
  virtual void ShowAdministratorRightsNeeded() = 0;
  // The clean-up run: every moved folder back, every RAM disk removed; results dropped.
  virtual void RemoveAllJunctions() = 0;
  virtual void RemoveAllDisks() = 0;
  virtual MutexResult CreateInstanceMutex() = 0;
  virtual void TerminateApplication() = 0;
  virtual uint32_t RecordedDriveLetters() = 0;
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

// The entry point's work; answers the exit code (0 on every path).
int RunManager(std::wstring_view command_line, StartupSystem& system, const ReviveWaitLimits& limits = {});

}  // namespace app
