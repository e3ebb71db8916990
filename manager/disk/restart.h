// Restarting the machine after TEMP and TMP were reset: the shutdown privilege of the
// process token is enabled just for the ExitWindowsEx call.
#pragma once

#include <stdint.h>

namespace disk {

// The token and restart calls behind a seam, so that the privilege handling is tested
// without restarting anything.
class PrivilegeApi {
 public:
  virtual ~PrivilegeApi() = default;
  virtual bool IsNtPlatform() = 0;
  // The process token with TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY.
  virtual bool OpenProcessToken(void*& token) = 0;
  // The local identifier of "SeShutdownPrivilege".
  virtual bool LookupShutdownPrivilege(uint64_t& luid) = 0;
  // Sets the privilege's attributes and returns the thread's last error afterwards
  // (ERROR_NOT_ALL_ASSIGNED when the token lacks the privilege).
  virtual uint32_t AdjustPrivilege(void* token, uint64_t luid, uint32_t attributes) = 0;
  virtual void CloseToken(void* token) = 0;
  virtual bool StartRestart(uint32_t flags, uint32_t reason) = 0;
};

// The Windows implementation; only in Windows builds.
PrivilegeApi& SystemPrivilegeApi();

constexpr uint32_t kPrivilegeEnabled = 2;
constexpr uint32_t kExitReboot = 0x02;
constexpr uint32_t kExitForce = 0x04;
constexpr uint32_t kExitForceIfHung = 0x10;

bool EnableShutdownPrivilege(PrivilegeApi& api);
void DisableShutdownPrivilege(PrivilegeApi& api);

// Mode 0: restart; 1: restart, forced; 2: restart, forcing hung programs. True when the
// restart was started. Any other mode starts nothing.
bool RestartSystem(PrivilegeApi& api, int mode, uint32_t reason);

}  // namespace disk

bool EnableShutdownPrivilege();
void DisableShutdownPrivilege();
bool RestartSystem(int mode, uint32_t reason);
