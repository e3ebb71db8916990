// The driver's locks: event locks in place of kernel mutexes, and each disk's gate (its
// remove lock).
#include "kernel.h"

namespace mvk {

void InitializeLock(EventLock* lock) { KeInitializeEvent(&lock->free, SynchronizationEvent, TRUE); }

void AcquireLock(EventLock* lock) {
  KeEnterCriticalRegion();
  KeWaitForSingleObject(&lock->free, Executive, KernelMode, FALSE, nullptr);
}

void ReleaseLock(EventLock* lock) {
  KeSetEvent(&lock->free, IO_NO_INCREMENT, FALSE);
  KeLeaveCriticalRegion();
}

void LockDisks() { AcquireLock(&g_driver.locks->disks_lock); }
void UnlockDisks() { ReleaseLock(&g_driver.locks->disks_lock); }

// The count goes up before the flags are read, and the worker closes the gate before it
// reads the count (both interlocked), so either the entrant sees the gate closed or the
// worker sees the entrant.
bool EnterDisk(DeviceExtension* disk) {
  InterlockedIncrement(&disk->gate.users);
  if (disk->gate.open != 0 && disk->removal_started == 0) return true;
  LeaveDisk(disk);
  return false;
}

void LeaveDisk(DeviceExtension* disk) {
  if (InterlockedDecrement(&disk->gate.users) == 0 && disk->gate.open == 0) {
    KeSetEvent(&disk->gate.drained, IO_NO_INCREMENT, FALSE);
  }
}

}  // namespace mvk
