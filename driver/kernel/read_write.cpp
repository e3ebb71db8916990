// Reads and writes: checked here, served by the disk's worker.
#include "control/request_checks.h"
#include "kernel.h"

namespace mvk {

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
      status = QueueToWorker(disk, irp);
      break;
  }
  LeaveDevice(disk);
  return status;
}

}  // namespace mvk
