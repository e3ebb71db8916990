// The kernel shell of memvault.sys: the device extension shared by the control device and
// the disks, the driver-wide state, and every routine one file offers another. The
// answers themselves live in the portable core (control/); this layer moves bytes
// between requests and those answers and owns the kernel objects.
#pragma once

#include "ddk.h"
#include "control/control_state.h"
#include "kernel_port.h"
#include "memory/disk_memory.h"

namespace mvk {

constexpr ULONG kControlDeviceType = 0x8372;
constexpr ULONG kImagePathChars = 256;  // 512 bytes
constexpr ULONG kImageDirectoryChars = 250;  // 500 bytes
constexpr ULONG kNoRecord = 0xFFFFFFFF;

enum class DeviceKind : UCHAR { kControl, kDisk };

struct DeviceExtension {
  DeviceKind kind;
  ULONG device_number;  // 0xFFFFFFFF for the control device
  LIST_ENTRY queue;
  KSPIN_LOCK queue_lock;
  KEVENT request_event;    // synchronization: a request was queued
  KEVENT terminate_event;  // notification: removal has begun
  HANDLE file_handle;      // image file until it is read
  mv::DiskMemory memory;
  UNICODE_STRING file_name;  // own copy of the create record's name
  mv::DiskControlState state;
  UCHAR* dirty_map;
  ULONGLONG dirty_map_length;
  PETHREAD worker_thread;
  bool started_from_record;
  ULONG record_slot;  // the registry slot of the disk's record, or kNoRecord
  bool memory_released;
  volatile LONG removal_started;
  volatile LONG open_handles;  // counted here: not every I/O manager keeps ReferenceCount
  WCHAR image_path[kImagePathChars];
  ULONG image_path_chars;
};

struct DriverState {
  PDRIVER_OBJECT driver;
  PDEVICE_OBJECT control_device;
  UNICODE_STRING parameters_path;
  mv::DriverControlState control;
  WCHAR image_directory[kImageDirectoryChars];
  ULONG image_directory_chars;
  KMUTEX format_lock;  // the formatter runs one volume at a time
  // Every disk device by number. A worker clears its entry under the lock before it
  // deletes the device, so a holder of the lock may use any device it finds here.
  PDEVICE_OBJECT disks[64];
  KMUTEX disks_lock;
};

void LockDisks();
void UnlockDisks();

extern DriverState g_driver;

inline DeviceExtension* Extension(PDEVICE_OBJECT device) {
  return static_cast<DeviceExtension*>(device->DeviceExtension);
}

inline NTSTATUS CompleteRequest(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, NT_SUCCESS(status) ? IO_DISK_INCREMENT : IO_NO_INCREMENT);
  return status;
}

// Dispatch routines.
extern "C" {
DRIVER_DISPATCH DispatchCreateClose;
DRIVER_DISPATCH DispatchReadWrite;
DRIVER_DISPATCH DispatchDeviceControl;
DRIVER_DISPATCH DispatchShutdown;
DRIVER_DISPATCH DispatchPnp;
}

// Hands a request to the disk's worker and returns STATUS_PENDING.
NTSTATUS QueueToWorker(DeviceExtension* disk, PIRP irp);

// Worker (worker.cpp).
struct StartContext {
  PDRIVER_OBJECT driver;
  RAMDISK_CREATE_DATA* record;  // paged pool, 56 + FileNameLength bytes
  KEVENT start_event;
  bool waiter;
  NTSTATUS start_status;
  PDEVICE_OBJECT device;
};
// Starts the disk's worker thread; with a waiter, waits for the disk to come up.
NTSTATUS StartDiskWorker(StartContext* context, PETHREAD* thread);
void StartDiskRemoval(DeviceExtension* disk);
// Formats the disk's memory as an empty NTFS volume under the driver-wide lock.
bool FormatDiskMemory(uint8_t* block, mv::ChunkTable* chunks, int64_t disk_size);

// Registry records (records.cpp).
NTSTATUS EnsureServiceKeys(PUNICODE_STRING service_key);
NTSTATUS ReadSettings(PUNICODE_STRING parameters_path, bool at_entry);
void ReadImageDirectory();
void RecordNewDisk(DeviceExtension* disk, const RAMDISK_CREATE_DATA& record);
void DeleteDiskRecord(ULONG device_number);
void RecreateRecordedDisks();

// Drive-letter links (links.cpp).
NTSTATUS CreateDriveLetterLinks(WCHAR letter, ULONG device_number);
NTSTATUS RemoveDriveLetterLinks(WCHAR letter);

// Lets only the system and administrators open the control device (security.cpp).
NTSTATUS ProtectControlDevice(PDEVICE_OBJECT device);

}  // namespace mvk
