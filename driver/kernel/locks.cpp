// The driver's locks: event locks in place of kernel mutexes, and each disk's gate (its
// remove lock).
#include "checks.h"
#include "guards.h"
#include "kernel.h"

namespace mvk {

void InitializeLock(EventLock* lock) { KeInitializeEvent(&lock->free, SynchronizationEvent, TRUE); }

void AcquireLock(EventLock* lock) {
  // A wait without a time-out: not above APC level.
  MV_ASSERT_IRQL_AT_MOST(APC_LEVEL);
  KeEnterCriticalRegion();
  KeWaitForSingleObject(&lock->free, Executive, KernelMode, FALSE, nullptr);
}

void ReleaseLock(EventLock* lock) {
  KeSetEvent(&lock->free, IO_NO_INCREMENT, FALSE);
  KeLeaveCriticalRegion();
}

void KernelSnapshotSync::Initialize() {
  InitializeLock(&lock_);
  KeInitializeEvent(&wake_, SynchronizationEvent, FALSE);
}

void KernelSnapshotSync::Lock() { AcquireLock(&lock_); }
void KernelSnapshotSync::Unlock() { ReleaseLock(&lock_); }

void KernelSnapshotSync::WaitLocked() {
  ReleaseLock(&lock_);
  KeWaitForSingleObject(&wake_, Executive, KernelMode, FALSE, nullptr);
  AcquireLock(&lock_);
}

void KernelSnapshotSync::Wake() { KeSetEvent(&wake_, IO_NO_INCREMENT, FALSE); }

void LockDisks() { AcquireLock(&g_driver.locks->disks_lock); }
void UnlockDisks() { ReleaseLock(&g_driver.locks->disks_lock); }

// The count goes up before the flags are read, and the worker closes the gate before it
// reads the count (both interlocked), so either the entrant sees the gate closed or the
// worker sees the entrant.
bool EnterDevice(DeviceExtension* device) {
  InterlockedIncrement(&device->gate.users);
  if (device->gate.open != 0 && device->removal_started == 0) return true;
  LeaveDevice(device);
  return false;
}

void LeaveDevice(DeviceExtension* device) {
  MV_ASSERT(device->gate.users > 0);
  if (InterlockedDecrement(&device->gate.users) == 0 && device->gate.open == 0) {
    KeSetEvent(&device->gate.drained, IO_NO_INCREMENT, FALSE);
  }
}

void DrainGate(DeviceExtension* device) {
  MV_ASSERT_IRQL_AT_MOST(APC_LEVEL);
  InterlockedExchange(&device->gate.open, 0);
  while (device->gate.users != 0) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -100 * 10000;  // 100 ms: the event is the fast path, the poll a safety net
    KeWaitForSingleObject(&device->gate.drained, Executive, KernelMode, FALSE, &timeout);
  }
}

// As at the gate: the request counts itself before it reads the holds, the worker counts
// its hold before it reads the requests (both interlocked), so one of them sees the other.
bool EnterFastPath(DeviceExtension* disk) {
  InterlockedIncrement(&disk->fast_path.users);
  if (disk->fast_path.holds == 0) return true;
  LeaveFastPath(disk);
  return false;
}

void LeaveFastPath(DeviceExtension* disk) {
  if (InterlockedDecrement(&disk->fast_path.users) == 0 && disk->fast_path.holds != 0) {
    KeSetEvent(&disk->fast_path.drained, IO_NO_INCREMENT, FALSE);
  }
}

void HoldFastPath(DeviceExtension* disk) {
  MV_ASSERT_PASSIVE();
  InterlockedIncrement(&disk->fast_path.holds);
  while (disk->fast_path.users != 0) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -10 * 10000;  // 10 ms: a request inside is one copy; the poll is a safety net
    KeWaitForSingleObject(&disk->fast_path.drained, Executive, KernelMode, FALSE, &timeout);
  }
}

void ReleaseFastPath(DeviceExtension* disk) {
  MV_ASSERT(disk->fast_path.holds > 0);
  InterlockedDecrement(&disk->fast_path.holds);
}

}  // namespace mvk
