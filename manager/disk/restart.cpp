/*
 * Restarts the machine through a PrivilegeApi. The shutdown privilege is enabled on the process
 * token, a restart is started with flags chosen by mode, and the privilege is dropped again
 * whether or not the restart started.
 */
#include "disk/restart.h"

namespace disk {

namespace {

// On non-NT platforms this reports success without touching a token. AdjustPrivilege succeeds only
// when it returns 0, and an opened token is always closed.
bool SetShutdownPrivilege(PrivilegeApi& api, uint32_t attributes) {
  if (!api.IsNtPlatform()) return true;
  void* token = nullptr;
  if (!api.OpenProcessToken(token)) return false;
  uint64_t luid = 0;
  bool ok = false;
  if (api.LookupShutdownPrivilege(luid)) ok = api.AdjustPrivilege(token, luid, attributes) == 0;
  api.CloseToken(token);
  return ok;
}

}  // namespace

bool EnableShutdownPrivilege(PrivilegeApi& api) { return SetShutdownPrivilege(api, kPrivilegeEnabled); }

void DisableShutdownPrivilege(PrivilegeApi& api) { SetShutdownPrivilege(api, 0); }

bool RestartSystem(PrivilegeApi& api, int mode, uint32_t reason) {
  static constexpr uint32_t kModeFlags[] = {kExitReboot, kExitReboot | kExitForce, kExitReboot | kExitForceIfHung};
  // A mode outside 0..2 is refused before kModeFlags is indexed.
  if (mode < 0 || mode > 2) return false;
  if (!EnableShutdownPrivilege(api)) {
    DisableShutdownPrivilege(api);
    return false;
  }
  const bool started = api.StartRestart(kModeFlags[mode], reason);
  DisableShutdownPrivilege(api);
  return started;
}

}  // namespace disk
