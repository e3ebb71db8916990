// Reads and writes: checked here, and served here in the caller's thread when that is
// safe (control/read_write_path.h), otherwise by the disk's worker.
#include "control/control_answer.h"
#include "control/read_write_path.h"
#include "control/request_checks.h"
#include "kernel.h"

namespace mvk {
namespace {

UCHAR LevelOf(KIRQL irql) {
  if (irql == PASSIVE_LEVEL) return mv::kPassiveLevel;
  return irql == APC_LEVEL ? mv::kApcLevel : mv::kDispatchLevel;
}

// Serves the request in the caller's thread, as the worker would, and completes it; false
// when the worker must serve it. Inside the fast path the memory's layout stays as it is
// (no reformat, no chunk freed) and no snapshot begins; inside the gate the memory stays.
bool ServeInCallersThread(DeviceExtension* disk, PIRP irp, bool write, uint64_t offset, ULONG length,
                          NTSTATUS* status) {
  if (!EnterFastPath(disk)) return false;
  mv::ReadWriteRoute route{};
  route.write = write;
  route.snapshot_active = __atomic_load_n(&disk->snapshot.active, __ATOMIC_ACQUIRE) != 0;
  route.read_only = disk->load_incomplete;
  route.irql = LevelOf(KeGetCurrentIrql());
  route.chunks_present = disk->memory.chunks == nullptr || mv::ChunksPresent(*disk->memory.chunks, offset, length);
  void* buffer = nullptr;
  if (mv::ChooseReadWritePath(route) == mv::ReadWritePath::kFast && irp->MdlAddress != nullptr) {
    buffer = MapRequestBuffer(irp->MdlAddress);
  }
  if (buffer == nullptr) {
    LeaveFastPath(disk);
    return false;
  }
  const NTSTATUS result = CopyRequestBytes(disk, write, offset, buffer, length);
  LeaveFastPath(disk);
  if (write) NoteWriteServed(disk);
  InterlockedIncrement64(&disk->io_paths[write ? kFastWrites : kFastReads]);
  *status = CompleteRequest(irp, result, NT_SUCCESS(result) ? length : 0);
  return true;
}

}  // namespace

NTSTATUS QueueToWorker(DeviceExtension* disk, PIRP irp) {
  IoMarkIrpPending(irp);
  KIRQL irql;
  KeAcquireSpinLock(&disk->queue_lock, &irql);
  InsertTailList(&disk->queue, &irp->Tail.Overlay.ListEntry);
  KeReleaseSpinLock(&disk->queue_lock, irql);
  KeSetEvent(&disk->request_event, IO_NO_INCREMENT, FALSE);
  return STATUS_PENDING;
}

extern "C" NTSTATUS DispatchReadWrite(PDEVICE_OBJECT device, PIRP irp) {
  DeviceExtension* disk = Extension(device);
  if (disk->kind != DeviceKind::kDisk) {
    DbgPrint("Memvault: Read/write attempt on ctl device.\n");
    return CompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
  const int number = static_cast<int>(disk->device_number);
  // Inside the gate the request either reaches the queue before the worker drains it, or
  // is refused here; it is never left in the queue of a worker that has gone.
  if (!EnterDevice(disk)) {
    DbgPrint("Memvault: Read/write attempt on device %i while removing.\n", number);
    return CompleteRequest(irp, STATUS_NO_MEDIA_IN_DEVICE, 0);
  }
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  // Read and Write parameters share one layout.
  const LONGLONG offset = stack->Parameters.Read.ByteOffset.QuadPart;
  const ULONG length = stack->Parameters.Read.Length;
  NTSTATUS status;
  switch (mv::CheckReadWrite(offset, length, disk->state.disk_size)) {
    case mv::ReadWriteDecision::kBeyondEnd:
      DbgPrint("Memvault: Read/write beyond eof on device %i.\n", number);
      status = CompleteRequest(irp, STATUS_SUCCESS, 0);
      break;
    case mv::ReadWriteDecision::kZeroLength:
      DbgPrint("Memvault: Read/write zero bytes on device %i.\n", number);
      status = CompleteRequest(irp, STATUS_SUCCESS, 0);
      break;
    case mv::ReadWriteDecision::kQueue:
    default:
      if (!ServeInCallersThread(disk, irp, stack->MajorFunction == IRP_MJ_WRITE, static_cast<uint64_t>(offset),
                                length, &status)) {
        status = QueueToWorker(disk, irp);
      }
      break;
  }
  LeaveDevice(disk);
  return status;
}

}  // namespace mvk
