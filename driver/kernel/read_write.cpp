// Reads and writes: checked here, and served here in the caller's thread when that is
// safe (control/read_write_path.h), otherwise by the disk's worker.
#include "control/control_answer.h"
#include "control/read_write_path.h"
#include "control/request_checks.h"
#include "checks.h"
#include "guards.h"
#include "kernel.h"

namespace mvk {
namespace {

uint8_t CallersLevel() {
  const KIRQL irql = KeGetCurrentIrql();
  if (irql == PASSIVE_LEVEL) return mv::kPassiveLevel;
  return irql == APC_LEVEL ? mv::kApcLevel : mv::kDispatchLevel;
}

// Serves the request in the caller's thread, as the worker would; false when the worker
// must serve it. Inside the fast path the memory's layout stays as it is (no reformat, no
// chunk freed) and no snapshot begins; inside the gate the memory stays.
bool ServeInCallersThread(DeviceExtension* disk, PIRP irp, bool write, uint64_t offset, ULONG length,
                          RequestOutcome* outcome) {
  MV_ASSERT_INSIDE_GATE(disk);
  FastPathEntry path(disk);
  if (!path.entered()) return false;
  mv::ReadWriteRoute route{};
  route.write = write;
  route.snapshot_active = __atomic_load_n(&disk->snapshot.active, __ATOMIC_ACQUIRE) != 0;
  route.read_only = disk->load_incomplete;
  route.chunks_present = disk->memory.chunks == nullptr || mv::ChunksPresent(*disk->memory.chunks, offset, length);
  route.length = length;
  void* buffer = nullptr;
  if (mv::RouteRequest(route, CallersLevel) == mv::ReadWritePath::kFast && irp->MdlAddress != nullptr) {
    buffer = MapRequestBuffer(irp->MdlAddress);
  }
  if (buffer == nullptr) return false;
  const NTSTATUS result = CopyRequestBytes(disk, write, offset, buffer, length);
  path.Leave();
  if (write) NoteWriteServed(disk);
  InterlockedIncrement64(&disk->io_paths[write ? kFastWrites : kFastReads]);
  *outcome = Completed(result, NT_SUCCESS(result) ? length : 0);
  return true;
}

// A disk's read or write, inside its gate: served here, or queued to the worker.
RequestOutcome ServeOrQueue(DeviceExtension* disk, PIRP irp) {
  const int number = static_cast<int>(disk->device_number);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  // Read and Write parameters share one layout.
  const LONGLONG offset = stack->Parameters.Read.ByteOffset.QuadPart;
  const ULONG length = stack->Parameters.Read.Length;
  switch (mv::CheckReadWrite(offset, length, disk->state.disk_size)) {
    case mv::ReadWriteDecision::kBeyondEnd:
      DbgPrint("Memvault: Read/write beyond eof on device %i.\n", number);
      return Completed(STATUS_SUCCESS);
    case mv::ReadWriteDecision::kZeroLength:
      DbgPrint("Memvault: Read/write zero bytes on device %i.\n", number);
      return Completed(STATUS_SUCCESS);
    case mv::ReadWriteDecision::kQueue:
    default:
      break;
  }
  RequestOutcome outcome{};
  if (ServeInCallersThread(disk, irp, stack->MajorFunction == IRP_MJ_WRITE, static_cast<uint64_t>(offset), length,
                           &outcome)) {
    return outcome;
  }
  return Queued(disk, irp);
}

}  // namespace

NTSTATUS QueueToWorker(DeviceExtension* disk, PIRP irp) {
  MV_ASSERT_INSIDE_GATE(disk);
  MV_ASSERT_IRQL_AT_MOST(DISPATCH_LEVEL);
  IoMarkIrpPending(irp);
  {
    SpinLockGuard queue(&disk->queue_lock);
    InsertTailList(&disk->queue, &irp->Tail.Overlay.ListEntry);
  }
  KeSetEvent(&disk->request_event, IO_NO_INCREMENT, FALSE);
  return STATUS_PENDING;
}

extern "C" NTSTATUS DispatchReadWrite(PDEVICE_OBJECT device, PIRP irp) {
  DeviceExtension* disk = Extension(device);
  // Inside the gate the request either reaches the queue before the worker drains it, or
  // is refused here; it is never left in the queue of a worker that has gone. The gate is
  // left after the request completes.
  GateGuard gate;
  RequestOutcome outcome;
  if (disk->kind != DeviceKind::kDisk) {
    DbgPrint("Memvault: Read/write attempt on ctl device.\n");
    outcome = Completed(STATUS_INVALID_DEVICE_REQUEST);
  } else if (!gate.Enter(disk)) {
    DbgPrint("Memvault: Read/write attempt on device %i while removing.\n", static_cast<int>(disk->device_number));
    outcome = Completed(STATUS_NO_MEDIA_IN_DEVICE);
  } else {
    outcome = ServeOrQueue(disk, irp);
  }
  return FinishRequest(irp, outcome);
}

}  // namespace mvk
