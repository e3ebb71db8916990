// Every save of a disk and what is known of it (time and result), and the periodic save:
// one system thread that wakes at the interval and saves each disk changed since its last
// save, logging each save with its result.
#include "checks.h"
#include "guards.h"
#include "kernel.h"

namespace mvk {

struct AutoSave {
  KEVENT wake;  // synchronization: the interval changed, or the thread is to stop
  volatile LONG minutes;
  volatile LONG stop;
  PETHREAD thread;
  EventLock set_lock;  // one change at a time, so the setting kept and the one used agree
};

namespace {

int64_t Now() {
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  return now.QuadPart;
}

ULONGLONG WritesServed(DeviceExtension* disk) {
  return static_cast<ULONGLONG>(InterlockedCompareExchange64(&disk->writes_served, 0, 0));
}

// Read without the memory lock, which a save holds throughout: a value one change old
// only moves a save to the next pass, and a pass decides under the save lock, beside no
// other save.
bool ChangedSinceSave(DeviceExtension* disk) {
  const bool matches = *static_cast<volatile bool*>(&disk->image_matches_memory);
  ULONGLONG at_save;
  {
    LockGuard record(&disk->save.record_lock);
    at_save = disk->save.writes_at_last_save;
  }
  return mv::ChangedSinceSave(matches, WritesServed(disk), at_save);
}

// The caller holds the disk's save lock.
NTSTATUS SaveHoldingLock(DeviceExtension* disk) {
  // Taken before the save reads the memory: a write served after this point counts as
  // not saved, even if the save caught it.
  const ULONGLONG writes = WritesServed(disk);
  const NTSTATUS status = SaveDiskImage(disk);
  const int64_t now = Now();
  LockGuard record(&disk->save.record_lock);
  disk->save.record.last_attempt_time = now;
  disk->save.record.last_status = status;
  if (NT_SUCCESS(status)) {
    disk->save.record.last_saved_time = now;
    disk->save.writes_at_last_save = writes;
  }
  return status;
}

void SaveIfChanged(DeviceExtension* disk) {
  // The flush comes first, outside the save lock: under Wine the flush needs the thread that
  // delivers requests, which a save on request may hold while it waits for that lock.
  if (disk->image_path_chars != 0 && disk->removal_started == 0 && ChangedSinceSave(disk)) FlushDiskVolume(disk);
  LockGuard save(&disk->save.save_lock);
  const mv::PeriodicSave choice =
      mv::ChoosePeriodicSave(disk->image_path_chars != 0, disk->removal_started != 0, ChangedSinceSave(disk));
  if (choice == mv::PeriodicSave::kSave) {
    const NTSTATUS status = SaveHoldingLock(disk);
    const ULONG number = disk->device_number;
    const char letter = disk->state.drive_letter != 0 ? static_cast<char>(disk->state.drive_letter) : '-';
    if (NT_SUCCESS(status)) {
      LogLine("AutoSave - disk %lu (%c:) saved", number, letter);
    } else {
      LogLine("AutoSave - disk %lu (%c:) save failed with code:%08lX", number, letter, static_cast<ULONG>(status));
    }
  }
}

void SavePass(AutoSave* state) {
  for (ULONG number = 0; number < mv::kMaxDevices; ++number) {
    if (state->stop != 0) return;
    NTSTATUS status;
    DeviceExtension* disk = EnterDiskByNumber(number, &status);
    if (disk == nullptr) continue;
    SaveIfChanged(disk);
    LeaveFoundDisk(disk);
  }
}

extern "C" void AutoSaveThread(PVOID context) {
  auto* state = static_cast<AutoSave*>(context);
  for (;;) {
    const ULONG minutes = static_cast<ULONG>(state->minutes);
    LARGE_INTEGER wait;
    wait.QuadPart = mv::AutoSaveWait(minutes);
    // A new interval counts from the moment it is set.
    const NTSTATUS woke =
        KeWaitForSingleObject(&state->wake, Executive, KernelMode, FALSE, minutes != 0 ? &wait : nullptr);
    if (state->stop != 0) break;
    if (woke == STATUS_TIMEOUT) SavePass(state);
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

}  // namespace

void InitializeSaveState(DeviceExtension* disk) {
  InitializeLock(&disk->save.save_lock);
  InitializeLock(&disk->save.record_lock);
  disk->save.record = mv::DiskSaveRecord{};
  disk->save.writes_at_last_save = 0;
}

NTSTATUS SaveAndRecord(DeviceExtension* disk) {
  MV_ASSERT_INSIDE_GATE(disk);
  LockGuard save(&disk->save.save_lock);
  return SaveHoldingLock(disk);
}

NTSTATUS StartAutoSave(ULONG minutes) {
  auto* state = static_cast<AutoSave*>(Allocator().Allocate(mv::Pool::kNonPaged, sizeof(AutoSave)));
  if (state == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  RtlZeroMemory(state, sizeof(*state));
  KeInitializeEvent(&state->wake, SynchronizationEvent, FALSE);
  InitializeLock(&state->set_lock);
  state->minutes = static_cast<LONG>(minutes);
  HANDLE handle = nullptr;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  NTSTATUS status =
      PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, AutoSaveThread, state);
  if (!NT_SUCCESS(status)) {
    Allocator().Free(state);
    return status;
  }
  status = ObReferenceObjectByHandle(handle, SYNCHRONIZE, ThreadObjectType(), KernelMode,
                                     reinterpret_cast<PVOID*>(&state->thread), nullptr);
  ZwClose(handle);
  if (!NT_SUCCESS(status)) {
    // Unreachable for a handle just made. The thread cannot be waited for, so it ends
    // now and its state stays allocated: it may still read it.
    InterlockedExchange(&state->stop, 1);
    KeSetEvent(&state->wake, IO_NO_INCREMENT, FALSE);
    return status;
  }
  g_driver.autosave = state;
  if (minutes != 0) LogLine("AutoSave - every %lu minute(s)", minutes);
  return STATUS_SUCCESS;
}

void StopAutoSave() {
  AutoSave* state = g_driver.autosave;
  if (state == nullptr) return;
  InterlockedExchange(&state->stop, 1);
  KeSetEvent(&state->wake, IO_NO_INCREMENT, FALSE);
  KeWaitForSingleObject(state->thread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(state->thread);
  g_driver.autosave = nullptr;
  Allocator().Free(state);
}

NTSTATUS SetAutoSaveMinutes(ULONG minutes) {
  AutoSave* state = g_driver.autosave;
  // No thread (it could not be started): a setting that would do nothing is refused.
  if (state == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  LockGuard set(&state->set_lock);
  // Kept first: an interval that would not survive a restart is not taken.
  const NTSTATUS status = WriteAutoSaveMinutes(minutes);
  if (NT_SUCCESS(status)) {
    InterlockedExchange(&state->minutes, static_cast<LONG>(minutes));
    KeSetEvent(&state->wake, IO_NO_INCREMENT, FALSE);
    if (minutes != 0) {
      LogLine("AutoSave - every %lu minute(s)", minutes);
    } else {
      LogLine("AutoSave - off");
    }
  }
  return status;
}

NTSTATUS QuerySaveState(ULONG device_number, uint8_t* buffer, ULONG_PTR* information) {
  const ULONG minutes = g_driver.autosave != nullptr ? static_cast<ULONG>(g_driver.autosave->minutes) : 0;
  if (device_number == RAMDISK_SAVE_ALL_DISKS) {
    *information = mv::StoreAutoSaveOnly(buffer, minutes);
    return STATUS_SUCCESS;
  }
  NTSTATUS status;
  DeviceExtension* disk = EnterDiskByNumber(device_number, &status);
  if (disk == nullptr) return status;
  mv::DiskSaveRecord record;
  {
    LockGuard lock(&disk->save.record_lock);
    record = disk->save.record;
  }
  *information = mv::StoreSaveState(buffer, device_number, record, disk->image_path_chars != 0,
                                    ChangedSinceSave(disk), minutes);
  LeaveFoundDisk(disk);
  return STATUS_SUCCESS;
}

}  // namespace mvk
