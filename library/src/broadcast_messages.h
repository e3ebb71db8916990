// The maker's registered window messages: ten names whose numbers every program that
// registers them shares. Only the broadcast message is sent by the library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

namespace hovane {

inline constexpr size_t kMessageCount = 10;

inline constexpr const char* kMessageNames[kMessageCount] = {
    "MORVANE_TERMINATE_MESSAGE", "MORVANE_MINIMUM_MESSAGE",      "MORVANE_MAXIMUM_MESSAGE",
    "MORVANE_RESTOR_MESSAGE",    "MORVANE_RESIZE_MESSAGE",       "MORVANE_POSITION_MESSAGE",
    "MORVANE_ACTIVATE_MESSAGE",  "MORVANE_ALWAYSSONTOP_MESSAGE", "MORVANE_NOTOPMOST_MESSAGE",
    "WM_MORVANE_BROADCAST_MESSAGE",
};

inline constexpr size_t kBroadcastMessageIndex = 9;

// wParam of the broadcast message.
inline constexpr uintptr_t kInstallNotice = 0x55;
inline constexpr uintptr_t kUninstallNotice = 0x155;

// Registers one name with the system; 0 on failure.
using RegisterMessageFn = uint32_t (*)(void* context, const char* name);

// The numbers of the ten messages, registered once per process. Threads that register at
// the same time store the same numbers, so no lock is needed; atomics keep that defined.
class MessageTable {
 public:
  constexpr MessageTable() = default;

  // Registers all ten names unless that was done; false when one fails, so that the next
  // call tries again.
  bool EnsureRegistered(RegisterMessageFn registerMessage, void* context);

  uint32_t Number(size_t index) const { return numbers_[index].load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> numbers_[kMessageCount] = {};
  std::atomic<bool> registered_{false};
};

}  // namespace hovane
