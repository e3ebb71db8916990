/*
 * Builds the self-relative security descriptors a fresh volume carries, byte by byte. Each
 * descriptor has a 20-byte header, then a DACL at offset 20, then the owner SID and after it the
 * group SID. StoreDescriptor works out the offsets and calls StoreAcl, which calls StoreAce, which
 * calls StoreSid; each layer writes only at the pointer it is given. The static_asserts tie these
 * computed sizes to the sizes the header publishes, so changing an entry list breaks the build
 * unless those constants change with it.
 */
#include "ntfs/security_descriptors.h"

#include <string.h>

#include "ntfs/little_endian.h"

namespace mv::ntfs {
namespace {

// Self-relative descriptor header.
constexpr uint8_t kDescriptorRevision = 1;
constexpr uint16_t kControlSelfRelativeDaclPresent = 0x8004;
// Also the DACL's offset, because StoreDescriptor always puts the DACL straight after the header.
constexpr uint32_t kDescriptorHeaderSize = 20;
// Byte positions of the four 32-bit offset fields in the header. An offset of zero marks that part
// as absent, which is how the SACL is left out.
constexpr uint32_t kOwnerOffsetField = 4;
constexpr uint32_t kGroupOffsetField = 8;
constexpr uint32_t kSaclOffsetField = 12;
constexpr uint32_t kDaclOffsetField = 16;

// ACL header and access-allowed entries.
constexpr uint8_t kAclRevision = 2;
constexpr uint32_t kAclHeaderSize = 8;
constexpr uint8_t kAccessAllowedType = 0;
// An entry's size is these 8 bytes plus its SID.
constexpr uint32_t kAceHeaderSize = 8;  // type, flags, size, mask
constexpr uint8_t kInheritToChildrenOnly = 0x0B;  // object and container inherit, inherit only

// A SID of authority 5 (NT) with one or two sub-authorities.
struct Sid {
  // Number of entries of sub_authorities in use; SidSize and StoreSid read only the first `count`.
  uint8_t count;
  uint32_t sub_authorities[2];
};
constexpr Sid kLocalSystem = {1, {18, 0}};
constexpr Sid kAdministrators = {2, {32, 544}};
constexpr Sid kUsers = {2, {32, 545}};
constexpr Sid kAuthenticatedUsers = {1, {11, 0}};

// 8 header bytes plus 4 per sub-authority: 12 bytes for kLocalSystem and 16 for kAdministrators.
constexpr uint32_t SidSize(const Sid& sid) { return 8 + 4 * uint32_t{sid.count}; }

void StoreSid(uint8_t* out, const Sid& sid) {
  out[0] = 1;  // revision
  out[1] = sid.count;
  // Bytes 2 to 6 are the high bytes of the six-byte authority, and they are all zero.
  memset(out + 2, 0, 5);
  out[7] = 5;  // identifier authority, big-endian in six bytes
  // Sub-authorities are little-endian, unlike the authority.
  for (uint32_t i = 0; i < sid.count; ++i) StoreLe32(out + 8 + 4 * i, sid.sub_authorities[i]);
}

struct Ace {
  uint8_t flags;
  uint32_t mask;
  Sid trustee;
};

// 20 bytes for a kLocalSystem trustee and 24 for kAdministrators.
constexpr uint32_t AceSize(const Ace& ace) { return kAceHeaderSize + SidSize(ace.trustee); }

// Returns the entry's size so that StoreAcl can move its offset on by it.
uint32_t StoreAce(uint8_t* out, const Ace& ace) {
  const uint32_t size = AceSize(ace);
  out[0] = kAccessAllowedType;
  out[1] = ace.flags;
  StoreLe16(out + 2, static_cast<uint16_t>(size));
  StoreLe32(out + 4, ace.mask);
  StoreSid(out + kAceHeaderSize, ace.trustee);
  return size;
}

// An ACL of `acl_size` bytes at `out`: its header, the entries, then zeros.
void StoreAcl(uint8_t* out, uint16_t acl_size, const Ace* aces, uint16_t ace_count) {
  // Zeroing first keeps the bytes after the last entry zero, because the header records acl_size
  // rather than the sum of the entry sizes. It also clears header bytes 1, 6 and 7.
  memset(out, 0, acl_size);
  out[0] = kAclRevision;
  StoreLe16(out + 2, acl_size);
  StoreLe16(out + 4, ace_count);
  uint32_t offset = kAclHeaderSize;
  // Entries are packed back to back after the 8-byte header. For the root's entries, RootAcesFit
  // checks at compile time that they fit in acl_size.
  for (uint16_t i = 0; i < ace_count; ++i) offset += StoreAce(out + offset, aces[i]);
}

// Writes the header, an ACL of `acl_size` bytes at offset 20, and the owner and group behind it.
void StoreDescriptor(uint8_t* out, uint16_t acl_size, const Ace* aces, uint16_t ace_count,
                         const Sid& owner, const Sid& group) {
  // For the system-file descriptor: owner at 20 + 52 = 72, group at 72 + 12 = 84, end at 84 + 16 =
  // 100.
  const uint32_t owner_offset = kDescriptorHeaderSize + acl_size;
  const uint32_t group_offset = owner_offset + SidSize(owner);
  out[0] = kDescriptorRevision;
  out[1] = 0;
  StoreLe16(out + 2, kControlSelfRelativeDaclPresent);
  StoreLe32(out + kOwnerOffsetField, owner_offset);
  StoreLe32(out + kGroupOffsetField, group_offset);
  StoreLe32(out + kSaclOffsetField, 0);
  StoreLe32(out + kDaclOffsetField, kDescriptorHeaderSize);
  StoreAcl(out + kDescriptorHeaderSize, acl_size, aces, ace_count);
  StoreSid(out + owner_offset, owner);
  StoreSid(out + group_offset, group);
}

// SYSTEM and Administrators allowed `mask`, as on the system files and in $SDS.
constexpr uint16_t kSystemAclSize = kAclHeaderSize + 20 + 24;
// kSystemAclSize = 8 + 20 + 24 = 52 holds only for these two trustees, in this order.
void StoreSystemDescriptor(uint8_t* out, uint32_t mask, const Sid& owner, const Sid& group) {
  const Ace aces[] = {{0, mask, kLocalSystem}, {0, mask, kAdministrators}};
  StoreDescriptor(out, kSystemAclSize, aces, 2, owner, group);
}

// Each trustee appears twice: once with flags 0, applying to the directory, and once with
// kInheritToChildrenOnly, passed on only to children.
constexpr Ace kRootAces[] = {
    {0, 0x1F01FF, kAdministrators},
    {kInheritToChildrenOnly, 0x10000000, kAdministrators},
    {0, 0x1F01FF, kLocalSystem},
    {kInheritToChildrenOnly, 0x10000000, kLocalSystem},
    {0, 0x1301BF, kAuthenticatedUsers},
    {kInheritToChildrenOnly, 0xE0010000, kAuthenticatedUsers},
    {0, 0x1200A9, kUsers},
    {kInheritToChildrenOnly, 0xA0000000, kUsers},
};
constexpr uint16_t kRootAceCount = sizeof(kRootAces) / sizeof(kRootAces[0]);
// The DACL is declared 4096 bytes although the eight entries take 184; StoreAcl leaves the rest
// zero.
constexpr uint16_t kRootAclSize = 4096;

// 20 + 52 + 16 + 16, because in $SDS both the owner and the group are Administrators.
constexpr uint32_t kSdsDescriptorSize = 104;
constexpr uint32_t kSdsEntryAlignment = 16;
constexpr uint32_t kSdsEntryLength = kSdsEntryHeaderSize + kSdsDescriptorSize;
// The second entry starts at a 16-byte boundary: 124 rounds up to 128.
constexpr uint32_t kSdsSecondOffset =
    (kSdsEntryLength + kSdsEntryAlignment - 1) / kSdsEntryAlignment * kSdsEntryAlignment;
constexpr uint32_t kSdsUsedBytes = kSdsSecondOffset + kSdsEntryLength;

// The hashes are those of the descriptor bytes; the tests recompute them.
constexpr SdsEntryHeader kSdsEntries[kSdsEntryCount] = {
    {0xF80312F0, 0x100, 0, kSdsEntryLength},
    {0x00B32451, 0x101, kSdsSecondOffset, kSdsEntryLength},
};
// Parallel to kSdsEntries: entry 0 (id 0x100) gets read-only access and entry 1 (id 0x101) gets
// system-file access.
constexpr uint32_t kSdsAccess[kSdsEntryCount] = {kAccessReadOnlySystemFile, kAccessSystemFile};

// 20 + 52 + 12 + 16 = 100.
static_assert(kDescriptorHeaderSize + kSystemAclSize + SidSize(kLocalSystem) +
                  SidSize(kAdministrators) ==
              kSystemFileDescriptorSize);
// 20 + 4096 + 12 + 12 = 4140.
static_assert(kDescriptorHeaderSize + kRootAclSize + 2 * SidSize(kLocalSystem) == kRootDescriptorSize);
static_assert(kDescriptorHeaderSize + kSystemAclSize + 2 * SidSize(kAdministrators) ==
              kSdsDescriptorSize);
static_assert(kSdsSecondOffset == 128 && kSdsUsedBytes == 252);
// 0x40000 + 252 = 262396, so the mirror ends exactly at the end of the stream.
static_assert(kSdsMirrorOffset + kSdsUsedBytes == kSdsStreamSize);

// Sums to 8 + 2·24 + 2·20 + 2·20 + 2·24 = 184 bytes.
constexpr bool RootAcesFit() {
  uint32_t size = kAclHeaderSize;
  for (const Ace& ace : kRootAces) size += AceSize(ace);
  return size <= kRootAclSize;
}
static_assert(RootAcesFit());

}  // namespace

void BuildSystemFileDescriptor(uint8_t* out, uint32_t access_mask) {
  StoreSystemDescriptor(out, access_mask, kLocalSystem, kAdministrators);
}

void BuildRootDescriptor(uint8_t* out) {
  // `out` must hold kRootDescriptorSize = 4140 bytes.
  StoreDescriptor(out, kRootAclSize, kRootAces, kRootAceCount, kLocalSystem, kLocalSystem);
}

SdsEntryHeader SdsEntry(uint32_t index) {
  // An index that is out of range yields an all-zero header rather than reading past the table.
  if (index >= kSdsEntryCount) return SdsEntryHeader{};
  return kSdsEntries[index];
}

// Layout: hash at 0, security id at 4, 64-bit offset at 8, length at 16, for 20 bytes in total.
void StoreSdsEntryHeader(uint8_t* out, const SdsEntryHeader& header) {
  StoreLe32(out, header.hash);
  StoreLe32(out + 4, header.security_id);
  StoreLe64(out + 8, header.offset);
  StoreLe32(out + 16, header.length);
}

void BuildSdsStream(uint8_t* out) {
  // Zeroing the whole stream keeps the padding at 124–127 and everything between the entries and
  // the mirror zero.
  memset(out, 0, kSdsStreamSize);
  for (uint32_t i = 0; i < kSdsEntryCount; ++i) {
    uint8_t* entry = out + kSdsEntries[i].offset;
    StoreSdsEntryHeader(entry, kSdsEntries[i]);
    // Owner and group are both Administrators here, unlike in BuildSystemFileDescriptor.
    StoreSystemDescriptor(entry + kSdsEntryHeaderSize, kSdsAccess[i], kAdministrators,
                          kAdministrators);
  }
  // Copies the 252 used bytes, headers included, so the mirror matches the primary byte for byte.
  memcpy(out + kSdsMirrorOffset, out, kSdsUsedBytes);
}

}  // namespace mv::ntfs
