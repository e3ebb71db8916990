/*
 * Turns the registry setting and each disk's save record into the periodic save's decisions and
 * its query answer, with no state of its own. StoreSaveState writes the answer field by field at
 * the protocol's offsets.
 */
#include "control/periodic_save.h"

#include <stddef.h>

#include "control/buffer_fields.h"

namespace mv {

namespace {
// 60 seconds at 10,000,000 units of 100 ns each gives 600,000,000 per minute.
constexpr int64_t kHundredNsPerMinute = 60LL * 10 * 1000 * 1000;
}  // namespace

uint32_t AutoSaveMinutesSetting(bool found, uint32_t type, uint32_t data_length, uint32_t data) {
  if (!found || type != kRegDword || data_length != sizeof(uint32_t)) return 0;
  return data;
}

int64_t AutoSaveWait(uint32_t minutes) {
  // 2^32 minutes in 100 ns units is below 2^62: no overflow.
  return -static_cast<int64_t>(minutes) * kHundredNsPerMinute;
}

bool ChangedSinceSave(bool image_matches_memory, uint64_t writes_served, uint64_t writes_at_last_save) {
  return !image_matches_memory || writes_served != writes_at_last_save;
}

PeriodicSave ChoosePeriodicSave(bool has_image_path, bool removing, bool changed) {
  // Removal is tested first, so a disk on its way out is never chosen for a save, even when it has
  // changed.
  if (removing) return PeriodicSave::kRemoving;
  if (!has_image_path) return PeriodicSave::kNoImage;
  return changed ? PeriodicSave::kSave : PeriodicSave::kUnchanged;
}

uint32_t StoreSaveState(uint8_t* buffer, uint32_t device_number, const DiskSaveRecord& record, bool has_image_path,
                        bool changed, uint32_t autosave_minutes) {
  uint32_t flags = 0;
  if (has_image_path) flags |= RAMDISK_SAVE_STATE_HAS_IMAGE;
  if (changed) flags |= RAMDISK_SAVE_STATE_CHANGED;
  StoreField<uint32_t>(buffer, offsetof(RAMDISK_SAVE_STATE, DeviceNumber), device_number);
  StoreField<int32_t>(buffer, offsetof(RAMDISK_SAVE_STATE, LastSaveStatus), record.last_status);
  StoreField<uint64_t>(buffer, offsetof(RAMDISK_SAVE_STATE, LastSavedTime),
                       static_cast<uint64_t>(record.last_saved_time));
  StoreField<uint64_t>(buffer, offsetof(RAMDISK_SAVE_STATE, LastAttemptTime),
                       static_cast<uint64_t>(record.last_attempt_time));
  StoreField<uint32_t>(buffer, offsetof(RAMDISK_SAVE_STATE, Flags), flags);
  StoreField<uint32_t>(buffer, offsetof(RAMDISK_SAVE_STATE, AutoSaveMinutes), autosave_minutes);
  // The full structure size is returned whatever the flags are.
  return sizeof(RAMDISK_SAVE_STATE);
}

uint32_t StoreAutoSaveOnly(uint8_t* buffer, uint32_t autosave_minutes) {
  // The zeroed record reports times of 0 and a status of 0, with no flags set.
  return StoreSaveState(buffer, RAMDISK_SAVE_ALL_DISKS, DiskSaveRecord{}, false, false, autosave_minutes);
}

}  // namespace mv
