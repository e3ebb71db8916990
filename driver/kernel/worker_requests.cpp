// The worker's request loop: queued reads, writes, trims and reformats served one at a
// time, and the snapshot a save asks for begun between two of them.
#include "control/request_checks.h"
#include "control/trim_request.h"
#include "checks.h"
#include "guards.h"
#include "kernel.h"
#include "memory/chunk_trim.h"
#include "worker.h"

namespace mvk {
namespace {

// One log line per minute at most, whichever disk hits the limit: a full disk refuses
// every write the file system retries.
void NoteLimitRefusal(DeviceExtension* disk) {
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  mv::MemoryLimit& limit = *DriverMemoryLimit();
  if (!mv::MemoryLimitShouldLog(limit, now.QuadPart)) return;
  LogLine("Memvault - disk %lu: the memory limit (%I64u MiB, MaxMemoryMB) is reached; writes that need "
          "more memory fail with disk full",
          static_cast<ULONG>(disk->device_number), limit.limit >> 20);
}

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
  {
    FastPathHold hold(disk);
    mv::CoveredChunkRuns(trim, disk->memory.size, runs);
  }
  if (runs.freed() != 0) {
    InterlockedExchange(&disk->chunks_trimmed, 1);
    disk->state.image_modified = true;
    // The periodic save sees a changed disk.
    NoteWriteServed(disk);
  }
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

}  // namespace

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

PIRP TakeQueued(DeviceExtension* disk) {
  PLIST_ENTRY entry;
  {
    SpinLockGuard queue(&disk->queue_lock);
    entry = IsListEmpty(&disk->queue) ? nullptr : RemoveHeadList(&disk->queue);
  }
  return entry != nullptr ? CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry) : nullptr;
}

// Serves requests until the terminate event, then removes the disk once no handle is
// left; never returns.
void RequestLoop(PDEVICE_OBJECT device) {
  DeviceExtension* disk = Extension(device);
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
  RemoveStoppedDisk(device);
}

}  // namespace mvk
