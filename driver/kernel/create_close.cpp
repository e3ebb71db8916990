// Opening and closing the control device and the disks.
#include "checks.h"
#include "guards.h"
#include "kernel.h"

namespace mvk {
namespace {

// Kept in the file object's FsContext, which a device that is not a file system owns.
constexpr ULONG_PTR kHandleMayChange = 1;

// Whether the open was granted write access. A handle opened with no access at all passes
// any DACL, so codes that change state look here rather than trusting the open alone.
bool OpenGrantsWrite(PIO_STACK_LOCATION stack) {
  PIO_SECURITY_CONTEXT context = stack->Parameters.Create.SecurityContext;
  // Windows's I/O manager always passes the access check's result; Wine passes none and
  // checks no access itself, so there is nothing to refuse on.
  if (context == nullptr) return true;
  ACCESS_MASK granted = context->DesiredAccess & ~MAXIMUM_ALLOWED;
  if (context->AccessState != nullptr) granted |= context->AccessState->PreviouslyGrantedAccess;
  return (granted & (FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL)) != 0;
}


// An open needs the device serving and names nothing on it.
RequestOutcome Open(DeviceExtension* extension, PIO_STACK_LOCATION stack, int number) {
  PFILE_OBJECT file = stack->FileObject;
  if (file != nullptr && file->FileName.Length != 0) {
    DbgPrint("Memvault: Attempt to open '%.*ws' on device %i.\n", file->FileName.Length / 2, file->FileName.Buffer,
             number);
    return Completed(STATUS_OBJECT_NAME_NOT_FOUND);
  }
  GateGuard gate;
  if (!gate.Enter(extension)) {
    DbgPrint("Memvault: Attempt to open device %i when shut down.\n", number);
    return Completed(STATUS_DELETE_PENDING);
  }
  // Only handles whose open was granted are counted: a host may keep a handle whose
  // create request failed, and close it later.
  if (file != nullptr) {
    file->FsContext2 = extension;
    file->FsContext = reinterpret_cast<PVOID>(OpenGrantsWrite(stack) ? kHandleMayChange : 0);
  }
  InterlockedIncrement(&extension->open_handles);
  return Completed(STATUS_SUCCESS, FILE_OPENED);
}

// A close always succeeds. The device object outlives it: the file object being closed
// still references it. A disk being removed, and an unloading driver, wait for the last
// handle; wake them.
void Close(DeviceExtension* extension, PFILE_OBJECT file) {
  if (file != nullptr && file->FsContext2 != extension) return;
  const bool is_disk = extension->kind == DeviceKind::kDisk;
  if (InterlockedDecrement(&extension->open_handles) == 0 && (!is_disk || extension->removal_started)) {
    KeSetEvent(&extension->request_event, IO_NO_INCREMENT, FALSE);
  }
}

}  // namespace

bool HandleMayChange(PDEVICE_OBJECT device, PFILE_OBJECT file) {
  // A file system mounted on a disk passes requests down with its own file objects, whose
  // FsContext is the file system's: only a file object this device opened (its FsContext2
  // set at the open) carries our record.
  if (file == nullptr || file->FsContext2 != Extension(device)) return false;
  return (reinterpret_cast<ULONG_PTR>(file->FsContext) & kHandleMayChange) != 0;
}

extern "C" NTSTATUS DispatchCreateClose(PDEVICE_OBJECT device, PIRP irp) {
  DeviceExtension* extension = Extension(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const int number = static_cast<int>(extension->device_number);
  RequestOutcome outcome = Completed(STATUS_SUCCESS, FILE_OPENED);
  if (stack->MajorFunction == IRP_MJ_CREATE) {
    outcome = Open(extension, stack, number);
  } else {
    Close(extension, stack->FileObject);
  }
  if (NT_SUCCESS(outcome.status)) {
    DbgPrint("Memvault: Successfully created/closed a handle for device %i.\n", number);
  }
  return FinishRequest(irp, outcome);
}

}  // namespace mvk
