#include "app/run_hidden.h"

#include <windows.h>

#include "app/startup_rules.h"

bool RunHidden(const std::wstring& command_line) {
  if (!app::FitsRunHiddenBuffer(command_line)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // CreateProcessW may write into its command line, so it gets a buffer of its own.
  wchar_t buffer[app::kRunHiddenBufferLength] = {};
  command_line.copy(buffer, command_line.size());

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, buffer, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, app::kRunHiddenWaitMs);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}
