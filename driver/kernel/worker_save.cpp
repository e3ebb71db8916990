// A disk's saves beside its worker: the snapshot begun between two requests, the save
// lock the worker shares with saves, and the flush of the volume on the disk.
#include "control/device_name.h"
#include "control/request_checks.h"
#include "image/save_image.h"
#include "checks.h"
#include "guards.h"
#include "kernel.h"
#include "worker.h"

namespace mvk {
namespace {

// Asks the disk's worker to begin the snapshot between two of its requests, and waits for
// it, or for the disk to stop serving.
class WorkerSnapshotStarter final : public mv::SnapshotStarter {
 public:
  explicit WorkerSnapshotStarter(DeviceExtension* disk) : disk_(disk) {}

  bool BeginBetweenRequests(mv::SaveSnapshot&, bool whole) override {
    disk_->snapshot_whole = whole;
    KeClearEvent(&disk_->snapshot_begun);
    InterlockedExchange(&disk_->snapshot_state, kSnapshotWanted);
    KeSetEvent(&disk_->snapshot_request, IO_NO_INCREMENT, FALSE);
    KeSetEvent(&disk_->request_event, IO_NO_INCREMENT, FALSE);
    PVOID objects[2] = {&disk_->snapshot_begun, &disk_->terminate_event};
    const NTSTATUS status =
        KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
    if (status == STATUS_WAIT_0) return true;
    // The disk is going. A request the worker has not taken is withdrawn; one it took is
    // begun at once, so wait for that.
    if (InterlockedCompareExchange(&disk_->snapshot_state, kSnapshotIdle, kSnapshotWanted) == kSnapshotWanted) {
      return false;
    }
    KeWaitForSingleObject(&disk_->snapshot_begun, Executive, KernelMode, FALSE, nullptr);
    return true;
  }

 private:
  DeviceExtension* disk_;
};

}  // namespace

// The answer to a save that asks for its snapshot, when one is waiting: begun here, between
// two requests, so no write is half done at the instant.
void ServeSnapshotRequest(DeviceExtension* disk) {
  MV_ASSERT(CurrentThread() == disk->worker_thread);
  if (InterlockedCompareExchange(&disk->snapshot_state, kSnapshotTaken, kSnapshotWanted) != kSnapshotWanted) return;
  // No write is half done in a caller's thread at the instant; from here on writes see the
  // snapshot active and come to the worker, which keeps the copies the save needs.
  {
    FastPathHold hold(disk);
    mv::SnapshotBegin(disk->snapshot, disk->dirty_map, disk->snapshot_whole);
  }
  InterlockedExchange(&disk->snapshot_state, kSnapshotIdle);
  KeSetEvent(&disk->snapshot_begun, IO_NO_INCREMENT, FALSE);
}

// Takes the disk's save lock, which a save holds from before it asks the worker for its
// snapshot until it ends. From the worker itself the wait also answers that request, so the
// worker never waits for a save that waits for it.
void AcquireSaveLock(DeviceExtension* disk) {
  if (CurrentThread() != disk->worker_thread) {
    AcquireLock(&disk->save.save_lock);
    return;
  }
  KeEnterCriticalRegion();
  PVOID objects[2] = {&disk->save.save_lock.free, &disk->snapshot_request};
  for (;;) {
    const NTSTATUS status =
        KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
    if (status == STATUS_WAIT_0) return;
    ServeSnapshotRequest(disk);
  }
}

NTSTATUS SaveDiskImage(DeviceExtension* disk) {
  MV_ASSERT_PASSIVE();
  MV_ASSERT_INSIDE_GATE(disk);
  // The worker begins the snapshot between two of its requests; it cannot wait for itself.
  MV_ASSERT(CurrentThread() != disk->worker_thread);
  NTSTATUS status = STATUS_SUCCESS;
  auto choose = [disk] {
    return mv::ChooseShutdownSave(disk->image_path_chars != 0, disk->removal_started != 0,
                                  disk->memory.block != nullptr, disk->memory.chunks != nullptr);
  };
  mv::ShutdownSave save = choose();
  // Read before the load's outcome, which the worker sets before it ends the load: a save
  // that finds the load over also finds whether it read the image whole.
  const bool loading = *static_cast<volatile bool*>(&disk->state.loading_image);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  if (loading && save != mv::ShutdownSave::kSkip) {
    // The memory holds only part of the image yet; the snapshot would wait for the load
    // anyway, and a load that fails must not be saved. (A disk re-created from its record
    // has no image path until its load ends, so it is not saved meanwhile.)
    PVOID objects[2] = {&disk->load_done, &disk->terminate_event};
    KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, nullptr);
    // A removal may have begun meanwhile.
    save = choose();
  }
  if (save == mv::ShutdownSave::kSkip || *static_cast<volatile bool*>(&disk->load_incomplete)) {
    // A disk whose image was not read whole is never saved: the file keeps the data.
    status = disk->removal_started != 0 ? STATUS_NO_MEDIA_IN_DEVICE : STATUS_INVALID_DEVICE_STATE;
  } else {
    WorkerSnapshotStarter starter(disk);
    // A trim after this point is in the snapshot or marks the next save.
    const bool trimmed = InterlockedExchange(&disk->chunks_trimmed, 0) != 0;
    status = mv::SaveImageNow(Ports(), ImageFiles(), reinterpret_cast<const char16_t*>(disk->image_path),
                              disk->image_path_chars, disk->snapshot, starter, disk->dirty_map,
                              disk->image_matches_memory && !trimmed);
    // Only a save that reached the image lets the next one write just the changes.
    disk->image_matches_memory = NT_SUCCESS(status);
  }
  return status;
}

void FlushDiskVolume(DeviceExtension* disk) {
  MV_ASSERT_PASSIVE();
  WCHAR name_buffer[mv::kDeviceNameMaxChars];
  mv::FormatDeviceName(disk->device_number, reinterpret_cast<char16_t*>(name_buffer), mv::kDeviceNameMaxChars);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, name_buffer);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE volume = nullptr;
  IO_STATUS_BLOCK io;
  // Opening the disk's device opens the volume mounted on it, when there is one; flushing
  // that handle makes the file system write what it caches for the volume.
  NTSTATUS status = ZwCreateFile(&volume, FILE_GENERIC_READ | FILE_GENERIC_WRITE, &attributes, &io, nullptr, 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT,
                                 nullptr, 0);
  if (NT_SUCCESS(status)) {
    status = ZwFlushBuffersFile(volume, &io);
    ZwClose(volume);
  }
  DbgPrint("Memvault: flush of the volume on device %i: %#x\n", static_cast<int>(disk->device_number), status);
}

}  // namespace mvk
