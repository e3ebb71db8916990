// The decisions of the program's start, free of Win32 so that they are tested as tables: the
// clean-up command line, whether the loader Revive.exe is started, its command line, and the
// bounded wait while the loader's window is open.
#pragma once

#include <stdint.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

constexpr std::wstring_view kRemoveAllSwitch = L"/removeall";
constexpr const wchar_t* kInstanceMutexName = L"VALTOR_RAM_DISK_CLIENT_3835";
constexpr std::wstring_view kReviveFileName = L"Revive.exe";
constexpr const wchar_t* kReviveWindowClass = L"TfrmReviveMain";
// The characters RunHidden's command-line buffer holds, its terminating zero included.
constexpr size_t kRunHiddenBufferLength = 260;
// How long RunHidden waits for the started program to end.
constexpr uint32_t kRunHiddenWaitMs = 1000;

// The exit code of a clean-up run: 0 when everything was done, else these bits.
constexpr int kCleanUpFoldersNotReleased = 1;  // a moved folder of this user stays moved
constexpr int kCleanUpDisksKept = 2;           // a disk holding moved folders was not removed
constexpr int kCleanUpDiskNotRemoved = 4;      // removing a disk failed
constexpr int kCleanUpNotAdministrator = 8;    // nothing was tried: no administrator rights

enum class MutexResult {
  kCreated,        // this is the first instance; the mutex is held until the process ends
  kAlreadyExists,  // another instance holds it
  kFailed,         // the system refused a mutex for another reason
};

// What creating the instance mutex says: a handle (or none) and the thread's last error.
// An instance running elevated makes the mutex inaccessible to this one: access denied
// (5) then means another instance runs just as "already exists" (183) does.
MutexResult ClassifyInstanceMutex(bool got_handle, uint32_t last_error);

// "/removeall" anywhere in the command line, in any case.
bool IsRemoveAllCommand(std::wstring_view command_line);

// Whether the loader is started (and waited for): a disk is recorded (a recorded letter, or
// a complete record of a disk without one) and none of the recorded letters is a present
// drive. With nothing recorded the loader has nothing to bring back.
bool ShouldStartRevive(uint32_t recorded_letters, uint32_t present_drives, bool disk_recorded);

// The executable's folder: everything up to and including its last backslash ("" when the
// name has none).
std::wstring ExecutableFolder(std::wstring_view executable_name);

// True when the command line and its terminating zero fit RunHidden's buffer.
bool FitsRunHiddenBuffer(std::wstring_view command_line);

// The quoted path of Revive.exe in `folder`, so that a folder with spaces cannot name another
// program; none when it would not fit RunHidden's buffer.
std::optional<std::wstring> ReviveCommandLine(std::wstring_view folder);

struct ReviveWaitLimits {
  uint32_t step_ms = 3000;
  // After this much waiting the start goes on even if the loader's window is still open.
  uint32_t max_total_ms = 120000;
};

struct ReviveWaitResult {
  uint32_t waited_ms = 0;
  bool gave_up = false;  // the window was still there when the limit was reached
};

// While `window_exists` answers true, `sleep` one step and look again, up to the limit. The
// window is looked for first, so without one there is no delay.
ReviveWaitResult WaitWhileReviveWindow(const std::function<bool()>& window_exists,
                                       const std::function<void(uint32_t)>& sleep,
                                       const ReviveWaitLimits& limits = {});

}  // namespace app
