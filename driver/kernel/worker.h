// What the worker's files offer one another (worker*.cpp); the rest of the shell sees
// only what kernel.h declares.
#pragma once

#include "kernel.h"

namespace mvk {

constexpr LONGLONG kMillisecond = 10000;

// The memory limit every disk counts against.
mv::MemoryLimit* DriverMemoryLimit();

// Creates the disk from the context's record; on success context->device is set. The
// disk is not reachable yet: its gate stays closed until the worker publishes it.
NTSTATUS CreateDisk(StartContext* context);
// Makes a created (and recorded) disk reachable; one that comes up while the driver
// unloads removes itself at once.
void PublishDisk(PDEVICE_OBJECT device);

// Reads the image into memory; the disk takes the image path only when the whole file
// was read (worker_load.cpp).
void LoadImage(DeviceExtension* disk, const WCHAR* path, ULONG path_chars);

// Serves the disk's queued requests until removal begins, then removes the disk; never
// returns (worker_requests.cpp).
void RequestLoop(PDEVICE_OBJECT device);
// The next queued request, or nullptr.
PIRP TakeQueued(DeviceExtension* disk);

// A new, empty volume on a serving disk (worker_reformat.cpp). Called by the worker.
NTSTATUS Reformat(DeviceExtension* disk);

// Deletes the disk's image file, its journal and an unfinished new image.
void DeleteImageFile(DeviceExtension* disk);
// The end of the worker: drains the gate, gives back what was queued, releases the disk
// and deletes its device once no handle is left; never returns (worker_removal.cpp).
void RemoveStoppedDisk(PDEVICE_OBJECT device);

// Begins the snapshot a save asks for, when one is waiting (worker_save.cpp). Worker only.
void ServeSnapshotRequest(DeviceExtension* disk);
// Takes the disk's save lock; from the worker the wait also answers a save's request for
// its snapshot.
void AcquireSaveLock(DeviceExtension* disk);

// The disk's save lock held for the scope, taken through AcquireSaveLock.
class SaveLockGuard {
 public:
  explicit SaveLockGuard(DeviceExtension* disk) : disk_(disk) { AcquireSaveLock(disk_); }
  ~SaveLockGuard() { ReleaseLock(&disk_->save.save_lock); }
  SaveLockGuard(const SaveLockGuard&) = delete;
  SaveLockGuard& operator=(const SaveLockGuard&) = delete;

 private:
  DeviceExtension* disk_;
};

}  // namespace mvk
