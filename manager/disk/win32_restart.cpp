// The restart's seam on Windows: the process token and ExitWindowsEx.
#include <windows.h>

#include "disk/restart.h"

namespace disk {

namespace {

class Win32PrivilegeApi final : public PrivilegeApi {
 public:
  bool IsNtPlatform() override {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // When the version query fails, the platform is taken to be NT, so the privilege path is still
    // tried.
    if (!GetVersionExW(&info)) return true;
#pragma GCC diagnostic pop
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  }

  bool OpenProcessToken(void*& token) override {
    HANDLE handle = nullptr;
    if (!::OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &handle)) return false;
    token = handle;
    return true;
  }

  bool LookupShutdownPrivilege(uint64_t& luid) override {
    LUID value = {};
    if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &value)) return false;
    // HighPart goes to the upper 32 bits and LowPart to the lower; HighPart is cast through
    // uint32_t first so that a negative value does not sign-extend over the low half.
    // AdjustPrivilege splits the number back the same way.
    luid = (static_cast<uint64_t>(static_cast<uint32_t>(value.HighPart)) << 32) | value.LowPart;
    return true;
  }

  uint32_t AdjustPrivilege(void* token, uint64_t luid, uint32_t attributes) override {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid.LowPart = static_cast<DWORD>(luid);
    privileges.Privileges[0].Luid.HighPart = static_cast<LONG>(luid >> 32);
    privileges.Privileges[0].Attributes = attributes;
    // AdjustTokenPrivileges can succeed and still set ERROR_NOT_ALL_ASSIGNED, so the last error is
    // cleared first and read after success; a failure that left no error code is reported as
    // ERROR_GEN_FAILURE so that it never reads as success.
    SetLastError(ERROR_SUCCESS);
    if (!AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) {
      const DWORD error = GetLastError();
      return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
    }
    return GetLastError();
  }

  void CloseToken(void* token) override {
    // Keeps AdjustPrivilege's last error readable after the handle is closed, since CloseHandle
    // may overwrite it.
    const DWORD error = GetLastError();
    CloseHandle(token);
    SetLastError(error);
  }

  bool StartRestart(uint32_t flags, uint32_t reason) override { return ExitWindowsEx(flags, reason) != 0; }
};

}  // namespace

PrivilegeApi& SystemPrivilegeApi() {
  // One instance for the process, built on first use.
  static Win32PrivilegeApi api;
  return api;
}

}  // namespace disk

// Callers that pass no seam always get the Windows implementation.
bool EnableShutdownPrivilege() { return disk::EnableShutdownPrivilege(disk::SystemPrivilegeApi()); }
void DisableShutdownPrivilege() { disk::DisableShutdownPrivilege(disk::SystemPrivilegeApi()); }
bool RestartSystem(int mode, uint32_t reason) { return disk::RestartSystem(disk::SystemPrivilegeApi(), mode, reason); }
