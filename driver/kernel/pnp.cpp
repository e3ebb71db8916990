// Plug and play: only the device-usage notification matters to a RAM disk.
#include "kernel.h"

namespace mvk {
namespace {

NTSTATUS AnswerUsageNotification(DeviceExtension* disk, PIO_STACK_LOCATION stack, PIRP irp) {
  const int number = static_cast<int>(disk->device_number);
  if (stack->MinorFunction != IRP_MN_DEVICE_USAGE_NOTIFICATION) {
    DbgPrint("Memvault: Unknown PnP function %#x.\n", stack->MinorFunction);
    return CompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
  DbgPrint("Memvault: Device %i got IRP_MN_DEVICE_USAGE_NOTIFICATION.\n", number);
  const DEVICE_USAGE_NOTIFICATION_TYPE type = stack->Parameters.UsageNotification.Type;
  if (type != DeviceUsageTypePaging && type != DeviceUsageTypeDumpFile) {
    return CompleteRequest(irp, STATUS_NOT_SUPPORTED, 0);
  }
  auto* count = reinterpret_cast<volatile LONG*>(&disk->state.special_file_count);
  if (stack->Parameters.UsageNotification.InPath) {
    // A paging or dump file on the disk: its requests must be served without paging. The
    // chunk table and the dirty map are non-paged already; this locks the code.
    if (!disk->state.read_only) MmResetDriverPaging(reinterpret_cast<PVOID>(&AnswerUsageNotification));
    InterlockedIncrement(count);
  } else {
    InterlockedDecrement(count);
  }
  return CompleteRequest(irp, STATUS_SUCCESS, 0);
}

}  // namespace

extern "C" NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  DeviceExtension* disk = Extension(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (disk->kind == DeviceKind::kControl) {
    DbgPrint("Memvault: PnP function %#x invalid for control device.\n", stack->MinorFunction);
    return CompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
  if (!EnterDevice(disk)) {
    DbgPrint("VexelDispatchPnP: PnP dispatch on device %i that is being removed.\n",
             static_cast<int>(disk->device_number));
    return CompleteRequest(irp, STATUS_DELETE_PENDING, 0);
  }
  const NTSTATUS status = AnswerUsageNotification(disk, stack, irp);
  LeaveDevice(disk);
  return status;
}

}  // namespace mvk
