// The security descriptors a fresh volume carries: the system files' descriptor, the
// root directory's, and the $Secure:$SDS stream with its two shared descriptors.
// All self-relative and little-endian.
#pragma once

#include <stdint.h>

namespace mv::ntfs {

constexpr uint32_t kSystemFileDescriptorSize = 100;
constexpr uint32_t kRootDescriptorSize = 4140;
constexpr uint32_t kSdsStreamSize = 262396;
constexpr uint32_t kSdsMirrorOffset = 0x40000;

constexpr uint32_t kAccessSystemFile = 0x12019F;
constexpr uint32_t kAccessReadOnlySystemFile = 0x120089;  // $AttrDef and $Boot

// SYSTEM and Administrators allowed `access_mask`; owner SYSTEM, group Administrators.
void BuildSystemFileDescriptor(uint8_t* out, uint32_t access_mask);
// Eight allowed entries (Administrators, SYSTEM, Authenticated Users, Users); owner and
// group SYSTEM; the DACL is 4096 bytes with a zero tail.
void BuildRootDescriptor(uint8_t* out);

// The 20-byte header of an $SDS entry; also the data of its $SDH and $SII index entries.
struct SdsEntryHeader {
  uint32_t hash;
  uint32_t security_id;
  uint64_t offset;
  uint32_t length;
};
constexpr uint32_t kSdsEntryHeaderSize = 20;
constexpr uint32_t kSdsEntryCount = 2;
// Entry 0: security id 0x100 (access 0x120089); entry 1: 0x101 (access 0x12019F); all
// zero for an index beyond them.
SdsEntryHeader SdsEntry(uint32_t index);
// Writes the 20 header bytes little-endian.
void StoreSdsEntryHeader(uint8_t* out, const SdsEntryHeader& header);
// The whole kSdsStreamSize-byte stream: both entries, repeated at kSdsMirrorOffset.
void BuildSdsStream(uint8_t* out);

}  // namespace mv::ntfs
