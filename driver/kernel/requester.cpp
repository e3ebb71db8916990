// The create requester's rights for the open of the file its request names: the worker, a
// system thread, takes them on for the open only and then acts with the system's rights
// again, so that "\??\" names it opens later (the image folder, the log) are the system's.
#include "kernel.h"

namespace mvk {

KernelRequesterSecurity::KernelRequesterSecurity(PETHREAD requester) : requester_(requester) {
  RtlZeroMemory(&context_, sizeof(context_));
}

mv::NtStatus KernelRequesterSecurity::Capture() {
  SECURITY_QUALITY_OF_SERVICE quality{};
  quality.Length = sizeof(quality);
  quality.ImpersonationLevel = SecurityImpersonation;
  quality.ContextTrackingMode = SECURITY_STATIC_TRACKING;
  quality.EffectiveOnly = FALSE;
  const NTSTATUS status = SeCreateClientSecurity(requester_, &quality, FALSE, &context_);
  if (!NT_SUCCESS(status)) DbgPrint("VexelCreateDevice: Cannot take the requester's security (%#x).\n", status);
  return status;
}

mv::NtStatus KernelRequesterSecurity::Impersonate() {
  const NTSTATUS status = SeImpersonateClientEx(&context_, nullptr);
  if (!NT_SUCCESS(status)) DbgPrint("VexelCreateDevice: Cannot impersonate the requester (%#x).\n", status);
  return status;
}

void KernelRequesterSecurity::Release() {
  // What SeDeleteClientSecurity does: the context holds one reference on the token.
  if (context_.ClientToken != nullptr) ObDereferenceObject(context_.ClientToken);
  context_.ClientToken = nullptr;
}

void KernelRequesterSecurity::Revert() { PsRevertToSelf(); }

}  // namespace mvk
