// Scope guards of the shell's locks and of a disk's gate: taken where they are made,
// given back on every way out of the scope. No exceptions cross them; they only make
// sure no exit forgets the release.
#pragma once

#include "kernel.h"

namespace mvk {

// A stay inside a device's gate (EnterDevice / LeaveDevice). Enter may fail: the device
// is not, or no longer, serving; nothing is left then.
class GateGuard {
 public:
  GateGuard() = default;
  ~GateGuard() {
    if (device_ != nullptr) LeaveDevice(device_);
  }
  GateGuard(const GateGuard&) = delete;
  GateGuard& operator=(const GateGuard&) = delete;

  bool Enter(DeviceExtension* device) {
    if (EnterDevice(device)) device_ = device;
    return device_ != nullptr;
  }

 private:
  DeviceExtension* device_ = nullptr;
};

// An event lock held for the scope.
class LockGuard {
 public:
  explicit LockGuard(EventLock* lock) : lock_(lock) { AcquireLock(lock_); }
  ~LockGuard() { ReleaseLock(lock_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  EventLock* lock_;
};

// The table of disks held for the scope (LockDisks).
class DisksLockGuard {
 public:
  DisksLockGuard() { LockDisks(); }
  ~DisksLockGuard() { UnlockDisks(); }
  DisksLockGuard(const DisksLockGuard&) = delete;
  DisksLockGuard& operator=(const DisksLockGuard&) = delete;
};

// A spin lock held for the scope, at dispatch level.
class SpinLockGuard {
 public:
  explicit SpinLockGuard(PKSPIN_LOCK lock) : lock_(lock) { KeAcquireSpinLock(lock_, &irql_); }
  ~SpinLockGuard() { KeReleaseSpinLock(lock_, irql_); }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;

 private:
  PKSPIN_LOCK lock_;
  KIRQL irql_;
};

// The worker's hold of the fast path for the scope (HoldFastPath / ReleaseFastPath).
class FastPathHold {
 public:
  explicit FastPathHold(DeviceExtension* disk) : disk_(disk) { HoldFastPath(disk_); }
  ~FastPathHold() { ReleaseFastPath(disk_); }
  FastPathHold(const FastPathHold&) = delete;
  FastPathHold& operator=(const FastPathHold&) = delete;

 private:
  DeviceExtension* disk_;
};

// A request's stay inside the fast path (EnterFastPath / LeaveFastPath); entered() is
// false while the worker holds the path.
class FastPathEntry {
 public:
  explicit FastPathEntry(DeviceExtension* disk) : disk_(EnterFastPath(disk) ? disk : nullptr) {}
  ~FastPathEntry() { Leave(); }
  FastPathEntry(const FastPathEntry&) = delete;
  FastPathEntry& operator=(const FastPathEntry&) = delete;

  bool entered() const { return disk_ != nullptr; }
  // Leaves before the end of the scope.
  void Leave() {
    if (disk_ != nullptr) LeaveFastPath(disk_);
    disk_ = nullptr;
  }

 private:
  DeviceExtension* disk_;
};

// What a dispatch routine's work decided: the status and byte count to complete the
// request with, or that it went to the disk's worker, which completes it.
struct RequestOutcome {
  NTSTATUS status;
  ULONG_PTR information;
  bool queued;
};

inline RequestOutcome Completed(NTSTATUS status, ULONG_PTR information = 0) {
  return RequestOutcome{status, information, false};
}

inline RequestOutcome Queued(DeviceExtension* disk, PIRP irp) {
  return RequestOutcome{QueueToWorker(disk, irp), 0, true};
}

// The one place a dispatch routine completes its request. A queued request is the
// worker's from the moment it is queued and is not touched here.
inline NTSTATUS FinishRequest(PIRP irp, const RequestOutcome& outcome) {
  if (outcome.queued) return outcome.status;
  return CompleteRequest(irp, outcome.status, outcome.information);
}

}  // namespace mvk
