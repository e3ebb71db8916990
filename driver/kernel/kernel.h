// The kernel shell of memvault.sys: the device extension shared by the control device and
// the disks, the driver-wide state, and every routine one file offers another. The
// answers themselves live in the portable core (control/); this layer moves bytes
// between requests and those answers and owns the kernel objects.
#pragma once

#include "ddk.h"
#include "control/control_state.h"
#include "image/save_snapshot.h"
#include "control/periodic_save.h"
#include "kernel_port.h"
#include "memory/disk_memory.h"
#include "port/requester_security.h"

namespace mvk {

constexpr ULONG kControlDeviceType = 0x8372;
constexpr ULONG kImagePathChars = 256;  // 512 bytes
constexpr ULONG kImageDirectoryChars = 250;  // 500 bytes
constexpr ULONG kNoRecord = 0xFFFFFFFF;

enum class DeviceKind : UCHAR { kControl, kDisk };

// A lock that behaves the same on Windows and under Wine 8, whose KeReleaseMutex does not
// wake a thread already waiting: a synchronization event, set while the lock is free.
// Holders stay at PASSIVE_LEVEL (the formatter and the image code open files) inside a
// critical region, so a suspended holder cannot block the lock. Non-paged memory only.
struct EventLock {
  KEVENT free;
};
void InitializeLock(EventLock* lock);
void AcquireLock(EventLock* lock);
void ReleaseLock(EventLock* lock);

// Requests in flight against a device (its remove lock). On a disk: every dispatch routine
// and the shutdown and save routines enter it for as long as they touch the disk; the
// worker closes it and waits for it to drain before it frees the disk's memory or deletes
// the device; closed until the disk is fully created and recorded. On the control device:
// requests and opens enter it; unload closes and drains it before it waits for the workers,
// so no create can start a worker after that wait.
struct DiskGate {
  volatile LONG users;
  volatile LONG open;     // 1 from the end of creation until removal begins
  KEVENT drained;         // synchronization: the last user left a closed gate
};

// Reads and writes served in the caller's thread (read_write.cpp), shared among themselves
// and excluded by the worker's holds: no interlocked operation beyond two per request, and
// a request never waits here; while the path is held it goes to the worker instead. Held
// from creation until the disk serves, and around anything of the worker's that must not
// run beside a copy: the begin of a save's snapshot, a reformat, and every free or
// replacement of chunks.
struct FastPath {
  volatile LONG users;  // requests inside now
  volatile LONG holds;  // the worker's holds
  KEVENT drained;       // synchronization: the last request left a held path
};

// Counts of served reads and writes by path, in the order of RAMDISK_IO_PATHS.
enum IoPathCount { kFastReads, kFastWrites, kWorkerReads, kWorkerWrites, kIoPathCounts };

// The lock and wake-up a save shares with the disk's worker (image/save_snapshot.h).
class KernelSnapshotSync final : public mv::SnapshotSync {
 public:
  void Initialize();
  void Lock() override;
  void Unlock() override;
  void WaitLocked() override;
  void Wake() override;

 private:
  EventLock lock_;
  KEVENT wake_;  // synchronization: the save finished a block the worker may wait for
};

// A save's request that the worker begin its snapshot between two requests.
constexpr LONG kSnapshotIdle = 0;
constexpr LONG kSnapshotWanted = 1;
constexpr LONG kSnapshotTaken = 2;

// What the driver knows of a disk's saves (autosave.cpp). Every save holds `save_lock`
// across the save and its record (and a periodic one across its decision too), so two
// saves of one disk never overlap and the record describes the last of them.
struct SaveState {
  EventLock save_lock;
  EventLock record_lock;  // held only to read or write `record` and `writes_at_last_save`
  mv::DiskSaveRecord record;
  ULONGLONG writes_at_last_save;  // `writes_served` when the last successful save began
};

// Bits of a disk's drive-letter links that it created itself; only these are deleted.
constexpr UCHAR kLocalLinkMade = 0x1;
constexpr UCHAR kGlobalLinkMade = 0x2;

struct DeviceExtension {
  DeviceKind kind;
  ULONG device_number;  // 0xFFFFFFFF for the control device
  PDEVICE_OBJECT self;
  LIST_ENTRY queue;
  KSPIN_LOCK queue_lock;
  KEVENT request_event;    // synchronization: a request was queued (control device: last handle closed)
  KEVENT terminate_event;  // notification: removal has begun
  DiskGate gate;
  FastPath fast_path;
  volatile LONG64 io_paths[kIoPathCounts];
  // Held by whoever reads the memory's layout beside the worker (the query) and by the
  // worker while it swaps the chunk table at reformat: held briefly. A save does not need
  // it: it holds the save lock (`save`), which the reformat waits for.
  EventLock memory_lock;
  PKTHREAD worker_thread;  // the disk's worker, once the disk exists
  // The snapshot of the save under way (idle between saves); the worker reads it at every
  // write. Asked for through snapshot_state and snapshot_request, answered by snapshot_begun.
  mv::SaveSnapshot snapshot;
  KernelSnapshotSync snapshot_sync;
  volatile LONG snapshot_state;  // kSnapshotIdle / kSnapshotWanted / kSnapshotTaken
  bool snapshot_whole;
  KEVENT snapshot_request;  // synchronization: a save asks for its snapshot
  KEVENT snapshot_begun;    // synchronization: the worker began it
  // The image could not be read whole: the disk shows what was read, refuses writes and is
  // never saved, so its image stays as it is.
  bool load_incomplete;
  KEVENT load_done;  // notification: the image load ended (set from the start when there is none)
  HANDLE file_handle;      // image file until it is read
  mv::DiskMemory memory;
  UNICODE_STRING file_name;  // own copy of the create record's name
  mv::DiskControlState state;
  UCHAR* dirty_map;          // non-paged: the read/write path touches it
  ULONGLONG dirty_map_length;
  bool started_from_record;
  ULONG record_slot;  // the registry slot of the disk's record, or kNoRecord
  // The image file holds exactly what the memory held when it was loaded or last saved
  // whole; only then may a save write just the blocks written since.
  bool image_matches_memory;
  // A trim gave chunks back since the last save began: the next save writes the image whole,
  // which stores them as absent (a save of the changed blocks can only zero their places).
  volatile LONG chunks_trimmed;
  volatile LONG links_made;  // kLocalLinkMade | kGlobalLinkMade, taken whole when deleted
  volatile LONG removal_started;
  volatile LONG open_handles;  // counted here: not every I/O manager keeps ReferenceCount
  WCHAR image_path[kImagePathChars];
  ULONG image_path_chars;
  // Writes the worker has finished serving; the periodic save compares it with the count
  // at the last save.
  volatile LONG64 writes_served;
  SaveState save;
};

// What the driver keeps in non-paged pool: MmPageEntireDriver makes the image's own data
// pageable, and waiting on a dispatcher object that is paged out can fault.
struct DriverLocks {
  EventLock format_lock;  // the formatter runs one volume at a time
  // Every disk device by number. A worker clears its entry under the lock before it
  // deletes the device; a holder of the lock may enter the gate of any disk it finds.
  EventLock disks_lock;
  PDEVICE_OBJECT disks[64];
  bool unloading;  // set under disks_lock: a disk that comes up now removes itself
  // The disks' records in the registry (the slots and "ImageCounts"): a new disk chooses
  // and fills its slot, a removal deletes one, a mount walks them, one at a time. Only the
  // workers lock is taken while it is held (a mount starting a worker); unload takes it
  // inside the disks lock.
  EventLock records_lock;
  // Every worker thread started, referenced, so that unload can wait for each one.
  EventLock workers_lock;
  LIST_ENTRY workers;
  // What all disks together may hold (MaxMemoryMB): every chunk and block counts against
  // it. Here because the write path changes it, also while a paging file lives on a disk.
  mv::MemoryLimit memory_limit;
};

struct AutoSave;

struct DriverState {
  PDRIVER_OBJECT driver;
  PDEVICE_OBJECT control_device;
  UNICODE_STRING parameters_path;
  mv::DriverControlState control;
  WCHAR image_directory[kImageDirectoryChars];
  ULONG image_directory_chars;
  // The folder's value was there but too long for the image paths: disks are not recorded.
  bool image_directory_too_long;
  DriverLocks* locks;  // non-paged
  // Device numbers chosen by a disk being created, not yet in the device bitmap: two
  // creates at once never pick the same number, and no memory is taken for a number in use.
  volatile LONG64 reserved_numbers;
  // Record slots of disks created on request, from the record's writing to its deletion
  // (both under the records lock): a mount must not start a second disk from one of them,
  // also before the disk is in the table of disks.
  volatile LONG64 claimed_slots;
  AutoSave* autosave;  // the periodic save's thread and interval (non-paged)
};

void LockDisks();
void UnlockDisks();

// Enters the device's gate; false when the device is not (or no longer) serving.
bool EnterDevice(DeviceExtension* device);
void LeaveDevice(DeviceExtension* device);
// Closes the gate and waits until nobody is inside.
void DrainGate(DeviceExtension* device);

// A request enters the fast path, or learns that it is held (false: the worker serves it).
bool EnterFastPath(DeviceExtension* disk);
void LeaveFastPath(DeviceExtension* disk);
// The worker's exclusive hold: no request is inside the fast path until the release, and
// new ones go to the worker. Passive level; holds nest.
void HoldFastPath(DeviceExtension* disk);
void ReleaseFastPath(DeviceExtension* disk);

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

// Whether `file` was opened on `device` by this driver with write access (recorded at
// its open). A file object of another owner (a file system's) answers false.
bool HandleMayChange(PDEVICE_OBJECT device, PFILE_OBJECT file);

// Hands a request to the disk's worker and returns STATUS_PENDING.
NTSTATUS QueueToWorker(DeviceExtension* disk, PIRP irp);

// Worker (worker.cpp).
struct StartContext {
  PDRIVER_OBJECT driver;
  RAMDISK_CREATE_DATA* record;  // paged pool, 56 + FileNameLength bytes
  // The token of the create request's thread (a kernel handle the request closes after the
  // start event); none for a disk re-created from its record. The file the request names is
  // opened with its rights.
  HANDLE requester_token;
  KEVENT start_event;
  bool waiter;
  NTSTATUS start_status;
  PDEVICE_OBJECT device;
  bool image_unavailable;  // the image is there but could not be opened: try again later
};
// The token of the running thread (its client's when it impersonates one, else its
// process's) as a kernel handle for KernelRequesterSecurity; nullptr when it cannot be
// opened (requester.cpp).
HANDLE OpenRequesterToken();

// The rights of a create request's thread, taken on by the disk's worker to open the file
// the request names (requester.cpp).
class KernelRequesterSecurity final : public mv::RequesterSecurity {
 public:
  explicit KernelRequesterSecurity(HANDLE requester_token) : requester_token_(requester_token) {}
  mv::NtStatus Capture() override;
  mv::NtStatus Impersonate() override;
  void Release() override;
  void Revert() override;

 private:
  HANDLE requester_token_;
  HANDLE copy_ = nullptr;
};

// Starts the disk's worker thread, tracked for unload; with a waiter, waits for the disk
// to come up.
NTSTATUS StartDiskWorker(StartContext* context);
// Waits for every worker thread ever started to end (unload).
void WaitForAllWorkers();
void StartDiskRemoval(DeviceExtension* disk);
// Saves the disk into its image file now (shutdown, on request, periodically): the disk as
// it was at one instant, crash-safe. The caller is inside the disk's gate, holds its save
// lock and runs in another thread than the disk's worker.
NTSTATUS SaveDiskImage(DeviceExtension* disk);
// Flushes the file system mounted on the disk, so that what it caches is on the disk
// before a save. Never from a request that Wine delivers (one thread delivers them all, and
// the open would wait for it), nor while holding the save lock, which such a request may
// wait for; the shutdown routine may (Wine never delivers shutdown).
void FlushDiskVolume(DeviceExtension* disk);
// Finds disk `number` and enters its gate, with a reference that keeps its device object
// until LeaveFoundDisk; nullptr when there is no such disk (STATUS_OBJECT_NAME_NOT_FOUND)
// or it is going (STATUS_NO_MEDIA_IN_DEVICE).
DeviceExtension* EnterDiskByNumber(ULONG number, NTSTATUS* status);
void LeaveFoundDisk(DeviceExtension* disk);

// Saves and the periodic save (autosave.cpp).
void InitializeSaveState(DeviceExtension* disk);
// Every save of a disk: SaveDiskImage, with its time and result recorded. The caller is
// inside the disk's gate.
NTSTATUS SaveAndRecord(DeviceExtension* disk);
// Counts a write served, on either path, after its bytes are in memory: the periodic save
// sees a changed disk by it.
inline void NoteWriteServed(DeviceExtension* disk) { InterlockedIncrement64(&disk->writes_served); }
// Moves a read's or write's bytes between the request's buffer and the disk's memory, as
// both paths serve them: a write marks the disk changed and dirty first.
NTSTATUS CopyRequestBytes(DeviceExtension* disk, bool write, uint64_t offset, void* buffer, ULONG length);
// Starts the periodic save's thread with the interval read at start (0 = off).
NTSTATUS StartAutoSave(ULONG minutes);
// Stops the thread and waits for it; a pass under way ends after the disk it is saving.
void StopAutoSave();
// Keeps `minutes` as the setting, then uses it from now on.
NTSTATUS SetAutoSaveMinutes(ULONG minutes);
// The answer of IOCTL_RAMDISK_QUERY_SAVE_STATE into `buffer`.
NTSTATUS QuerySaveState(ULONG device_number, uint8_t* buffer, ULONG_PTR* information);

// Formats the disk's memory as an empty NTFS volume under the driver-wide lock.
bool FormatDiskMemory(uint8_t* block, mv::ChunkTable* chunks, int64_t disk_size);

// Registry records (records.cpp).
NTSTATUS EnsureServiceKeys(PUNICODE_STRING service_key);
NTSTATUS ReadSettings(PUNICODE_STRING parameters_path, bool at_entry);
void ReadImageDirectory();
void RecordNewDisk(DeviceExtension* disk, const RAMDISK_CREATE_DATA& record);
void DeleteDiskRecord(ULONG device_number);
void RecreateRecordedDisks();
// AutoSaveMinutes under the Parameters key: read at start (0 when missing or malformed),
// written when the interval is set.
ULONG ReadAutoSaveMinutes();
// The memory limit in bytes: MaxMemoryMB under the Parameters key, read at start; missing,
// 0 or malformed gives three quarters of physical memory.
ULONGLONG ReadMemoryLimit();
NTSTATUS WriteAutoSaveMinutes(ULONG minutes);

// Drive-letter links (links.cpp).
// Returns the kLocalLinkMade / kGlobalLinkMade bits of the links it created.
UCHAR CreateDriveLetterLinks(WCHAR letter, ULONG device_number);
// Deletes only the links named in `made`.
NTSTATUS RemoveDriveLetterLinks(WCHAR letter, UCHAR made);

// Lets only the system and administrators open a device (security.cpp).
NTSTATUS ProtectDevice(PDEVICE_OBJECT device);

}  // namespace mvk
