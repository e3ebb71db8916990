// Drive-letter links of a disk, both in the global namespace whatever thread runs:
// "\GLOBAL??\X:" and "\DosDevices\Global\X:". They are made in the disk's worker (a
// system thread) and deleted in the requester's thread, where a bare "\DosDevices\X:"
// would be looked up in the requester's own device map first and could delete a letter
// of its session. On Windows both names reach the same link, so the second create finds
// it there and is refused (traced, not recorded as made); Wine has no "\GLOBAL??"
// directory, so there the second name makes the link.
#include "control/device_name.h"
#include "kernel.h"

namespace mvk {
namespace {

void LinkName(const char* prefix, WCHAR letter, WCHAR* out, ULONG capacity) {
  auto* text = reinterpret_cast<char16_t*>(out);
  uint32_t length = mv::AppendAscii(text, 0, capacity, prefix);
  text[length++] = static_cast<char16_t>(letter);
  mv::AppendAscii(text, length, capacity, ":");
}

}  // namespace

UCHAR CreateDriveLetterLinks(WCHAR letter, ULONG device_number) {
  auto* target_buffer = static_cast<WCHAR*>(Allocator().Allocate(mv::Pool::kPaged, 512));
  if (target_buffer == nullptr) {
    DbgPrint("Memvault: Insufficient pool memory.\n");
    return 0;
  }
  mv::FormatDeviceName(device_number, reinterpret_cast<char16_t*>(target_buffer), 256);
  UNICODE_STRING target;
  RtlInitUnicodeString(&target, target_buffer);
  // A link that cannot be made usually belongs to another volume: it is not this disk's,
  // and its removal must leave it alone.
  UCHAR made = 0;
  static constexpr struct {
    const char* prefix;
    UCHAR bit;
  } kLinks[] = {{"\\GLOBAL??\\", kLocalLinkMade}, {"\\DosDevices\\Global\\", kGlobalLinkMade}};
  for (const auto& link : kLinks) {
    WCHAR name_buffer[32];
    LinkName(link.prefix, letter, name_buffer, 32);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, name_buffer);
    DbgPrint("Memvault: Creating symlink '%ws' -> '%ws'.\n", name_buffer, target_buffer);
    const NTSTATUS status = IoCreateSymbolicLink(&name, &target);
    if (NT_SUCCESS(status)) {
      made |= link.bit;
    } else {
      DbgPrint("Memvault: Cannot symlink '%ws' to '%ws'. (%#x)\n", name_buffer, target_buffer, status);
    }
  }
  Allocator().Free(target_buffer);
  return made;
}

NTSTATUS RemoveDriveLetterLinks(WCHAR letter, UCHAR made) {
  NTSTATUS status = STATUS_SUCCESS;
  // The Global link goes first.
  static constexpr struct {
    const char* prefix;
    UCHAR bit;
  } kLinks[] = {{"\\DosDevices\\Global\\", kGlobalLinkMade}, {"\\GLOBAL??\\", kLocalLinkMade}};
  for (const auto& link : kLinks) {
    if ((made & link.bit) == 0) continue;
    WCHAR name_buffer[32];
    LinkName(link.prefix, letter, name_buffer, 32);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, name_buffer);
    DbgPrint("VexelRemoveDriveLetter: Removing symlink '%ws'.\n", name_buffer);
    status = IoDeleteSymbolicLink(&name);
    if (!NT_SUCCESS(status)) {
      DbgPrint("VexelRemoveDriveLetter: Cannot remove symlink '%ws'. (%#x)\n", name_buffer, status);
    }
  }
  return status;
}

}  // namespace mvk
