// Removing a disk: its record, image and links deleted when removal starts; its memory,
// links and device released by its worker once nothing is inside its gate and no handle
// is left.
#include "image/image_journal.h"
#include "checks.h"
#include "guards.h"
#include "kernel.h"
#include "worker.h"

namespace mvk {
namespace {

// The sixteenfold growth of the wait for open handles stops here (about 7 minutes).
constexpr LONGLONG kLongestReferenceWaitMs = 409600;

void ReleaseDisk(DeviceExtension* disk) {
  mv::DiskMemoryFree(Allocator(), disk->memory);
  Allocator().Free(disk->dirty_map);
  disk->dirty_map = nullptr;
  if (disk->file_handle != nullptr) {
    ZwClose(disk->file_handle);
    disk->file_handle = nullptr;
  }
  Allocator().Free(disk->file_name.Buffer);
  disk->file_name.Buffer = nullptr;
  disk->state.file_name = nullptr;
  disk->state.file_name_length = 0;
}

}  // namespace

void DeleteImageFile(DeviceExtension* disk) {
  if (disk->image_path_chars == 0) return;
  const auto* path = reinterpret_cast<const char16_t*>(disk->image_path);
  // The journal and an unfinished new image go with it: replayed or renamed later, they
  // would bring the removed disk back.
  mv::SidePath sides[2];
  const bool named = mv::JournalPathOf(path, disk->image_path_chars, &sides[0]) &&
                     mv::TemporaryPathOf(path, disk->image_path_chars, &sides[1]);
  for (const mv::SidePath& side : sides) {
    if (named) ImageFiles().Delete(side.text, side.chars);
  }
  const NTSTATUS status = ImageFiles().Delete(path, disk->image_path_chars);
  // A file that was never saved is not a failure to delete.
  if (!NT_SUCCESS(status) && !mv::FileNotFound(status)) {
    LogLine("[DeleteImageFile...fail to delete: %ls", disk->image_path);
  }
}

void StartDiskRemoval(DeviceExtension* disk) {
  if (InterlockedExchange(&disk->removal_started, 1) != 0) return;
  disk->state.removing = true;
  if (KeGetCurrentIrql() == PASSIVE_LEVEL) {
    if (disk->record_slot != kNoRecord) DeleteDiskRecord(disk->record_slot);
    // Under the save lock: a save under way finishes first, and none starts after.
    {
      SaveLockGuard save(disk);
      DeleteImageFile(disk);
    }
    const UCHAR links = static_cast<UCHAR>(InterlockedExchange(&disk->links_made, 0));
    if (links != 0) RemoveDriveLetterLinks(disk->state.drive_letter, links);
  }
  KeSetEvent(&disk->terminate_event, IO_NO_INCREMENT, FALSE);
  KeSetEvent(&disk->request_event, IO_NO_INCREMENT, FALSE);
}

void RemoveStoppedDisk(PDEVICE_OBJECT device) {
  DeviceExtension* disk = Extension(device);
  const char letter = disk->state.drive_letter != 0 ? static_cast<char>(disk->state.drive_letter) : ' ';
  DbgPrint("VexelDeviceThread: Device %c thread is shutting down.\n", letter);
  // From here no dispatch routine, shutdown or save is inside, and nothing new reaches the
  // queue or the memory.
  DrainGate(disk);
  // Whatever was queued before the gate closed goes back now, each request exactly once.
  for (PIRP irp = TakeQueued(disk); irp != nullptr; irp = TakeQueued(disk)) {
    CompleteRequest(irp, STATUS_NO_MEDIA_IN_DEVICE, 0);
  }
  const UCHAR links = static_cast<UCHAR>(InterlockedExchange(&disk->links_made, 0));
  if (links != 0) RemoveDriveLetterLinks(disk->state.drive_letter, links);
  DbgPrint("VexelDeviceThread: Device %c thread is VexelRemoveDriveLettered.\n", letter);
  ReleaseDisk(disk);

  LONGLONG reference_wait_ms = 100;
  while (disk->open_handles > 0) {
    DbgPrint("VexelDeviceThread: Device %i has %i references. Waiting.\n", static_cast<int>(disk->device_number),
             static_cast<int>(disk->open_handles));
    // The last close sets the request event, so a disk goes as soon as its last handle
    // does, not at the end of a wait that grows sixteenfold each time.
    LARGE_INTEGER timeout;
    timeout.QuadPart = -reference_wait_ms * kMillisecond;
    KeWaitForSingleObject(&disk->request_event, Executive, KernelMode, FALSE, &timeout);
    if (reference_wait_ms < kLongestReferenceWaitMs) reference_wait_ms *= 16;
  }
  DbgPrint("VexelDeviceThread: Deleting device object %c.\n", letter);
  const ULONG number = disk->device_number & 63;
  {
    DisksLockGuard disks;
    g_driver.locks->disks[number] = nullptr;
  }
  IoUnregisterShutdownNotification(device);
  IoDeleteDevice(device);
  // The number is free only once its device name is gone: a create that chose it any
  // earlier would collide with the name.
  InterlockedAnd64(reinterpret_cast<volatile LONG64*>(&g_driver.control.device_bitmap), ~(LONG64{1} << number));
  PsTerminateSystemThread(STATUS_SUCCESS);
}

}  // namespace mvk
