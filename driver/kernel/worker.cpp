// The disk's worker thread: it creates the disk, loads its image, serves its queued
// requests one at a time and at removal releases the disk and deletes its device
// (worker_*.cpp hold each job); here the thread itself and the list unload waits for.
#include "checks.h"
#include "guards.h"
#include "kernel.h"
#include "worker.h"

namespace mvk {
namespace {

constexpr KPRIORITY kWorkerPriority = 16;

// A recorded image that exists but cannot be opened is tried this often, this far apart.
constexpr ULONG kImageOpenAttempts = 24;
constexpr LONGLONG kImageOpenRetryMs = 5000;

void Sleep(LONGLONG milliseconds) {
  LARGE_INTEGER delay;
  delay.QuadPart = -milliseconds * kMillisecond;
  KeDelayExecutionThread(KernelMode, FALSE, &delay);
}

bool Unloading() {
  DisksLockGuard disks;
  return g_driver.locks->unloading;
}

extern "C" void DiskWorker(PVOID start) {
  auto* context = static_cast<StartContext*>(start);
  KeSetPriorityThread(CurrentThread(), kWorkerPriority);
  DbgPrint("VexelDeviceThread: Enter...\n");
  while (g_driver.control_device == nullptr || (g_driver.control_device->Flags & DO_DEVICE_INITIALIZING)) {
    DbgPrint("VexelDeviceThread: Driver still initializing, waiting 100 ms...\n");
    Sleep(100);
  }
  NTSTATUS status = CreateDisk(context);
  // A recorded disk whose image is there but cannot be opened yet is not created, so its
  // record and image stay; the open is tried again for a while (a volume that mounts late,
  // a backup program holding the file), and again at the next mount request or start.
  for (ULONG attempt = 1; !context->waiter && context->image_unavailable && attempt < kImageOpenAttempts; ++attempt) {
    if (attempt == 1) {
      LogLine("Memvault - image of disk %u cannot be opened (%08X); trying again every %u s",
              static_cast<unsigned>(context->record->DeviceNumber), static_cast<unsigned>(status),
              static_cast<unsigned>(kImageOpenRetryMs / 1000));
    }
    if (Unloading()) break;
    Sleep(kImageOpenRetryMs);
    status = CreateDisk(context);
  }
  if (!context->waiter && context->image_unavailable) {
    LogLine("Memvault - image of disk %u still cannot be opened (%08X); record and image kept",
            static_cast<unsigned>(context->record->DeviceNumber), static_cast<unsigned>(status));
  }
  context->start_status = status;
  const bool waiter = context->waiter;
  PDEVICE_OBJECT device = context->device;
  if (!NT_SUCCESS(status)) {
    if (!waiter) {
      InterlockedDecrement(reinterpret_cast<volatile LONG*>(&g_driver.control.mount.loading_count));
      Allocator().Free(context->record);
      Allocator().Free(context);
    } else {
      KeSetEvent(&context->start_event, IO_NO_INCREMENT, FALSE);
    }
    PsTerminateSystemThread(status);
    return;
  }
  DeviceExtension* disk = Extension(device);
  disk->worker_thread = CurrentThread();
  RAMDISK_CREATE_DATA* record = context->record;
  const bool named = record->FileNameLength != 0;
  // The record and the links exist before anyone can reach the disk, so a removal always
  // finds what it must delete.
  if (waiter) RecordNewDisk(disk, *record);
  if (disk->state.drive_letter != 0) {
    disk->links_made = CreateDriveLetterLinks(disk->state.drive_letter, disk->device_number);
  }
  PublishDisk(device);
  // A recorded disk's name is the image path it takes once the image is loaded.
  WCHAR* path = nullptr;
  ULONG path_chars = 0;
  if (!waiter && named && disk->state.vm_disk && disk->file_handle != nullptr) {
    path = disk->file_name.Buffer;
    path_chars = disk->file_name.Length / sizeof(WCHAR);
  }
  if (waiter) {
    KeSetEvent(&context->start_event, IO_NO_INCREMENT, FALSE);
  } else {
    Allocator().Free(record);
    Allocator().Free(context);
  }
  context = nullptr;
  record = nullptr;

  if (disk->state.vm_disk && disk->file_handle != nullptr) {
    LoadImage(disk, path, path_chars);
  } else {
    DbgPrint("VexelDeviceThread - not read image file.\n");
    if (named) {
      // A recorded disk whose image is gone, or a file disk: it does not stay.
      if (disk->started_from_record) {
        InterlockedDecrement(reinterpret_cast<volatile LONG*>(&g_driver.control.mount.loading_count));
      }
      StartDiskRemoval(disk);
    }
  }
  // A memory disk that stays serves reads and writes in its callers' threads from now on;
  // a file disk never does.
  if (disk->state.vm_disk && disk->removal_started == 0) ReleaseFastPath(disk);
  DbgPrint("VexelDeviceThread - %c: enter thread for loop.\n",
           disk->state.drive_letter != 0 ? static_cast<char>(disk->state.drive_letter) : ' ');
  RequestLoop(device);
}

struct WorkerEntry {
  LIST_ENTRY link;
  PETHREAD thread;
};

bool ThreadEnded(PETHREAD thread) {
  LARGE_INTEGER now;
  now.QuadPart = 0;
  return KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, &now) == STATUS_SUCCESS;
}

// Drops the entries of workers that have ended; called with the workers lock held.
void ForgetEndedWorkers() {
  LIST_ENTRY* head = &g_driver.locks->workers;
  for (LIST_ENTRY* entry = head->Flink; entry != head;) {
    auto* worker = CONTAINING_RECORD(entry, WorkerEntry, link);
    entry = entry->Flink;
    if (!ThreadEnded(worker->thread)) continue;
    RemoveEntryList(&worker->link);
    ObDereferenceObject(worker->thread);
    Allocator().Free(worker);
  }
}

}  // namespace

NTSTATUS StartDiskWorker(StartContext* context) {
  auto* worker = static_cast<WorkerEntry*>(Allocator().Allocate(mv::Pool::kNonPaged, sizeof(WorkerEntry)));
  if (worker == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  HANDLE handle = nullptr;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  const bool waiter = context->waiter;
  NTSTATUS status = PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, DiskWorker,
                                         context);
  if (!NT_SUCCESS(status)) {
    Allocator().Free(worker);
    return status;
  }
  // Without a waiter the worker owns and frees the context: it must not be touched here.
  worker->thread = nullptr;
  status = ObReferenceObjectByHandle(handle, SYNCHRONIZE, ThreadObjectType(), KernelMode,
                                     reinterpret_cast<PVOID*>(&worker->thread), nullptr);
  if (NT_SUCCESS(status)) {
    LockGuard workers(&g_driver.locks->workers_lock);
    ForgetEndedWorkers();
    InsertTailList(&g_driver.locks->workers, &worker->link);
  } else {
    // Unreachable for a handle just made; unload could not wait for this worker.
    DbgPrint("Memvault: Cannot reference device thread. (%#x)\n", status);
    Allocator().Free(worker);
  }
  ZwClose(handle);
  if (waiter) KeWaitForSingleObject(&context->start_event, Executive, KernelMode, FALSE, nullptr);
  return STATUS_SUCCESS;
}

void WaitForAllWorkers() {
  for (;;) {
    LIST_ENTRY* entry;
    {
      LockGuard workers(&g_driver.locks->workers_lock);
      entry = IsListEmpty(&g_driver.locks->workers) ? nullptr : RemoveHeadList(&g_driver.locks->workers);
    }
    if (entry == nullptr) return;
    auto* worker = CONTAINING_RECORD(entry, WorkerEntry, link);
    KeWaitForSingleObject(worker->thread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(worker->thread);
    Allocator().Free(worker);
  }
}

}  // namespace mvk
