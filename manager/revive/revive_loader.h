// The loader's course, free of Win32: connect to the driver, look for recorded disks, ask
// the driver to re-create them, then follow each recorded disk's own load progress on timer
// ticks until every one is up and loaded or the time runs out. The window only shows what
// this says: the first disk still loading, and its progress.
#pragma once

#include <stdint.h>

namespace revive {

// What the loader needs of the driver; the real one is Win32DriverSeam.
class DriverSeam {
 public:
  virtual ~DriverSeam() = default;
  // True when the driver answers (its service is started when it is installed but stopped).
  virtual bool Connect() = 0;
  // The slots recorded in the driver's Parameters key that a re-creation would bring back,
  // one bit per slot; a disk re-created from slot n has device number n.
  virtual uint64_t RecordedSlots() = 0;
  virtual bool MountRecordedDisks() = 0;
  // The driver-wide progress; failing when the driver cannot be asked any more.
  virtual bool QueryMountPercent(uint32_t& percent) = 0;
  // Disk `number`'s own load progress; false while there is no such disk (not created yet,
  // or waiting for its image).
  virtual bool QueryDiskPercent(uint32_t number, uint32_t& percent) = 0;
};

enum class Phase { kConnecting, kLoading, kDone };

enum class Outcome {
  kNone,                // not done yet
  kLoaded,              // every recorded disk is up and loaded (or its record went)
  kNoDriver,            // no driver, no service, or a driver of another version
  kNothingRecorded,
  kMountFailed,         // the driver refused the re-creation request
  kProgressUnreadable,  // the progress could not be read any more
  kTimedOut,
};

// The process exit code of each outcome (the manager does not read it; tests do).
int ExitCode(Outcome outcome);

// The whole run is bounded by this, counted from Start; the progress is read this often.
constexpr uint64_t kTimeLimitMs = 120000;
constexpr uint32_t kPollIntervalMs = 250;

class Loader {
 public:
  explicit Loader(DriverSeam& driver, uint64_t time_limit_ms = kTimeLimitMs);

  // Connects, looks for records, asks for their re-creation and reads the progress once.
  // Returns true while loading goes on (then Poll on every timer tick).
  bool Start(uint64_t now_ms);
  // One timer tick. Returns true while loading goes on.
  bool Poll(uint64_t now_ms);

  Phase phase() const { return phase_; }
  Outcome outcome() const { return outcome_; }
  // The progress of the disk shown (the first recorded disk not loaded yet), 0 to 100.
  uint32_t percent() const { return percent_; }
  // Which of the recorded disks is shown (1-based) and how many there are.
  uint32_t shown_disk() const { return shown_disk_; }
  uint32_t disk_count() const { return disk_count_; }

 private:
  bool ReadProgress();
  bool Finish(Outcome outcome);

  DriverSeam& driver_;
  uint64_t time_limit_ms_;
  uint64_t started_ms_ = 0;
  Phase phase_ = Phase::kConnecting;
  Outcome outcome_ = Outcome::kNone;
  uint32_t percent_ = 0;
  uint64_t slots_ = 0;  // recorded when the loader started
  uint32_t shown_disk_ = 0;
  uint32_t disk_count_ = 0;
};

}  // namespace revive
