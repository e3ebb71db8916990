// Registry-side decisions of the driver: the slot of a new disk record, the settings
// read at start, and the flags a record stores.
#pragma once

#include <stdint.h>

#include "memvault_protocol.h"

namespace mv {

constexpr uint32_t kRecordSlots = 64;

constexpr uint32_t kNoRecordSlot = kRecordSlots;
// The lowest slot that is neither complete nor holding an image file (somebody's data);
// kNoRecordSlot when every slot is taken, rather than write over another disk's record.
uint32_t ChooseRecordSlot(const bool complete[kRecordSlots], const bool image_exists[kRecordSlots]);

// Adds each character of a DisallowedDriveLetters value that, upper-cased by clearing
// bit 0x20, lies in A-Z. Letters are only ever added.
void AddDisallowedLetters(const char16_t* text, uint32_t chars, bool disallowed[26]);

// MaxDevices as the driver uses it: capped at 64, 0 stays 0 (no disk can be created).
inline uint32_t CapMaxDevices(uint32_t value) { return value > kMaxDevices ? kMaxDevices : value; }

// Flags<n> of a record: a memory disk of the hard-disk type, dynamic or not.
inline uint32_t RecordFlags(bool dynamic) {
  return RAMDISK_TYPE_VM | RAMDISK_DEVICE_TYPE_HD | (dynamic ? RAMDISK_OPTION_DYNAMIC : 0);
}

// Slots re-created at start walk 0..63 in order and stop once more than `image_count`
// slots were loaded (so at most image_count + 1).
inline bool RecreationWalkDone(uint32_t loaded, uint32_t image_count) { return loaded > image_count; }

}  // namespace mv
