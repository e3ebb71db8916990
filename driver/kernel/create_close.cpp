// Opening and closing the control device and the disks.
#include "kernel.h"

namespace mvk {

// The control device creates and removes disks for the whole machine, so only
// administrators and the system may open it. The check uses the opener's token from the
// create request; where the I/O manager gives none, the token of the calling thread.
bool CallerMayUseControlDevice(PIRP irp) {
  if (irp->RequestorMode == KernelMode) return true;
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PIO_SECURITY_CONTEXT security = stack->Parameters.Create.SecurityContext;
  if (security != nullptr && security->AccessState != nullptr) {
    PSECURITY_SUBJECT_CONTEXT subject = &security->AccessState->SubjectSecurityContext;
    return SeTokenIsAdmin(SeQuerySubjectContextToken(subject)) != FALSE;
  }
  SECURITY_SUBJECT_CONTEXT subject;
  SeCaptureSubjectContext(&subject);
  const bool admin = SeTokenIsAdmin(SeQuerySubjectContextToken(&subject)) != FALSE;
  SeReleaseSubjectContext(&subject);
  return admin;
}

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
    if (extension->kind == DeviceKind::kControl && !CallerMayUseControlDevice(irp)) {
      DbgPrint("Memvault: Control device refused to a caller without administrator rights.\n");
      return CompleteRequest(irp, STATUS_ACCESS_DENIED, 0);
    }
  }
  DbgPrint("Memvault: Successfully created/closed a handle for device %i.\n", number);
  return CompleteRequest(irp, STATUS_SUCCESS, FILE_OPENED);
}

}  // namespace mvk
