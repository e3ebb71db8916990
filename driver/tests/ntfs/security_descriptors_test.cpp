/*
 * Checks the self-relative security descriptors and the $SDS stream that the builders write, by
 * parsing the bytes back with local little-endian readers. ExpectHeader checks the 20-byte header
 * and the owner and group SIDs, and ExpectAcl walks the DACL entries that follow it.
 * DescriptorHash recomputes the hash that each $SDS entry header stores. Every buffer is allocated
 * with kMarker bytes past its expected end, so a builder that writes too far is caught.
 */
#include "ntfs/security_descriptors.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace mv::ntfs {
namespace {

constexpr uint8_t kMarker = 0xCC;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Wider values are built from 16-bit halves, lowest half first, so the result does not depend on
// host byte order or alignment.
uint32_t Le32(const uint8_t* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }
uint64_t Le64(const uint8_t* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

// "S-1-5-32-544" from a binary SID; the authority is six big-endian bytes.
std::string SidText(const uint8_t* sid) {
  // Byte 0 is the revision, byte 1 the sub-authority count, and each sub-authority is a
  // little-endian 32-bit word from byte 8 on. For S-1-5-32-544 that means revision 1, authority 5,
  // then the words 32 and 544.
  uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = authority << 8 | sid[i];
  std::string text = "S-" + std::to_string(sid[0]) + "-" + std::to_string(authority);
  for (int i = 0; i < sid[1]; ++i) text += "-" + std::to_string(Le32(sid + 8 + 4 * i));
  return text;
}

struct ExpectedAce {
  uint8_t flags;
  uint32_t mask;
  const char* trustee;
  uint16_t size;
};

// Walks the ACL at `acl` and compares it with `aces`; returns where the entries end.
uint32_t ExpectAcl(const uint8_t* acl, uint16_t acl_size, const std::vector<ExpectedAce>& aces) {
  EXPECT_EQ(2, acl[0]) << "ACL revision";
  EXPECT_EQ(acl_size, Le16(acl + 2));
  EXPECT_EQ(aces.size(), Le16(acl + 4));
  // Entries start after the 8-byte ACL header. Stopping at acl_size keeps a wrong entry size from
  // walking past the ACL.
  uint32_t offset = 8;
  for (size_t i = 0; i < aces.size() && offset < acl_size; ++i) {
    const uint8_t* ace = acl + offset;
    EXPECT_EQ(0, ace[0]) << "entry " << i << " is not access-allowed";
    EXPECT_EQ(aces[i].flags, ace[1]) << "entry " << i;
    EXPECT_EQ(aces[i].size, Le16(ace + 2)) << "entry " << i;
    EXPECT_EQ(aces[i].mask, Le32(ace + 4)) << "entry " << i;
    EXPECT_EQ(aces[i].trustee, SidText(ace + 8)) << "entry " << i;
    // The SID must fill the entry exactly.
    EXPECT_EQ(aces[i].size, 8u + 8u + 4u * ace[9]) << "entry " << i;
    offset += Le16(ace + 2);
  }
  // The offset is relative to the ACL start, so it equals acl_size only when the entries fill the
  // ACL exactly.
  return offset;
}

struct ExpectedDescriptor {
  uint32_t size;
  uint32_t owner_offset;
  uint32_t group_offset;
  const char* owner;
  const char* group;
};

void ExpectHeader(const uint8_t* descriptor, const ExpectedDescriptor& expected) {
  EXPECT_EQ(1, descriptor[0]) << "revision";
  EXPECT_EQ(0x8004, Le16(descriptor + 2)) << "control";
  EXPECT_EQ(expected.owner_offset, Le32(descriptor + 4));
  EXPECT_EQ(expected.group_offset, Le32(descriptor + 8));
  EXPECT_EQ(0u, Le32(descriptor + 12)) << "SACL";
  // A DACL offset of 20 means the DACL follows the header directly, with no SACL in between.
  EXPECT_EQ(20u, Le32(descriptor + 16)) << "DACL";
  EXPECT_EQ(expected.owner, SidText(descriptor + expected.owner_offset));
  EXPECT_EQ(expected.group, SidText(descriptor + expected.group_offset));
  const uint8_t* group = descriptor + expected.group_offset;
  // For the system-file descriptor the group is at 84 and has two sub-authorities, so the
  // descriptor ends at 84 + 8 + 8 = 100.
  EXPECT_EQ(expected.size, expected.group_offset + 8u + 4u * group[1]) << "group SID ends the descriptor";
}

// The hash NTFS keeps for a shared descriptor in $SDS, $SDH and $SII.
uint32_t DescriptorHash(const uint8_t* descriptor, uint32_t size) {
  uint32_t hash = 0;
  for (uint32_t offset = 0; offset + 4 <= size; offset += 4) {
    // Each step rotates the hash left by 3 and adds the next word. Trailing bytes that do not fill
    // a whole word are not hashed.
    hash = ((hash << 3) | (hash >> 29)) + Le32(descriptor + offset);
  }
  return hash;
}

TEST(SecurityDescriptors, SystemFileDescriptorForEitherMask) {
  for (uint32_t mask : {kAccessSystemFile, kAccessReadOnlySystemFile}) {
    SCOPED_TRACE(mask);
    std::vector<uint8_t> buffer(kSystemFileDescriptorSize + 16, kMarker);
    BuildSystemFileDescriptor(buffer.data(), mask);
    // The 52-byte DACL ends at 20 + 52 = 72, where the owner starts. S-1-5-18 takes 12 bytes,
    // which puts the group at 84.
    ExpectHeader(buffer.data(), {kSystemFileDescriptorSize, 72, 84, "S-1-5-18", "S-1-5-32-544"});
    const uint32_t end = ExpectAcl(buffer.data() + 20, 52,
                                   {{0, mask, "S-1-5-18", 20}, {0, mask, "S-1-5-32-544", 24}});
    EXPECT_EQ(52u, end);
    // Offsets 1, 21 (ACL byte 1) and 26 to 27 (ACL bytes 6 and 7) must be zero.
    EXPECT_EQ(0, buffer[1]);
    EXPECT_EQ(0, buffer[21]);
    EXPECT_EQ(0, Le16(buffer.data() + 26));
    EXPECT_EQ(std::vector<uint8_t>(16, kMarker),
              std::vector<uint8_t>(buffer.begin() + kSystemFileDescriptorSize, buffer.end()));
  }
}

TEST(SecurityDescriptors, RootDescriptorHasEightEntriesAndAZeroTail) {
  std::vector<uint8_t> buffer(kRootDescriptorSize + 16, kMarker);
  BuildRootDescriptor(buffer.data());
  // The 4096-byte DACL puts the owner at 20 + 4096 = 4116, and the 12-byte owner SID puts the
  // group at 4128.
  ExpectHeader(buffer.data(), {kRootDescriptorSize, 4116, 4128, "S-1-5-18", "S-1-5-18"});
  const uint32_t end = ExpectAcl(buffer.data() + 20, 4096,
                                 {
                                     {0, 0x1F01FF, "S-1-5-32-544", 24},
                                     {0x0B, 0x10000000, "S-1-5-32-544", 24},
                                     {0, 0x1F01FF, "S-1-5-18", 20},
                                     {0x0B, 0x10000000, "S-1-5-18", 20},
                                     {0, 0x1301BF, "S-1-5-11", 20},
                                     {0x0B, 0xE0010000, "S-1-5-11", 20},
                                     {0, 0x1200A9, "S-1-5-32-545", 24},
                                     {0x0B, 0xA0000000, "S-1-5-32-545", 24},
                                 });
  // Four entries of 24 bytes and four of 20 give 176, plus the 8-byte header. Everything from
  // there to the end of the 4096-byte ACL must be zero.
  ASSERT_EQ(8u + 176u, end);
  const auto tail_begin = buffer.begin() + 20 + end;
  const auto tail_end = buffer.begin() + 20 + 4096;
  EXPECT_EQ(std::vector<uint8_t>(tail_end - tail_begin, 0), std::vector<uint8_t>(tail_begin, tail_end));
  EXPECT_EQ(std::vector<uint8_t>(16, kMarker),
            std::vector<uint8_t>(buffer.begin() + kRootDescriptorSize, buffer.end()));
}

TEST(SecurityDescriptors, SdsEntriesMatchTheHashOfTheirDescriptors) {
  std::vector<uint8_t> stream(kSdsStreamSize + 16, kMarker);
  BuildSdsStream(stream.data());
  struct Case {
    uint32_t security_id;
    uint64_t offset;
    uint32_t hash;
    uint32_t mask;
  };
  const Case cases[] = {
      {0x100, 0, 0xF80312F0, 0x120089},
      {0x101, 128, 0x00B32451, 0x12019F},
  };
  for (uint32_t i = 0; i < kSdsEntryCount; ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const SdsEntryHeader header = SdsEntry(i);
    EXPECT_EQ(c.security_id, header.security_id);
    EXPECT_EQ(c.offset, header.offset);
    // 124 is the 20-byte entry header plus the 104-byte descriptor.
    EXPECT_EQ(124u, header.length);
    EXPECT_EQ(c.hash, header.hash);

    const uint8_t* entry = stream.data() + c.offset;
    EXPECT_EQ(c.hash, Le32(entry));
    EXPECT_EQ(c.security_id, Le32(entry + 4));
    EXPECT_EQ(c.offset, Le64(entry + 8));
    EXPECT_EQ(124u, Le32(entry + 16));

    const uint8_t* descriptor = entry + kSdsEntryHeaderSize;
    ExpectHeader(descriptor, {104, 72, 88, "S-1-5-32-544", "S-1-5-32-544"});
    ExpectAcl(descriptor + 20, 52, {{0, c.mask, "S-1-5-18", 20}, {0, c.mask, "S-1-5-32-544", 24}});
    // Recomputing the hash over the descriptor bytes ties the stored hash to what was actually
    // written, not to a value copied into the header.
    EXPECT_EQ(c.hash, DescriptorHash(descriptor, 104)) << "descriptor bytes differ from the hashed ones";
  }
  const SdsEntryHeader beyond = SdsEntry(kSdsEntryCount);
  // An index past the last entry is expected to give an all-zero header.
  EXPECT_EQ(0u, beyond.hash | beyond.security_id | beyond.length | beyond.offset);
}

TEST(SecurityDescriptors, SdsStreamIsZeroApartFromTheEntriesAndTheirCopy) {
  std::vector<uint8_t> stream(kSdsStreamSize + 16, kMarker);
  BuildSdsStream(stream.data());
  struct Gap {
    uint32_t begin;
    uint32_t end;
  };
  // The second entry starts at 128, so bytes 124 to 127 are padding. It ends at 252, and
  // everything from there up to the mirror must be zero.
  for (const Gap& gap : {Gap{124, 128}, Gap{252, kSdsMirrorOffset}}) {
    for (uint32_t i = gap.begin; i < gap.end; ++i) ASSERT_EQ(0, stream[i]) << "byte " << i;
  }
  // The mirror holds a byte-for-byte copy of both entries, padding included.
  EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 252),
            std::vector<uint8_t>(stream.begin() + kSdsMirrorOffset, stream.begin() + kSdsStreamSize));
  EXPECT_EQ(std::vector<uint8_t>(16, kMarker),
            std::vector<uint8_t>(stream.begin() + kSdsStreamSize, stream.end()));
}

TEST(SecurityDescriptors, StoredEntryHeaderLayout) {
  uint8_t bytes[kSdsEntryHeaderSize + 1];
  bytes[kSdsEntryHeaderSize] = kMarker;
  StoreSdsEntryHeader(bytes, {0x11223344, 0x101, 0x0102030405060708, 124});
  // Expected layout, all little-endian: hash at 0, security id at 4, offset at 8 and length at 16.
  // The trailing marker must survive, which shows nothing is written past 20 bytes.
  const uint8_t expected[kSdsEntryHeaderSize + 1] = {
      0x44, 0x33, 0x22, 0x11, 0x01, 0x01, 0, 0, 0x08, 0x07, 0x06,
      0x05, 0x04, 0x03, 0x02, 0x01, 124, 0, 0, 0, kMarker,
  };
  EXPECT_EQ(0, memcmp(expected, bytes, sizeof(bytes)));
}

}  // namespace
}  // namespace mv::ntfs
