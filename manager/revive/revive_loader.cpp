#include "revive/revive_loader.h"

#include <bit>

namespace revive {

int ExitCode(Outcome outcome) {
  switch (outcome) {
    case Outcome::kLoaded: return 0;
    case Outcome::kNoDriver: return 1;
    case Outcome::kNothingRecorded: return 2;
    case Outcome::kMountFailed: return 3;
    case Outcome::kProgressUnreadable: return 4;
    case Outcome::kTimedOut: return 5;
    case Outcome::kNone: break;
  }
  return 6;
}

Loader::Loader(DriverSeam& driver, uint64_t time_limit_ms) : driver_(driver), time_limit_ms_(time_limit_ms) {}

bool Loader::Finish(Outcome outcome) {
  phase_ = Phase::kDone;
  outcome_ = outcome;
  return false;
}

// A disk whose record went away (its image was missing, so the driver removed it again) is
// not waited for; one not up yet is, with progress 0.
bool Loader::ReadProgress() {
  const uint64_t still_recorded = slots_ & driver_.RecordedSlots();
  uint32_t index = 0;
  for (uint32_t slot = 0; slot < 64; ++slot) {
    if ((slots_ & (uint64_t{1} << slot)) == 0) continue;
    ++index;
    if ((still_recorded & (uint64_t{1} << slot)) == 0) continue;
    uint32_t percent = 0;
    if (!driver_.QueryDiskPercent(slot, percent)) {
      // No such disk yet; if the driver cannot be asked at all, nothing will come.
      uint32_t ignored = 0;
      if (!driver_.QueryMountPercent(ignored)) return Finish(Outcome::kProgressUnreadable);
      percent = 0;
    }
    if (percent >= 100) continue;
    percent_ = percent;
    shown_disk_ = index;
    return true;
  }
  percent_ = 100;
  return Finish(Outcome::kLoaded);
}

bool Loader::Start(uint64_t now_ms) {
  if (phase_ != Phase::kConnecting) return phase_ == Phase::kLoading;
  started_ms_ = now_ms;
  if (!driver_.Connect()) return Finish(Outcome::kNoDriver);
  slots_ = driver_.RecordedSlots();
  if (slots_ == 0) return Finish(Outcome::kNothingRecorded);
  disk_count_ = static_cast<uint32_t>(std::popcount(slots_));
  shown_disk_ = 1;
  if (!driver_.MountRecordedDisks()) return Finish(Outcome::kMountFailed);
  phase_ = Phase::kLoading;
  // Disks whose images are small may be up already: then there is nothing to wait for.
  return ReadProgress();
}

bool Loader::Poll(uint64_t now_ms) {
  if (phase_ != Phase::kLoading) return false;
  // Connecting may have taken a while (a service start), so the limit counts from Start.
  if (now_ms - started_ms_ >= time_limit_ms_) return Finish(Outcome::kTimedOut);
  return ReadProgress();
}

}  // namespace revive
