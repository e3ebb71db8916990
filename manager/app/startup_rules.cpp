/*
 * Decides the start-up's branches from plain values: the instance mutex's outcome, the clean-up
 * switch, whether the loader starts, its quoted command line, and the bounded wait for its window.
 * Only WaitWhileReviveWindow calls out, through the two functions it is given, so each decision is
 * testable without the system.
 */
#include "app/startup_rules.h"

namespace app {

MutexResult ClassifyInstanceMutex(bool got_handle, uint32_t last_error) {
  constexpr uint32_t kAccessDenied = 5;
  constexpr uint32_t kAlreadyExists = 183;
  // 183 wins even when a handle came back; 5 counts only without one: (false, 5) is
  // kAlreadyExists, (false, 8) kFailed.
  if (last_error == kAlreadyExists || (!got_handle && last_error == kAccessDenied)) {
    return MutexResult::kAlreadyExists;
  }
  return got_handle ? MutexResult::kCreated : MutexResult::kFailed;
}

bool IsRemoveAllCommand(std::wstring_view command_line) {
  std::wstring lower(command_line);
  for (wchar_t& c : lower) {
    // Only ASCII capitals are lowered; every other character is left as it is.
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return lower.find(kRemoveAllSwitch) != std::wstring::npos;
}

bool ShouldStartRevive(uint32_t recorded_letters, uint32_t present_drives, bool disk_recorded) {
  // R recorded (bit 17) with C and D present shares no bit, so the loader starts; any shared bit
  // means a recorded disk is up.
  return (disk_recorded || recorded_letters != 0) && (recorded_letters & present_drives) == 0;
}

std::wstring ExecutableFolder(std::wstring_view executable_name) {
  const size_t slash = executable_name.find_last_of(L'\\');
  if (slash == std::wstring_view::npos) return std::wstring();
  return std::wstring(executable_name.substr(0, slash + 1));
}

bool FitsRunHiddenBuffer(std::wstring_view command_line) {
  return command_line.size() < kRunHiddenBufferLength;
}

std::optional<std::wstring> ReviveCommandLine(std::wstring_view folder) {
  std::wstring line;
  line.reserve(folder.size() + kReviveFileName.size() + 2);
  line += L'"';
  line += folder;
  line += kReviveFileName;
  line += L'"';
  if (!FitsRunHiddenBuffer(line)) return std::nullopt;
  return line;
}

ReviveWaitResult WaitWhileReviveWindow(const std::function<bool()>& window_exists,
                                       const std::function<void(uint32_t)>& sleep, const ReviveWaitLimits& limits) {
  ReviveWaitResult result;
  while (window_exists()) {
    // A zero step gives up at once instead of spinning. The limit is checked before each sleep, so
    // waited_ms can pass it by less than one step: 500 and 1200 stop at 1500.
    if (limits.step_ms == 0 || result.waited_ms >= limits.max_total_ms) {
      result.gave_up = true;
      break;
    }
    sleep(limits.step_ms);
    result.waited_ms += limits.step_ms;
  }
  return result;
}

}  // namespace app
