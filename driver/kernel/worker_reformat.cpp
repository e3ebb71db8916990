// Reformatting a serving disk: a new, empty volume in place of the old one.
#include "checks.h"
#include "guards.h"
#include "kernel.h"
#include "ntfs/format.h"
#include "worker.h"

namespace mvk {
namespace {

NTSTATUS ReformatHeld(DeviceExtension* disk) {
  // A size that holds no volume: nothing is changed, and the request says so (a format
  // that wrote nothing must not pass for done, nor delete the image).
  if (!mv::VolumeSizeFormattable(mv::DriverFormatParameters(nullptr, nullptr, disk->state.disk_size), Ports())) {
    return STATUS_INVALID_DEVICE_REQUEST;
  }
  if (disk->memory.chunks != nullptr) {
    mv::ChunkTable* fresh = mv::ChunkTableCreate(Allocator(), disk->memory.size, DriverMemoryLimit());
    if (fresh == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    if (!FormatDiskMemory(nullptr, fresh, disk->state.disk_size)) {
      mv::ChunkTableFree(Allocator(), fresh);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    mv::ChunkTable* old = nullptr;
    {
      SaveLockGuard save(disk);
      {
        LockGuard memory(&disk->memory_lock);
        old = disk->memory.chunks;
        disk->memory.chunks = fresh;
      }
      disk->image_matches_memory = false;
      DeleteImageFile(disk);
    }
    mv::ChunkTableFree(Allocator(), old);
  } else {
    SaveLockGuard save(disk);
    FormatDiskMemory(disk->memory.block, nullptr, disk->state.disk_size);
    disk->image_matches_memory = false;
    DeleteImageFile(disk);
  }
  return STATUS_SUCCESS;
}

}  // namespace

// A new, empty volume: through a fresh chunk table that replaces the old one, or in
// place in a contiguous block. No save runs meanwhile (the save lock), and the swap
// happens under the memory lock, so a query beside it sees the old table or the new one,
// never a freed one.
// A fresh table that cannot be had or formatted (no pool, or the memory limit reached while
// the old table still holds its chunks) leaves the disk as it was and fails the request.
NTSTATUS Reformat(DeviceExtension* disk) {
  // No read or write is served in a caller's thread meanwhile: it could land in memory that
  // the format overwrites or the swap frees.
  MV_ASSERT(CurrentThread() == disk->worker_thread);
  FastPathHold hold(disk);
  return ReformatHeld(disk);
}

}  // namespace mvk
