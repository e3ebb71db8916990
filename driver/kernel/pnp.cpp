// Plug and play: only the device-usage notification matters to a RAM disk.
#include "kernel.h"

namespace mvk {

extern "C" NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  DeviceExtension* disk = Extension(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const int number = static_cast<int>(disk->device_number);
  if (disk->kind == DeviceKind::kDisk && disk->removal_started) {
    DbgPrint("VexelDispatchPnP: PnP dispatch on device %i that is being removed.\n", number);
    return CompleteRequest(irp, STATUS_DELETE_PENDING, 0);
  }
  if (disk->kind == DeviceKind::kControl) {
    DbgPrint("Memvault: PnP function %#x invalid for control device.\n", stack->MinorFunction);
    return CompleteRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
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
    // A paging or dump file on the disk: its requests must be served without paging.
    if (!disk->state.read_only) MmResetDriverPaging(reinterpret_cast<PVOID>(&DispatchPnp));
    InterlockedIncrement(count);
  } else {
    InterlockedDecrement(count);
  }
  return CompleteRequest(irp, STATUS_SUCCESS, 0);
}

}  // namespace mvk
