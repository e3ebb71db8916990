// Opening and closing the control device and the disks.
#include "kernel.h"

namespace mvk {

extern "C" NTSTATUS DispatchCreateClose(PDEVICE_OBJECT device, PIRP irp) {
  DeviceExtension* extension = Extension(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const int number = static_cast<int>(extension->device_number);
  if (stack->MajorFunction == IRP_MJ_CREATE) {
    PFILE_OBJECT file = stack->FileObject;
    if (file != nullptr && file->FileName.Length != 0) {
      DbgPrint("Memvault: Attempt to open '%.*ws' on device %i.\n", file->FileName.Length / 2,
               file->FileName.Buffer, number);
      return CompleteRequest(irp, STATUS_OBJECT_NAME_NOT_FOUND, 0);
    }
    if (extension->kind == DeviceKind::kDisk && extension->removal_started) {
      DbgPrint("Memvault: Attempt to open device %i when shut down.\n", number);
      return CompleteRequest(irp, STATUS_DELETE_PENDING, 0);
    }
  }
  // Only handles whose open was granted are counted: a host may keep a handle whose
  // create request failed, and close it later.
  PFILE_OBJECT file = stack->FileObject;
  if (stack->MajorFunction == IRP_MJ_CREATE) {
    if (file != nullptr) file->FsContext2 = extension;
    InterlockedIncrement(&extension->open_handles);
  } else if (file == nullptr || file->FsContext2 == extension) {
    // A disk being removed waits for its last handle; wake its worker.
    if (InterlockedDecrement(&extension->open_handles) == 0 && extension->kind == DeviceKind::kDisk &&
        extension->removal_started) {
      KeSetEvent(&extension->request_event, IO_NO_INCREMENT, FALSE);
    }
  }
  DbgPrint("Memvault: Successfully created/closed a handle for device %i.\n", number);
  return CompleteRequest(irp, STATUS_SUCCESS, FILE_OPENED);
}

}  // namespace mvk
