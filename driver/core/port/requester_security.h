// The security of the thread that asked for a disk. A file named in a create request is
// opened by the disk's worker, a system thread: with the system's rights, any caller who can
// reach the control device could have any file opened. The worker therefore takes on the
// requester's rights for the open and gives them back afterwards. The kernel implements this
// with client security contexts; tests record the calls.
#pragma once

#include "memvault_protocol.h"

namespace mv {

class RequesterSecurity {
 public:
  // Takes the requester's security context (its token at the impersonation level).
  virtual NtStatus Capture() = 0;
  // The running thread acts with the captured context's rights from here.
  virtual NtStatus Impersonate() = 0;
  // Drops the captured context; a thread impersonating it keeps its own reference.
  virtual void Release() = 0;
  // The running thread acts with its own rights again.
  virtual void Revert() = 0;

 protected:
  ~RequesterSecurity() = default;
};

// Runs `open` (a callable returning NtStatus) with the requester's rights, or with the
// thread's own when there is no requester (a disk the driver re-creates from its record).
// When the rights cannot be taken on, nothing is opened: never with the system's rights
// instead. The running thread has its own rights again when this returns, on every path.
template <typename Open>
NtStatus OpenAsRequester(RequesterSecurity* requester, Open&& open) {
  if (requester == nullptr) return open();
  NtStatus status = requester->Capture();
  if (!Succeeded(status)) return status;
  status = requester->Impersonate();
  requester->Release();
  if (!Succeeded(status)) return status;
  status = open();
  requester->Revert();
  return status;
}

}  // namespace mv
