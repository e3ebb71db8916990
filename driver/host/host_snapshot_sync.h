// The snapshot's lock and wake-up on a host: a mutex and a condition variable.
#pragma once

#include <condition_variable>
#include <mutex>

#include "port/snapshot_sync.h"

namespace mv {

class HostSnapshotSync final : public SnapshotSync {
 public:
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }
  void WaitLocked() override {
    std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
    if (!woken_) wake_.wait(held);
    woken_ = false;
    held.release();
  }
  void Wake() override {
    woken_ = true;
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace mv
