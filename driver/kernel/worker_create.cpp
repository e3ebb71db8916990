// Creating a disk in its worker: the create record checked, the image opened, memory
// taken (and a new disk formatted), the device made, and at last the disk published.
#include <string.h>

#include "control/create_record.h"
#include "control/device_name.h"
#include "control/request_checks.h"
#include "image/image_journal.h"
#include "checks.h"
#include "guards.h"
#include "kernel.h"
#include "ntfs/format.h"
#include "worker.h"

namespace mvk {
namespace {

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

NTSTATUS TakeMemory(RAMDISK_CREATE_DATA& record, NewDisk& disk) {
  const uint64_t size = static_cast<uint64_t>(record.DiskSize);
  disk.memory.size = size;
  if (record.Flags & RAMDISK_OPTION_DYNAMIC) {
    disk.memory.chunks = mv::ChunkTableCreate(Allocator(), size, DriverMemoryLimit());
  }
  if (disk.memory.chunks == nullptr) {
    // An image of a dynamic disk is laid out in chunks: read as one block it would give
    // the disk scrambled bytes, and the first save would write them over the image.
    if ((record.Flags & RAMDISK_OPTION_DYNAMIC) && disk.file != nullptr &&
        (record.Flags & RAMDISK_TYPE_MASK) == RAMDISK_TYPE_VM) {
      LogLine("Memvault - no chunk table for a dynamic disk of %I64u MiB; its image is not loaded", size >> 20);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    record.Flags &= ~RAMDISK_OPTION_DYNAMIC;
    const NTSTATUS status = mv::DiskMemoryTakeBlock(Allocator(), DriverMemoryLimit(), disk.memory);
    if (status == STATUS_QUOTA_EXCEEDED) {
      LogLine("Memvault - a disk of %I64u MiB does not fit under the memory limit (%I64u of %I64u MiB held)",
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
  KeInitializeEvent(&extension->load_done, NotificationEvent, state.loading_image ? FALSE : TRUE);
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

}  // namespace

mv::MemoryLimit* DriverMemoryLimit() { return &g_driver.locks->memory_limit; }

bool FormatDiskMemory(uint8_t* block, mv::ChunkTable* chunks, int64_t disk_size) {
  const mv::FormatParameters parameters = mv::DriverFormatParameters(block, chunks, disk_size);
  MV_ASSERT_PASSIVE();
  LockGuard format(&g_driver.locks->format_lock);
  return mv::FormatVolume(parameters, Ports(), nullptr);
}

// Creates the disk from the context's record; on success context->device is set. The
// disk is not reachable yet: its gate stays closed until the worker publishes it.
NTSTATUS CreateDisk(StartContext* context) {
  RAMDISK_CREATE_DATA& record = *context->record;
  NTSTATUS status = mv::CheckCreateRecord(record);
  if (!NT_SUCCESS(status)) {
    DbgPrint("Memvault: Bad record: %u bytes per sector, size %I64d, name of %u bytes.\n",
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
    DbgPrint("Memvault: Image size %I64d is not a whole number of sectors.\n", record.DiskSize);
    status = STATUS_INVALID_PARAMETER;
  }
  if (NT_SUCCESS(status)) status = TakeMemory(record, disk);
  // Formatted before the disk exists: a volume that could not be written whole (the memory
  // limit, no pool) must never be published as a disk.
  if (NT_SUCCESS(status) && disk.format) {
    DbgPrint("Memvault: FormatDisk Size %d\n", static_cast<int>(record.DiskSize));
    if (!mv::VolumeSizeFormattable(mv::DriverFormatParameters(disk.memory.block, disk.memory.chunks, record.DiskSize),
                                   Ports())) {
      // Nothing was written: the disk is made, empty and unformatted, for whatever its user
      // puts on it.
      LogLine("Memvault - a new disk of %I64u KiB cannot hold an NTFS volume; it stays unformatted",
              static_cast<uint64_t>(record.DiskSize) >> 10);
    } else if (!FormatDiskMemory(disk.memory.block, disk.memory.chunks, record.DiskSize)) {
      LogLine("Memvault - a new disk of %I64u MiB could not be formatted (%I64u of %I64u MiB held)",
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
      DbgPrint("Memvault: Cannot protect device. (%#x)\n", status);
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
  bool unloading;
  {
    DisksLockGuard disks;
    g_driver.locks->disks[number] = device;
    unloading = g_driver.locks->unloading;
    InterlockedExchange(&disk->gate.open, 1);
  }
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  if (unloading) StartDiskRemoval(disk);
}

}  // namespace mvk
