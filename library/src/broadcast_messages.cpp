/*
 * Registers the ten names through the caller's function once, then marks the table done so that
 * later calls return at once.
 */
#include "broadcast_messages.h"

namespace hovane {

bool MessageTable::EnsureRegistered(RegisterMessageFn registerMessage, void* context) {
  if (registered_.load(std::memory_order_acquire)) return true;
  for (size_t index = 0; index < kMessageCount; ++index) {
    const uint32_t number = registerMessage(context, kMessageNames[index]);
    if (number == 0) return false;
    numbers_[index].store(number, std::memory_order_relaxed);
  }
  // The release store makes the numbers visible to any thread whose acquire load above sees true.
  registered_.store(true, std::memory_order_release);
  return true;
}

}  // namespace hovane
