// Silent import of a registry file through the system's registry editor.
#include <windows.h>
#include <shellapi.h>

#include "hovane.h"
#include "reg_file.h"

namespace {

bool FileIsReadable(const char* path) {
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// The import writes machine-wide keys; find out before starting it whether that is allowed.
bool MachineSoftwareIsWritable() {
  HKEY software = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_WRITE, &software) != ERROR_SUCCESS) return false;
  RegCloseKey(software);
  return true;
}

// The system's own registry editor by its full path: a bare name would be looked for in the
// current folder first, where anything may lie, and run with the caller's rights. The system
// folder comes first (for a 32-bit caller on 64-bit Windows that is the 32-bit one, whose
// editor writes the 32-bit registry view), then the Windows folder.
bool SystemRegeditPath(char (&path)[hovane::kRegeditPathCapacity]) {
  for (int which = 0; which < 2; ++which) {
    char folder[MAX_PATH];
    const UINT length = which == 0 ? GetSystemDirectoryA(folder, MAX_PATH) : GetWindowsDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !hovane::RegeditPathIn(folder, path)) continue;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int WINAPI RegisterUtlFixedInfo(const char* regFilePath) {
  if (regFilePath == nullptr) return 0;
  char shortPath[hovane::kShortPathCapacity];
  // The answer is the length on success and the size needed when the buffer is too small.
  const DWORD length = GetShortPathNameA(regFilePath, shortPath, hovane::kShortPathCapacity);
  if (length == 0 || length >= hovane::kShortPathCapacity) return 0;
  if (!hovane::IsRegFileShortPath(shortPath)) return 0;
  if (!FileIsReadable(shortPath)) return 0;
  if (!MachineSoftwareIsWritable()) return 0;

  char parameters[hovane::kRegeditParametersCapacity];
  if (!hovane::FormatRegeditParameters(shortPath, parameters)) return 0;
  char regedit[hovane::kRegeditPathCapacity];
  if (!SystemRegeditPath(regedit)) return 0;
  const HINSTANCE started = ShellExecuteA(nullptr, "open", regedit, parameters, nullptr, SW_SHOWNORMAL);
  return hovane::ShellExecuteSucceeded(reinterpret_cast<intptr_t>(started)) ? 1 : 0;
}
