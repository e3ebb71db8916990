// The disk's worker thread: it creates the disk, loads its image, serves its queued
// requests one at a time, and at removal releases the disk and deletes its device.
#include <string.h>

#include "control/create_record.h"
#include "control/device_name.h"
#include "control/request_checks.h"
#include "control/trim_request.h"
#include "image/image_journal.h"
#include "image/image_load.h"
#include "image/save_image.h"
#include "kernel.h"
#include "memory/chunk_trim.h"
#include "ntfs/format.h"

namespace mvk {
namespace {

constexpr KPRIORITY kWorkerPriority = 16;
constexpr LONGLONG kMillisecond = 10000;
// The sixteenfold growth of the wait for open handles stops here (about 7 minutes).
constexpr LONGLONG kLongestReferenceWaitMs = 409600;
// A recorded image that exists but cannot be opened is tried this often, this far apart.
constexpr ULONG kImageOpenAttempts = 24;
constexpr LONGLONG kImageOpenRetryMs = 5000;

void Sleep(LONGLONG milliseconds) {
  LARGE_INTEGER delay;
  delay.QuadPart = -milliseconds * kMillisecond;
  KeDelayExecutionThread(KernelMode, FALSE, &delay);
}

void AcquireSaveLock(DeviceExtension* disk);

bool Unloading() {
  LockDisks();
  const bool unloading = g_driver.locks->unloading;
  UnlockDisks();
  return unloading;
}

// A recorded image is opened with the system's rights: as the image code opens every image,
// the name itself (not what a link there points to), and refused when CheckOpenedFile
// refuses it. A file a request names is the requester's, opened with its rights.
HANDLE OpenImageFile(const RAMDISK_CREATE_DATA& record, bool recorded_image, NTSTATUS* status) {
  const uint32_t type = record.Flags & RAMDISK_TYPE_MASK;
  const bool read_only = (record.Flags & RAMDISK_READONLY) != 0;
  ACCESS_MASK access = GENERIC_READ;
  if ((type != RAMDISK_TYPE_VM && !read_only) || type == RAMDISK_TYPE_PROXY) access |= GENERIC_WRITE;
  ULONG share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  if (type == RAMDISK_TYPE_VM || read_only) share |= FILE_SHARE_WRITE;
  ULONG options = FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT;
  // Cached, as every image file is: see mv::OpensUncached.
  if (mv::OpensUncached(mv::ImageFileSystem::Mode::kRead)) options |= FILE_NO_INTERMEDIATE_BUFFERING;
  options |= type == RAMDISK_TYPE_PROXY ? FILE_SEQUENTIAL_ONLY : FILE_RANDOM_ACCESS;
  if (recorded_image) {
    access |= FILE_READ_ATTRIBUTES;
    options |= FILE_OPEN_REPARSE_POINT;
  }
  UNICODE_STRING name;
  name.Buffer = reinterpret_cast<PWCH>(const_cast<char16_t*>(record.FileName));
  name.Length = record.FileNameLength;
  name.MaximumLength = record.FileNameLength;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE | OBJ_FORCE_ACCESS_CHECK,
                             nullptr, nullptr);
  HANDLE file = nullptr;
  IO_STATUS_BLOCK io;
  *status = ZwCreateFile(&file, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                         FILE_OPEN, options, nullptr, 0);
  if (!NT_SUCCESS(*status)) return nullptr;
  if (recorded_image) {
    *status = CheckOpenedFile(file);
    if (!NT_SUCCESS(*status)) {
      ZwClose(file);
      return nullptr;
    }
  }
  return file;
}

struct NewDisk {
  HANDLE file;
  bool format;
  mv::DiskMemory memory;
  UCHAR* dirty_map;
  ULONGLONG dirty_map_length;
  WCHAR* name_copy;
};

void ReleaseNewDisk(NewDisk& disk) {
  if (disk.file != nullptr) ZwClose(disk.file);
  mv::DiskMemoryFree(Allocator(), disk.memory);
  Allocator().Free(disk.dirty_map);
  Allocator().Free(disk.name_copy);
  disk = NewDisk{};
}

mv::MemoryLimit* DriverMemoryLimit() { return &g_driver.locks->memory_limit; }

NTSTATUS TakeMemory(RAMDISK_CREATE_DATA& record, NewDisk& disk) {
  const uint64_t size = static_cast<uint64_t>(record.DiskSize);
  disk.memory.size = size;
  if (record.Flags & RAMDISK_OPTION_DYNAMIC) {
    disk.memory.chunks = mv::ChunkTableCreate(Allocator(), size, DriverMemoryLimit());
  }
  if (disk.memory.chunks == nullptr) {
    record.Flags &= ~RAMDISK_OPTION_DYNAMIC;
    const NTSTATUS status = mv::DiskMemoryTakeBlock(Allocator(), DriverMemoryLimit(), disk.memory);
    if (status == STATUS_QUOTA_EXCEEDED) {
      LogLine("VexelCreateDevice - a disk of %I64u MiB does not fit under the memory limit (%I64u of %I64u MiB held)",
              size >> 20, mv::MemoryLimitHeld(*DriverMemoryLimit()) >> 20, DriverMemoryLimit()->limit >> 20);
      return status;
    }
    if (!NT_SUCCESS(status)) {
      DbgPrint("VexelCreateDevice: Error allocating physic memory for vm disk (%#x).\n", STATUS_NO_MEMORY);
      return STATUS_NO_MEMORY;
    }
  }
  disk.dirty_map_length = mv::DirtyMapLength(size);
  // Non-paged: the read/write path marks it, also while a paging or dump file lives on the disk.
  disk.dirty_map = static_cast<UCHAR*>(Allocator().Allocate(mv::Pool::kNonPaged, disk.dirty_map_length));
  if (disk.dirty_map == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  RtlZeroMemory(disk.dirty_map, disk.dirty_map_length);
  return STATUS_SUCCESS;
}

// Whether the volume of a "\??\X:\..." path is there: when it is not (mounted later in the
// start, or a removable disk not plugged in), "not found" says nothing about the image.
bool ImageVolumePresent(const char16_t* path, uint32_t chars) {
  constexpr uint32_t kRootChars = 7;  // "\??\X:\", the volume's root
  if (chars < kRootChars || path[0] != u'\\' || path[1] != u'?' || path[2] != u'?' || path[3] != u'\\' ||
      path[5] != u':' || path[6] != u'\\') {
    return true;
  }
  UNICODE_STRING root;
  root.Buffer = reinterpret_cast<PWCH>(const_cast<char16_t*>(path));
  root.Length = root.MaximumLength = kRootChars * sizeof(WCHAR);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &root, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE folder = nullptr;
  IO_STATUS_BLOCK io;
  const NTSTATUS status = ZwCreateFile(&folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                       FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (NT_SUCCESS(status)) ZwClose(folder);
  return NT_SUCCESS(status);
}

// Opens the image file of a named record and decides the disk size. Only a file that is
// not there leaves a disk to be formatted; one that is there but cannot be opened now (in
// use, access denied, its volume not mounted yet) fails the creation with
// *image_unavailable set, so that nothing overwrites or deletes it. A recorded disk's save
// that a crash interrupted is first completed or discarded.
NTSTATUS OpenNamedImage(RAMDISK_CREATE_DATA& record, NewDisk& disk, bool from_record, bool waiter,
                        HANDLE requester_token, bool* image_unavailable) {
  disk.name_copy = static_cast<WCHAR*>(Allocator().Allocate(mv::Pool::kNonPaged, record.FileNameLength));
  if (disk.name_copy == nullptr) {
    DbgPrint("VexelCreateDevice: Error allocating buffer for filename.\n");
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  memcpy(disk.name_copy, record.FileName, record.FileNameLength);
  const int name_chars = record.FileNameLength / 2;
  NTSTATUS status = STATUS_SUCCESS;
  if (from_record && (record.Flags & RAMDISK_TYPE_MASK) == RAMDISK_TYPE_VM) {
    status = mv::RecoverImage(Ports(), ImageFiles(), record.FileName, static_cast<uint32_t>(name_chars));
  }
  if (NT_SUCCESS(status)) {
    KernelRequesterSecurity security(requester_token);
    if (!waiter) DbgPrint("VexelCreateDevice: No impersonation information.\n");
    status = mv::OpenAsRequester(waiter ? &security : nullptr, [&]() -> mv::NtStatus {
      NTSTATUS opened = STATUS_SUCCESS;
      disk.file = OpenImageFile(record, from_record, &opened);
      return opened;
    });
  }
  if (disk.file == nullptr) {
    DbgPrint("VexelCreateDevice: Error opening file '%.*ws'. Status: %#x SpecSize: %i WritableFile: %i "
             "DevTypeFile: %i Flags: %#x\n",
             name_chars, disk.name_copy, status, record.DiskSize != 0, (record.Flags & RAMDISK_READONLY) == 0,
             (record.Flags & RAMDISK_TYPE_MASK) == RAMDISK_TYPE_FILE, record.Flags);
    if (!mv::FileNotFound(status) ||
        (from_record && !ImageVolumePresent(record.FileName, static_cast<uint32_t>(name_chars)))) {
      *image_unavailable = true;
      return status;
    }
    disk.format = true;
    return STATUS_SUCCESS;
  }
  DbgPrint("VexelCreateDevice: File '%.*ws' opened successfully.\n", name_chars, disk.name_copy);
  if ((record.Flags & RAMDISK_TYPE_MASK) != RAMDISK_TYPE_PROXY) {
    FILE_STANDARD_INFORMATION standard{};
    IO_STATUS_BLOCK io;
    status = ZwQueryInformationFile(disk.file, &io, &standard, sizeof(standard), FileStandardInformation);
    if (!NT_SUCCESS(status)) {
      DbgPrint("Memvault: Error getting FILE_STANDARD_INFORMATION (%#x).\n", status);
      return status;
    }
    if (record.DiskSize == 0) record.DiskSize = standard.EndOfFile.QuadPart - record.ImageOffset;
  }
  return STATUS_SUCCESS;
}

void FillExtension(PDEVICE_OBJECT device, const RAMDISK_CREATE_DATA& record, NewDisk& disk, bool from_record) {
  DeviceExtension* extension = Extension(device);
  RtlZeroMemory(extension, sizeof(*extension));
  extension->kind = DeviceKind::kDisk;
  extension->device_number = record.DeviceNumber;
  extension->self = device;
  InitializeListHead(&extension->queue);
  KeInitializeSpinLock(&extension->queue_lock);
  KeInitializeEvent(&extension->request_event, SynchronizationEvent, FALSE);
  KeInitializeEvent(&extension->terminate_event, NotificationEvent, FALSE);
  KeInitializeEvent(&extension->gate.drained, SynchronizationEvent, FALSE);
  KeInitializeEvent(&extension->fast_path.drained, SynchronizationEvent, FALSE);
  // Held until the disk serves: nothing reaches its memory in a caller's thread while it
  // is created or its image loads.
  extension->fast_path.holds = 1;
  InitializeLock(&extension->memory_lock);
  InitializeSaveState(extension);
  extension->file_handle = disk.file;
  extension->memory = disk.memory;
  new (&extension->snapshot_sync) KernelSnapshotSync();
  extension->snapshot_sync.Initialize();
  mv::SnapshotInit(&extension->snapshot, Allocator(), extension->snapshot_sync, extension->memory);
  KeInitializeEvent(&extension->snapshot_request, SynchronizationEvent, FALSE);
  KeInitializeEvent(&extension->snapshot_begun, SynchronizationEvent, FALSE);
  extension->dirty_map = disk.dirty_map;
  extension->dirty_map_length = disk.dirty_map_length;
  extension->file_name.Buffer = disk.name_copy;
  extension->file_name.Length = record.FileNameLength;
  extension->file_name.MaximumLength = record.FileNameLength;
  extension->started_from_record = from_record;
  extension->record_slot = from_record ? record.DeviceNumber : kNoRecord;
  // A recorded disk takes its image path only once the image is loaded (LoadImage): a
  // file that could not be read this time is never deleted or saved over.

  mv::DiskControlState& state = extension->state;
  state.device_number = record.DeviceNumber;
  state.disk_size = record.DiskSize;
  state.media_type = record.MediaType;
  state.tracks_per_cylinder = record.TracksPerCylinder;
  state.sectors_per_track = record.SectorsPerTrack;
  state.bytes_per_sector = record.BytesPerSector;
  state.image_offset = record.ImageOffset;
  state.file_name = reinterpret_cast<const char16_t*>(disk.name_copy);
  state.file_name_length = record.FileNameLength;
  state.vm_disk = (record.Flags & RAMDISK_TYPE_MASK) == RAMDISK_TYPE_VM;
  state.has_chunk_table = disk.memory.chunks != nullptr;
  // A memory disk with its image open reads it before it serves anything: its progress
  // starts at 0 now, not at what a disk of the same number left.
  state.loading_image = state.vm_disk && disk.file != nullptr;
  if (state.loading_image) g_driver.control.mount.device_percent[record.DeviceNumber % mv::kMaxDevices] = 0;
  state.drive_letter = record.DriveLetter;
  // Every disk ends writable, whatever the create record asked for.
  state.characteristics = device->Characteristics & ~mv::kReadOnlyDevice;
  device->Characteristics = state.characteristics;
  state.media_change_count = 1;
  disk = NewDisk{};
}

// Picks the device number and reserves it until the disk is in the device bitmap (or has
// failed), so that no memory is taken for a number whose device exists or is coming up.
NTSTATUS ReserveDeviceNumber(uint32_t requested, uint32_t* number) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    const uint64_t taken = g_driver.control.device_bitmap | static_cast<uint64_t>(g_driver.reserved_numbers);
    NTSTATUS status = mv::ChooseDeviceNumber(requested, taken, g_driver.control.max_devices, number);
    if (!NT_SUCCESS(status)) return status;
    const LONG64 bit = LONG64{1} << (*number & 63);
    if (requested != mv::kAnyDeviceNumber && (taken & static_cast<uint64_t>(bit)) != 0) {
      return STATUS_OBJECT_NAME_COLLISION;
    }
    if ((InterlockedOr64(&g_driver.reserved_numbers, bit) & bit) == 0) return STATUS_SUCCESS;
    if (requested != mv::kAnyDeviceNumber) return STATUS_OBJECT_NAME_COLLISION;
  }
  return STATUS_INVALID_PARAMETER;
}

void ReleaseDeviceNumber(uint32_t number) {
  InterlockedAnd64(&g_driver.reserved_numbers, ~(LONG64{1} << (number & 63)));
}

// Creates the disk from the context's record; on success context->device is set. The
// disk is not reachable yet: its gate stays closed until the worker publishes it.
NTSTATUS CreateDisk(StartContext* context) {
  RAMDISK_CREATE_DATA& record = *context->record;
  NTSTATUS status = mv::CheckCreateRecord(record);
  if (!NT_SUCCESS(status)) {
    DbgPrint("VexelCreateDevice: Bad record: %u bytes per sector, size %I64d, name of %u bytes.\n",
             record.BytesPerSector, record.DiskSize, record.FileNameLength);
    return status;
  }
  status = mv::ApplyTypeDefaults(record);
  if (!NT_SUCCESS(status)) {
    DbgPrint("VexelCreateDevice: Blank filenames only supported for non-zero length vm type disks.\n");
    return status;
  }
  uint32_t number = 0;
  status = ReserveDeviceNumber(record.DeviceNumber, &number);
  if (!NT_SUCCESS(status)) return status;
  record.DeviceNumber = number;

  NewDisk disk{};
  disk.format = record.FileNameLength == 0;
  context->image_unavailable = false;
  if (record.FileNameLength != 0) {
    status = OpenNamedImage(record, disk, !context->waiter, context->waiter, context->requester_token,
                            &context->image_unavailable);
  }
  if (NT_SUCCESS(status) && record.DiskSize <= 0) {
    DbgPrint("Memvault: Fatal error: Number of cylinders equals zero.\n");
    status = STATUS_INVALID_PARAMETER;
  }
  // A size taken from the image file must be whole sectors too.
  if (NT_SUCCESS(status) && !NT_SUCCESS(mv::CheckCreateRecord(record))) {
    DbgPrint("VexelCreateDevice: Image size %I64d is not a whole number of sectors.\n", record.DiskSize);
    status = STATUS_INVALID_PARAMETER;
  }
  if (NT_SUCCESS(status)) status = TakeMemory(record, disk);
  // Formatted before the disk exists: a volume that could not be written whole (the memory
  // limit, no pool) must never be published as a disk.
  if (NT_SUCCESS(status) && disk.format) {
    DbgPrint("Memvault: FormatDisk Size %d\n", static_cast<int>(record.DiskSize));
    if (!FormatDiskMemory(disk.memory.block, disk.memory.chunks, record.DiskSize)) {
      LogLine("VexelCreateDevice - a new disk of %I64u MiB could not be formatted (%I64u of %I64u MiB held)",
              static_cast<uint64_t>(record.DiskSize) >> 20, mv::MemoryLimitHeld(*DriverMemoryLimit()) >> 20,
              DriverMemoryLimit()->limit >> 20);
      status = STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  if (!NT_SUCCESS(status)) {
    ReleaseNewDisk(disk);
    ReleaseDeviceNumber(number);
    return status;
  }
  mv::ApplyGeometryDefaults(record);

  WCHAR name_buffer[mv::kDeviceNameMaxChars];
  mv::FormatDeviceName(number, reinterpret_cast<char16_t*>(name_buffer), mv::kDeviceNameMaxChars);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, name_buffer);
  MmResetDriverPaging(reinterpret_cast<PVOID>(&CreateDisk));
  PDEVICE_OBJECT device = nullptr;
  // The raw disk is for the system and administrators, as the control device is: anyone
  // else could read it past the file system's permissions, or eject it. Volumes mounted on
  // it serve every user through the file system.
  status = IoCreateDevice(context->driver, sizeof(DeviceExtension), &name, FILE_DEVICE_DISK,
                          mv::CreateCharacteristics(record.Flags) | FILE_DEVICE_SECURE_OPEN, FALSE, &device);
  if (NT_SUCCESS(status)) {
    status = ProtectDevice(device);
    if (!NT_SUCCESS(status)) {
      DbgPrint("VexelCreateDevice: Cannot protect device. (%#x)\n", status);
      IoDeleteDevice(device);
    }
  } else {
    DbgPrint("VexelCreateDevice: Cannot create device. (%#x)\n", status);
  }
  if (!NT_SUCCESS(status)) {
    ReleaseNewDisk(disk);
    ReleaseDeviceNumber(number);
    return status;
  }
  IoRegisterShutdownNotification(device);
  device->Flags |= DO_DIRECT_IO;
  device->AlignmentRequirement = 0;
  FillExtension(device, record, disk, !context->waiter);
  DbgPrint("VexelCreateDevice: Device '%ws' created.\n", name_buffer);
  context->device = device;
  return STATUS_SUCCESS;
}

// Makes a created (and recorded) disk reachable: in the bitmap, in the table of disks, its
// gate open. A disk that comes up while the driver unloads removes itself at once.
void PublishDisk(PDEVICE_OBJECT device) {
  DeviceExtension* disk = Extension(device);
  const ULONG number = disk->device_number & 63;
  InterlockedOr64(reinterpret_cast<volatile LONG64*>(&g_driver.control.device_bitmap), LONG64{1} << number);
  ReleaseDeviceNumber(number);
  LockDisks();
  g_driver.locks->disks[number] = device;
  const bool unloading = g_driver.locks->unloading;
  InterlockedExchange(&disk->gate.open, 1);
  UnlockDisks();
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  if (unloading) StartDiskRemoval(disk);
}

// The image could not be read whole: what was read stays readable, writes are refused and
// the disk never takes the image path, so it is never saved and its removal leaves the file,
// which keeps the user's data for a later start (no new disk takes its slot).
void KeepIncompleteDisk(DeviceExtension* disk, const WCHAR* path, ULONG path_chars, NTSTATUS status) {
  disk->load_incomplete = true;
  disk->state.read_only = true;
  disk->state.characteristics |= mv::kReadOnlyDevice;
  disk->self->Characteristics |= FILE_READ_ONLY_DEVICE;
  LogLine("VexelDeviceThread - image not read whole (%08X); the disk is read-only and will not be saved: %.*ls",
          static_cast<unsigned>(status), static_cast<int>(path_chars), path != nullptr ? path : L"");
}

// Reads the image into memory; the disk takes the image path only when the whole file was
// read. After a failed or short read the disk keeps what was read but refuses writes and
// is never saved, and the file is left alone: never saved over, never deleted.
void LoadImage(DeviceExtension* disk, const WCHAR* path, ULONG path_chars) {
  KernelImageFile file(disk->file_handle, false);
  disk->file_handle = nullptr;
  uint8_t* progress = &g_driver.control.mount.device_percent[disk->device_number & 63];
  NTSTATUS status;
  if (disk->memory.chunks != nullptr) {
    status = mv::LoadChunkedImage(Ports(), file, disk->device_number, progress, *disk->memory.chunks);
  } else {
    status = mv::LoadPlainImage(Ports(), file, disk->device_number, progress, disk->memory.block,
                                disk->memory.size, disk->state.image_offset);
  }
  file.Close();
  disk->state.loading_image = false;
  if (!NT_SUCCESS(status)) {
    DbgPrint("VexelDeviceThread - Failed to read image file (%#x).\n", status);
    KeepIncompleteDisk(disk, path, path_chars, status);
    return;
  }
  if (path_chars == 0 || path_chars >= kImagePathChars) return;
  AcquireSaveLock(disk);
  if (disk->removal_started != 0) {
    // Removed while it loaded: the removal found no path to delete, so the file goes here,
    // as a removed disk's image always does.
    ImageFiles().Delete(reinterpret_cast<const char16_t*>(path), path_chars);
    ReleaseLock(&disk->save.save_lock);
    return;
  }
  RtlZeroMemory(disk->image_path, sizeof(disk->image_path));
  memcpy(disk->image_path, path, path_chars * sizeof(WCHAR));
  disk->image_path_chars = path_chars;
  disk->image_matches_memory = true;
  ReleaseLock(&disk->save.save_lock);
}

// The answer to a save that asks for its snapshot, when one is waiting: begun here, between
// two requests, so no write is half done at the instant.
void ServeSnapshotRequest(DeviceExtension* disk) {
  if (InterlockedCompareExchange(&disk->snapshot_state, kSnapshotTaken, kSnapshotWanted) != kSnapshotWanted) return;
  // No write is half done in a caller's thread at the instant; from here on writes see the
  // snapshot active and come to the worker, which keeps the copies the save needs.
  HoldFastPath(disk);
  mv::SnapshotBegin(disk->snapshot, disk->dirty_map, disk->snapshot_whole);
  ReleaseFastPath(disk);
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

}  // namespace

// One log line per minute at most, whichever disk hits the limit: a full disk refuses
// every write the file system retries.
void NoteLimitRefusal(DeviceExtension* disk) {
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  mv::MemoryLimit& limit = *DriverMemoryLimit();
  if (!mv::MemoryLimitShouldLog(limit, now.QuadPart)) return;
  LogLine("VexelDeviceThread - disk %lu: the memory limit (%I64u MiB, MaxMemoryMB) is reached; writes that need "
          "more memory fail with disk full",
          static_cast<ULONG>(disk->device_number), limit.limit >> 20);
}

NTSTATUS CopyRequestBytes(DeviceExtension* disk, bool write, uint64_t offset, void* buffer, ULONG length) {
  if (!write) {
    // Absent chunks read as zeros and take nothing.
    return mv::DiskMemoryRead(Allocator(), disk->memory, offset, buffer, length) ? STATUS_SUCCESS
                                                                                : STATUS_INSUFFICIENT_RESOURCES;
  }
  disk->state.image_modified = true;
  mv::MarkDirtyBlocks(disk->dirty_map, disk->dirty_map_length, offset, length);
  // A save under way gets the bytes as they were at its instant (never on the fast path,
  // where no snapshot is active).
  mv::SnapshotBeforeWrite(disk->snapshot, offset, length);
  const NTSTATUS status = mv::DiskMemoryWrite(Allocator(), disk->memory, offset, buffer, length);
  if (status == STATUS_DISK_FULL) NoteLimitRefusal(disk);
  return status;
}

namespace {

void ServeReadWrite(DeviceExtension* disk, PIRP irp, bool write, NTSTATUS* status, ULONG_PTR* information) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const uint64_t offset = static_cast<uint64_t>(stack->Parameters.Read.ByteOffset.QuadPart);
  const ULONG length = stack->Parameters.Read.Length;
  void* buffer = irp->MdlAddress != nullptr ? MapRequestBuffer(irp->MdlAddress)
                                            : nullptr;
  *information = 0;
  if (buffer == nullptr) {
    *status = STATUS_INSUFFICIENT_RESOURCES;
    return;
  }
  if (write && disk->load_incomplete) {
    *status = STATUS_MEDIA_WRITE_PROTECTED;
    return;
  }
  *status = CopyRequestBytes(disk, write, offset, buffer, length);
  InterlockedIncrement64(&disk->io_paths[write ? kWorkerWrites : kWorkerReads]);
  *information = NT_SUCCESS(*status) ? length : 0;
}

// Frees the whole chunks that a checked trim request covers, here between two requests, so
// that no read or write of the disk runs beside it; a save under way still gets each chunk
// as it was at its instant (mv::ChunkTrim). Parts of chunks are left as they are.
class TrimmedRuns final : public mv::ChunkRunSink {
 public:
  explicit TrimmedRuns(DeviceExtension* disk) : disk_(disk) {}
  void Run(uint64_t first, uint64_t end) override {
    freed_ += mv::ChunkTrim(Allocator(), *disk_->memory.chunks, disk_->snapshot, disk_->dirty_map,
                            disk_->dirty_map_length, first, end);
  }
  uint64_t freed() const { return freed_; }

 private:
  DeviceExtension* disk_;
  uint64_t freed_ = 0;
};

void ServeTrim(DeviceExtension* disk, PIRP irp, NTSTATUS* status) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (disk->memory.chunks == nullptr) {
    *status = STATUS_INVALID_DEVICE_REQUEST;
    return;
  }
  if (disk->load_incomplete) {
    *status = STATUS_MEDIA_WRITE_PROTECTED;
    return;
  }
  mv::TrimRequest trim;
  *status = mv::CheckTrimRequest(static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer),
                                 stack->Parameters.DeviceIoControl.InputBufferLength, disk->memory.size,
                                 disk->state.bytes_per_sector, &trim);
  if (!NT_SUCCESS(*status)) return;
  TrimmedRuns runs(disk);
  // A read or write in a caller's thread could be copying from a chunk the trim frees.
  HoldFastPath(disk);
  mv::CoveredChunkRuns(trim, disk->memory.size, runs);
  ReleaseFastPath(disk);
  if (runs.freed() != 0) {
    InterlockedExchange(&disk->chunks_trimmed, 1);
    disk->state.image_modified = true;
    // The periodic save sees a changed disk.
    NoteWriteServed(disk);
  }
}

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

NTSTATUS ReformatHeld(DeviceExtension* disk);

// A new, empty volume: through a fresh chunk table that replaces the old one, or in
// place in a contiguous block. No save runs meanwhile (the save lock), and the swap
// happens under the memory lock, so a query beside it sees the old table or the new one,
// never a freed one.
// A fresh table that cannot be had or formatted (no pool, or the memory limit reached while
// the old table still holds its chunks) leaves the disk as it was and fails the request.
NTSTATUS Reformat(DeviceExtension* disk) {
  // No read or write is served in a caller's thread meanwhile: it could land in memory that
  // the format overwrites or the swap frees.
  HoldFastPath(disk);
  const NTSTATUS status = ReformatHeld(disk);
  ReleaseFastPath(disk);
  return status;
}

NTSTATUS ReformatHeld(DeviceExtension* disk) {
  if (disk->memory.chunks != nullptr) {
    mv::ChunkTable* fresh = mv::ChunkTableCreate(Allocator(), disk->memory.size, DriverMemoryLimit());
    if (fresh == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    if (!FormatDiskMemory(nullptr, fresh, disk->state.disk_size)) {
      mv::ChunkTableFree(Allocator(), fresh);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    AcquireSaveLock(disk);
    AcquireLock(&disk->memory_lock);
    mv::ChunkTable* old = disk->memory.chunks;
    disk->memory.chunks = fresh;
    ReleaseLock(&disk->memory_lock);
    disk->image_matches_memory = false;
    DeleteImageFile(disk);
    ReleaseLock(&disk->save.save_lock);
    mv::ChunkTableFree(Allocator(), old);
  } else {
    AcquireSaveLock(disk);
    FormatDiskMemory(disk->memory.block, nullptr, disk->state.disk_size);
    disk->image_matches_memory = false;
    DeleteImageFile(disk);
    ReleaseLock(&disk->save.save_lock);
  }
  return STATUS_SUCCESS;
}

void ServeDeviceControl(DeviceExtension* disk, PIRP irp, NTSTATUS* status, ULONG_PTR* information) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  *information = 0;
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case mv::code::kDiskFormatTracks:
    case mv::code::kDiskFormatTracksEx:
      // A disk whose image did not load whole keeps what it has until it is removed.
      if (disk->load_incomplete) {
        *status = STATUS_MEDIA_WRITE_PROTECTED;
        return;
      }
      *status = Reformat(disk);
      return;
    case mv::code::kStorageManageDataSetAttributes:
      ServeTrim(disk, irp, status);
      return;
    case mv::code::kDiskCheckVerify:
    case mv::code::kCdromCheckVerify:
    case mv::code::kStorageCheckVerify2:
    case mv::code::kStorageCheckVerify:
      // Only file disks come here, and none stays up.
      *status = STATUS_NO_MEDIA_IN_DEVICE;
      return;
    default:
      *status = STATUS_DRIVER_INTERNAL_ERROR;
      return;
  }
}

void Serve(DeviceExtension* disk, PIRP irp) {
  NTSTATUS status = STATUS_DRIVER_INTERNAL_ERROR;
  ULONG_PTR information = 0;
  switch (IoGetCurrentIrpStackLocation(irp)->MajorFunction) {
    case IRP_MJ_READ: ServeReadWrite(disk, irp, false, &status, &information); break;
    case IRP_MJ_WRITE:
      ServeReadWrite(disk, irp, true, &status, &information);
      NoteWriteServed(disk);
      break;
    case IRP_MJ_DEVICE_CONTROL: ServeDeviceControl(disk, irp, &status, &information); break;
    default: break;
  }
  CompleteRequest(irp, status, information);
}

PIRP TakeQueued(DeviceExtension* disk) {
  KIRQL irql;
  KeAcquireSpinLock(&disk->queue_lock, &irql);
  PLIST_ENTRY entry = IsListEmpty(&disk->queue) ? nullptr : RemoveHeadList(&disk->queue);
  KeReleaseSpinLock(&disk->queue_lock, irql);
  return entry != nullptr ? CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry) : nullptr;
}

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

// Serves requests until the terminate event, then removes the disk once no handle is
// left; never returns.
void RequestLoop(PDEVICE_OBJECT device) {
  DeviceExtension* disk = Extension(device);
  const char letter = disk->state.drive_letter != 0 ? static_cast<char>(disk->state.drive_letter) : ' ';
  for (;;) {
    ServeSnapshotRequest(disk);
    PIRP irp = TakeQueued(disk);
    if (irp != nullptr) {
      Serve(disk, irp);
      continue;
    }
    // One object per wait: removal sets the request event too, so the worker wakes for
    // both. Each waited object costs a trip through the wineserver under Wine.
    KeWaitForSingleObject(&disk->request_event, Executive, KernelMode, FALSE, nullptr);
    if (KeReadStateEvent(&disk->terminate_event) != 0) break;
  }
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
  LockDisks();
  g_driver.locks->disks[number] = nullptr;
  UnlockDisks();
  IoUnregisterShutdownNotification(device);
  IoDeleteDevice(device);
  // The number is free only once its device name is gone: a create that chose it any
  // earlier would collide with the name.
  InterlockedAnd64(reinterpret_cast<volatile LONG64*>(&g_driver.control.device_bitmap), ~(LONG64{1} << number));
  PsTerminateSystemThread(STATUS_SUCCESS);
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
      LogLine("VexelDeviceThread - image of disk %u cannot be opened (%08X); trying again every %u s",
              static_cast<unsigned>(context->record->DeviceNumber), static_cast<unsigned>(status),
              static_cast<unsigned>(kImageOpenRetryMs / 1000));
    }
    if (Unloading()) break;
    Sleep(kImageOpenRetryMs);
    status = CreateDisk(context);
  }
  if (!context->waiter && context->image_unavailable) {
    LogLine("VexelDeviceThread - image of disk %u still cannot be opened (%08X); record and image kept",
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

bool FormatDiskMemory(uint8_t* block, mv::ChunkTable* chunks, int64_t disk_size) {
  const mv::FormatParameters parameters = mv::DriverFormatParameters(block, chunks, disk_size);
  AcquireLock(&g_driver.locks->format_lock);
  const bool formatted = mv::FormatVolume(parameters, Ports(), nullptr);
  ReleaseLock(&g_driver.locks->format_lock);
  return formatted;
}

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
    AcquireLock(&g_driver.locks->workers_lock);
    ForgetEndedWorkers();
    InsertTailList(&g_driver.locks->workers, &worker->link);
    ReleaseLock(&g_driver.locks->workers_lock);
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
    AcquireLock(&g_driver.locks->workers_lock);
    LIST_ENTRY* entry = IsListEmpty(&g_driver.locks->workers) ? nullptr : RemoveHeadList(&g_driver.locks->workers);
    ReleaseLock(&g_driver.locks->workers_lock);
    if (entry == nullptr) return;
    auto* worker = CONTAINING_RECORD(entry, WorkerEntry, link);
    KeWaitForSingleObject(worker->thread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(worker->thread);
    Allocator().Free(worker);
  }
}

void StartDiskRemoval(DeviceExtension* disk) {
  if (InterlockedExchange(&disk->removal_started, 1) != 0) return;
  disk->state.removing = true;
  if (KeGetCurrentIrql() == PASSIVE_LEVEL) {
    if (disk->record_slot != kNoRecord) DeleteDiskRecord(disk->record_slot);
    // Under the save lock: a save under way finishes first, and none starts after.
    AcquireSaveLock(disk);
    DeleteImageFile(disk);
    ReleaseLock(&disk->save.save_lock);
    const UCHAR links = static_cast<UCHAR>(InterlockedExchange(&disk->links_made, 0));
    if (links != 0) RemoveDriveLetterLinks(disk->state.drive_letter, links);
  }
  KeSetEvent(&disk->terminate_event, IO_NO_INCREMENT, FALSE);
  KeSetEvent(&disk->request_event, IO_NO_INCREMENT, FALSE);
}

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

NTSTATUS SaveDiskImage(DeviceExtension* disk) {
  NTSTATUS status = STATUS_SUCCESS;
  const mv::ShutdownSave save =
      mv::ChooseShutdownSave(disk->image_path_chars != 0, disk->removal_started != 0,
                             disk->memory.block != nullptr, disk->memory.chunks != nullptr);
  if (save == mv::ShutdownSave::kSkip || disk->load_incomplete) {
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
