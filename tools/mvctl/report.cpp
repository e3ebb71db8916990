#include "report.h"

#include "memvault_protocol.h"

namespace mvctl {

namespace {
// The system's error codes that the driver control library leaves for a save.
constexpr uint32_t kErrorFileNotFound = 2;  // no such disk
constexpr uint32_t kErrorNotReady = 21;     // the disk is being removed
constexpr uint32_t kErrorBadCommand = 22;   // the disk has no image file
}  // namespace

SaveOutcome ClassifySave(bool saved, uint32_t error) {
  if (saved) return SaveOutcome::kSaved;
  switch (error) {
    case kErrorBadCommand: return SaveOutcome::kNoImage;
    case kErrorFileNotFound:
    case kErrorNotReady: return SaveOutcome::kGone;
    default: return SaveOutcome::kFailed;
  }
}

std::string AutoSaveText(uint32_t minutes) {
  if (minutes == 0) return "off";
  if (minutes == 1) return "every minute";
  return "every " + std::to_string(minutes) + " minutes";
}

std::string LastSavedText(uint32_t flags, uint64_t savedTime, const std::string& when) {
  if ((flags & RAMDISK_SAVE_STATE_HAS_IMAGE) == 0) return "no image";
  if (savedTime != 0) return when;
  return (flags & RAMDISK_SAVE_STATE_CHANGED) == 0 ? "at start" : "never";
}

}  // namespace mvctl
