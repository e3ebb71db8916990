// The lock and wake-up that a save and the disk's writer share while a snapshot is taken.
// The kernel layer serves it with an event lock and a synchronization event; native tests
// with a mutex and a condition variable.
#pragma once

namespace mv {

class SnapshotSync {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Called with the lock held by the one thread that ever waits (the disk's writer):
  // releases the lock, waits for a Wake (or returns early; callers test again), and takes
  // the lock again. A Wake that came before the wait is not lost.
  virtual void WaitLocked() = 0;
  // Called with the lock held.
  virtual void Wake() = 0;

 protected:
  ~SnapshotSync() = default;
};

}  // namespace mv
