// Plug and play: only the device-usage notification matters to a RAM disk.
#include "checks.h"
#include "guards.h"
#include "kernel.h"

namespace mvk {
namespace {

RequestOutcome AnswerUsageNotification(DeviceExtension* disk, PIO_STACK_LOCATION stack) {
  const int number = static_cast<int>(disk->device_number);
  if (stack->MinorFunction != IRP_MN_DEVICE_USAGE_NOTIFICATION) {
    DbgPrint("Memvault: Unknown PnP function %#x.\n", stack->MinorFunction);
    return Completed(STATUS_INVALID_DEVICE_REQUEST);
  }
  DbgPrint("Memvault: Device %i got IRP_MN_DEVICE_USAGE_NOTIFICATION.\n", number);
  const DEVICE_USAGE_NOTIFICATION_TYPE type = stack->Parameters.UsageNotification.Type;
  if (type != DeviceUsageTypePaging && type != DeviceUsageTypeDumpFile) return Completed(STATUS_NOT_SUPPORTED);
  auto* count = reinterpret_cast<volatile LONG*>(&disk->state.special_file_count);
  if (stack->Parameters.UsageNotification.InPath) {
    // A paging or dump file on the disk: its requests must be served without paging. The
    // chunk table and the dirty map are non-paged already; this locks the code.
    if (!disk->state.read_only) MmResetDriverPaging(reinterpret_cast<PVOID>(&AnswerUsageNotification));
    InterlockedIncrement(count);
  } else {
    InterlockedDecrement(count);
  }
  return Completed(STATUS_SUCCESS);
}

}  // namespace

extern "C" NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  DeviceExtension* disk = Extension(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  // Left after the request completes.
  GateGuard gate;
  RequestOutcome outcome;
  if (disk->kind == DeviceKind::kControl) {
    DbgPrint("Memvault: PnP function %#x invalid for control device.\n", stack->MinorFunction);
    outcome = Completed(STATUS_INVALID_DEVICE_REQUEST);
  } else if (!gate.Enter(disk)) {
    DbgPrint("VexelDispatchPnP: PnP dispatch on device %i that is being removed.\n",
             static_cast<int>(disk->device_number));
    outcome = Completed(STATUS_DELETE_PENDING);
  } else {
    outcome = AnswerUsageNotification(disk, stack);
  }
  return FinishRequest(irp, outcome);
}

}  // namespace mvk
