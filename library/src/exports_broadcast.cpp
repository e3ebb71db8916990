// Install and uninstall notices to every top-level window.
#include <windows.h>

#include "broadcast_messages.h"
#include "hovane.h"

namespace {

// Both exports share this table; constinit gives it its zero state before any code runs, with no
// dynamic initialiser.
constinit hovane::MessageTable g_messages;

uint32_t RegisterMessage(void*, const char* name) { return RegisterWindowMessageA(name); }

int Broadcast(uintptr_t notice) {
  if (!g_messages.EnsureRegistered(&RegisterMessage, nullptr)) return 0;
  const UINT message = g_messages.Number(hovane::kBroadcastMessageIndex);
  // HWND_BROADCAST posts to every top-level window, with wParam carrying kInstallNotice or
  // kUninstallNotice; a failed post answers 0.
  return PostMessageA(HWND_BROADCAST, message, static_cast<WPARAM>(notice), 0) ? 1 : 0;
}

}  // namespace

extern "C" int WINAPI BroadcastInstallMsg() { return Broadcast(hovane::kInstallNotice); }

extern "C" int WINAPI BroadcastUninstallMsg() { return Broadcast(hovane::kUninstallNotice); }
