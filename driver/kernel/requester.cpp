// The create requester's rights for the open of the file its request names: the worker, a
// system thread, takes them on for the open only and then acts with the system's rights
// again, so that "\??\" names it opens later (the image folder, the log) are the system's.
//
// The requester's security is taken as a static copy of its token at the impersonation
// level (what a client security context with static tracking holds), made from a handle
// that the dispatch routine opened in the requester's own thread.
#include "kernel.h"

namespace mvk {

HANDLE OpenRequesterToken() {
  HANDLE token = nullptr;
  // The thread's own token when it impersonates a client, else its process's.
  NTSTATUS status = ZwOpenThreadTokenEx(NtCurrentThread(), TOKEN_DUPLICATE | TOKEN_QUERY, TRUE, OBJ_KERNEL_HANDLE,
                                        &token);
  if (status == STATUS_NO_TOKEN) {
    status = ZwOpenProcessTokenEx(NtCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, OBJ_KERNEL_HANDLE, &token);
  }
  if (!NT_SUCCESS(status)) {
    DbgPrint("Memvault: Cannot open the requester's token (%#x).\n", status);
    return nullptr;
  }
  return token;
}

mv::NtStatus KernelRequesterSecurity::Capture() {
  if (requester_token_ == nullptr) return STATUS_NO_TOKEN;
  SECURITY_QUALITY_OF_SERVICE quality{};
  quality.Length = sizeof(quality);
  quality.ImpersonationLevel = SecurityImpersonation;
  quality.ContextTrackingMode = SECURITY_STATIC_TRACKING;
  quality.EffectiveOnly = FALSE;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  attributes.SecurityQualityOfService = &quality;
  const NTSTATUS status = ZwDuplicateToken(requester_token_, TOKEN_IMPERSONATE | TOKEN_QUERY, &attributes, FALSE,
                                           TokenImpersonation, &copy_);
  if (!NT_SUCCESS(status)) DbgPrint("Memvault: Cannot take the requester's security (%#x).\n", status);
  return status;
}

mv::NtStatus KernelRequesterSecurity::Impersonate() {
  HANDLE token = copy_;
  const NTSTATUS status = ZwSetInformationThread(NtCurrentThread(), ThreadImpersonationToken, &token, sizeof(token));
  if (!NT_SUCCESS(status)) DbgPrint("Memvault: Cannot impersonate the requester (%#x).\n", status);
  return status;
}

void KernelRequesterSecurity::Release() {
  // The impersonating thread holds the token itself; the copy's handle is not needed.
  if (copy_ != nullptr) ZwClose(copy_);
  copy_ = nullptr;
}

void KernelRequesterSecurity::Revert() { PsRevertToSelf(); }

}  // namespace mvk
