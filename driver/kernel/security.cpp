// The control device creates and removes disks for the whole machine, and a disk device is
// the raw volume, so their DACL admits only the system and administrators; the manager runs
// elevated and passes. Image files hold the same raw volume and get the same DACL.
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

NTSTATUS BuildAdminsOnlyDescriptor(AdminsOnlyDescriptor* out, bool protect) {
  static_assert(kAclBytes <= sizeof(out->acl));
  TwoAuthoritySid system_sid = kLocalSystem;
  TwoAuthoritySid admins_sid = kAdministrators;
  auto* acl = reinterpret_cast<PACL>(out->acl);
  NTSTATUS status = RtlCreateAcl(acl, kAclBytes, ACL_REVISION);
  if (NT_SUCCESS(status)) status = RtlAddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, &system_sid);
  if (NT_SUCCESS(status)) status = RtlAddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, &admins_sid);
  if (NT_SUCCESS(status)) status = RtlCreateSecurityDescriptor(&out->descriptor, SECURITY_DESCRIPTOR_REVISION);
  if (NT_SUCCESS(status)) status = RtlSetDaclSecurityDescriptor(&out->descriptor, TRUE, acl, FALSE);
  // The absolute form's control word is ours to set; no routine needed.
  if (NT_SUCCESS(status) && protect) out->descriptor.Control |= SE_DACL_PROTECTED;
  return status;
}

NTSTATUS ProtectDevice(PDEVICE_OBJECT device) {
  AdminsOnlyDescriptor descriptor;
  NTSTATUS status = BuildAdminsOnlyDescriptor(&descriptor, false);
  if (!NT_SUCCESS(status)) return status;
  HANDLE handle = nullptr;
  status = ObOpenObjectByPointer(device, OBJ_KERNEL_HANDLE, nullptr, WRITE_DAC, nullptr, KernelMode, &handle);
  if (!NT_SUCCESS(status)) return status;
  status = ZwSetSecurityObject(handle, DACL_SECURITY_INFORMATION, &descriptor.descriptor);
  ZwClose(handle);
  return status;
}

}  // namespace mvk
