// The control device creates and removes disks for the whole machine, and a disk device is
// the raw volume, so their DACL admits only the system and administrators; the manager runs
// elevated and passes.
#include <string.h>

#include "kernel.h"

namespace mvk {
namespace {

// S-1-5-18 and S-1-5-32-544.
struct TwoAuthoritySid {
  UCHAR revision;
  UCHAR sub_authority_count;
  UCHAR authority[6];
  ULONG sub_authority[2];
};
constexpr TwoAuthoritySid kLocalSystem{1, 1, {0, 0, 0, 0, 0, 5}, {18, 0}};
constexpr TwoAuthoritySid kAdministrators{1, 2, {0, 0, 0, 0, 0, 5}, {32, 544}};

constexpr ULONG SidBytes(const TwoAuthoritySid& sid) { return 8 + 4 * sid.sub_authority_count; }
constexpr ULONG AceBytes(const TwoAuthoritySid& sid) {
  return sizeof(ACCESS_ALLOWED_ACE) - sizeof(ULONG) + SidBytes(sid);
}
constexpr ULONG kAclBytes = sizeof(ACL) + AceBytes(kLocalSystem) + AceBytes(kAdministrators);

}  // namespace

NTSTATUS ProtectDevice(PDEVICE_OBJECT device) {
  TwoAuthoritySid system_sid = kLocalSystem;
  TwoAuthoritySid admins_sid = kAdministrators;
  alignas(8) UCHAR acl_bytes[kAclBytes];
  auto* acl = reinterpret_cast<PACL>(acl_bytes);
  NTSTATUS status = RtlCreateAcl(acl, sizeof(acl_bytes), ACL_REVISION);
  if (NT_SUCCESS(status)) status = RtlAddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, &system_sid);
  if (NT_SUCCESS(status)) status = RtlAddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, &admins_sid);
  SECURITY_DESCRIPTOR descriptor;
  if (NT_SUCCESS(status)) status = RtlCreateSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  if (NT_SUCCESS(status)) status = RtlSetDaclSecurityDescriptor(&descriptor, TRUE, acl, FALSE);
  if (!NT_SUCCESS(status)) return status;
  HANDLE handle = nullptr;
  status = ObOpenObjectByPointer(device, OBJ_KERNEL_HANDLE, nullptr, WRITE_DAC, nullptr, KernelMode, &handle);
  if (!NT_SUCCESS(status)) return status;
  status = ZwSetSecurityObject(handle, DACL_SECURITY_INFORMATION, &descriptor);
  ZwClose(handle);
  return status;
}

}  // namespace mvk
