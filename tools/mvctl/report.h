// mvctl's words for what the driver answers about saves, without Windows so that they are
// tested natively.
#pragma once

#include <stdint.h>

#include <string>

namespace mvctl {

// What became of one disk of `save --all`, from the save's result and last error.
enum class SaveOutcome {
  kSaved,
  kNoImage,  // the disk has no image file (its image did not load at start, or it was never recorded)
  kGone,     // removed, or being removed, since the list was read
  kFailed,
};
SaveOutcome ClassifySave(bool saved, uint32_t error);

// "off", "every minute", "every 15 minutes".
std::string AutoSaveText(uint32_t minutes);

// The list's "Last saved" column from a disk's save state (RAMDISK_SAVE_STATE_* flags and
// the time of its last successful save); `when` is that time as the user reads it.
// "no image" for a disk without an image file, `when` once saved, "at start" for a disk
// whose image was loaded and still holds it, else "never".
std::string LastSavedText(uint32_t flags, uint64_t savedTime, const std::string& when);

}  // namespace mvctl
