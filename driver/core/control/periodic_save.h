// The periodic save's decisions: its setting, how long it waits, which disks a pass saves,
// and the save state that the query answers with. No kernel here.
#pragma once

#include <stdint.h>

#include "memvault_protocol.h"

namespace mv {

// REG_DWORD as the registry reports it.
constexpr uint32_t kRegDword = 4;

// AutoSaveMinutes as read from the registry: a REG_DWORD of 4 bytes gives the minutes; a
// missing value (found false) or one of another type or size leaves the save off (0).
uint32_t AutoSaveMinutesSetting(bool found, uint32_t type, uint32_t data_length, uint32_t data);

// The relative wait before the next pass, in 100 ns units as the kernel's waits take it
// (negative); 0 when the save is off (wait without a time-out).
int64_t AutoSaveWait(uint32_t minutes);

// Whether a disk holds anything its image file does not: the file does not match the
// memory (never saved, reformatted, a failed or partial save, a short image), or a write
// was served after the last successful save began. Writes are counted as the worker
// finishes them, and a save takes the count before it reads the memory, so a write that
// a save may have missed always counts.
bool ChangedSinceSave(bool image_matches_memory, uint64_t writes_served, uint64_t writes_at_last_save);

enum class PeriodicSave : uint8_t {
  kSave,       // changed since its last save: save it now
  kUnchanged,  // its image holds it already
  kNoImage,    // nothing to save to (no record, or its image did not load)
  kRemoving,   // on its way out
};

PeriodicSave ChoosePeriodicSave(bool has_image_path, bool removing, bool changed);

// One disk's save record as the driver keeps it.
struct DiskSaveRecord {
  int64_t last_saved_time;    // system time of the last successful save, 0 = never
  int64_t last_attempt_time;  // 0 = none
  NtStatus last_status;       // of the last attempt, 0 when none
};

// The answer of IOCTL_RAMDISK_QUERY_SAVE_STATE in the shared buffer, which holds at least
// sizeof(RAMDISK_SAVE_STATE) bytes of output. Information: that size.
uint32_t StoreSaveState(uint8_t* buffer, uint32_t device_number, const DiskSaveRecord& record, bool has_image_path,
                        bool changed, uint32_t autosave_minutes);

// The driver's interval alone (device number RAMDISK_SAVE_ALL_DISKS).
uint32_t StoreAutoSaveOnly(uint8_t* buffer, uint32_t autosave_minutes);

}  // namespace mv
