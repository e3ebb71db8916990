#include "revive_loader.h"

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

bool Loader::ReadProgress() {
  uint32_t percent = 0;
  if (!driver_.QueryMountPercent(percent)) return Finish(Outcome::kProgressUnreadable);
  percent_ = percent > 100 ? 100 : percent;
  if (percent_ == 100) return Finish(Outcome::kLoaded);
  return true;
}

bool Loader::Start(uint64_t now_ms) {
  if (phase_ != Phase::kConnecting) return phase_ == Phase::kLoading;
  started_ms_ = now_ms;
  if (!driver_.Connect()) return Finish(Outcome::kNoDriver);
  if (driver_.RecordedDisks() == 0) return Finish(Outcome::kNothingRecorded);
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
