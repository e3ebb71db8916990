// A small, independent NTFS reader for the formatter's tests: it parses what the
// formatter wrote back out of the disk bytes (boot sector, protected records, attributes,
// run lists, index entries), so the tests check the volume, not the writer's own helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace mv::ntfs::reader {

// Values are assembled byte by byte, so disk images can be read at any offset whatever the host's
// byte order.
inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) { return U16(p) | (uint32_t{U16(p + 2)} << 16); }
inline uint64_t U64(const uint8_t* p) { return U32(p) | (uint64_t{U32(p + 4)} << 32); }

struct Boot {
  uint32_t sector_size;
  uint32_t cluster_size;
  uint64_t total_sectors;
  uint64_t mft_lcn;
  uint64_t mirror_lcn;
  uint32_t record_size;
  uint64_t serial;
};

inline Boot ParseBoot(const std::vector<uint8_t>& disk) {
  const uint8_t* s = disk.data();
  Boot boot{};
  boot.sector_size = U16(s + 0x0B);
  // Cluster size is the bytes per sector times the sectors-per-cluster byte at 0x0D.
  boot.cluster_size = boot.sector_size * s[0x0D];
  boot.total_sectors = U64(s + 0x28);
  boot.mft_lcn = U64(s + 0x30);
  boot.mirror_lcn = U64(s + 0x38);
  auto per_record = static_cast<int8_t>(s[0x40]);
  // A positive byte counts clusters per record. A negative byte n means 2^-n bytes, so 0xF6 (-10)
  // gives 1024.
  boot.record_size = per_record > 0 ? per_record * boot.cluster_size : 1u << -per_record;
  boot.serial = U64(s + 0x48);
  return boot;
}

// Checks the update sequence of a protected record or block and puts the sector ends back.
inline std::vector<uint8_t> Unprotect(const uint8_t* bytes, uint32_t size) {
  std::vector<uint8_t> record(bytes, bytes + size);
  // The update sequence array offset is at 4 and its entry count at 6. The first entry is the
  // sequence number, and each further entry holds the real last two bytes of one 512-byte sector.
  uint32_t array = U16(record.data() + 4);
  uint32_t count = U16(record.data() + 6);
  // For a 1024-byte record the count must be 3: the sequence number plus two saved sector ends.
  EXPECT_EQ(size / 512 + 1, count);
  uint16_t usn = U16(record.data() + array);
  for (uint32_t i = 1; i < count; ++i) {
    uint8_t* end = record.data() + i * 512 - 2;
    EXPECT_EQ(usn, U16(end)) << "sector " << i - 1 << " is not protected";
    // The restore works on a copy, so the disk image keeps its protected form for later reads.
    memcpy(end, record.data() + array + 2 * i, 2);
  }
  return record;
}

inline std::vector<uint8_t> ReadRecord(const std::vector<uint8_t>& disk, const Boot& boot, uint32_t number,
                                       uint64_t lcn = UINT64_MAX) {
  // The UINT64_MAX default selects the MFT from the boot sector. Passing another LCN reads the
  // same record number from another copy, such as the mirror.
  uint64_t at = (lcn == UINT64_MAX ? boot.mft_lcn : lcn) * boot.cluster_size + uint64_t{number} * boot.record_size;
  EXPECT_EQ(0, memcmp(disk.data() + at, "FILE", 4)) << "record " << number;
  return Unprotect(disk.data() + at, boot.record_size);
}

struct Run {
  int64_t lcn;  // -1: sparse
  int64_t length;
};

inline int64_t Signed(const uint8_t* p, uint32_t bytes) {
  if (bytes == 0) return 0;
  uint64_t value = 0;
  for (uint32_t i = 0; i < bytes; ++i) value |= uint64_t{p[i]} << (8 * i);
  // Fields shorter than 8 bytes are sign-extended from their top bit, so the bytes 0x10 0xF0 give
  // -0xFF0.
  if (bytes < 8 && (p[bytes - 1] & 0x80)) value |= ~uint64_t{0} << (8 * bytes);
  return static_cast<int64_t>(value);
}

inline std::vector<Run> DecodeRuns(const uint8_t* pairs) {
  std::vector<Run> runs;
  int64_t lcn = 0;
  // A header byte of zero ends the list. Its low nibble counts length bytes and its high nibble
  // counts LCN bytes.
  while (*pairs != 0) {
    uint32_t length_bytes = *pairs & 0xF;
    uint32_t lcn_bytes = *pairs >> 4;
    int64_t length = Signed(pairs + 1, length_bytes);
    if (lcn_bytes == 0) {
      runs.push_back({-1, length});
    } else {
      // Each LCN is a signed distance from the previous real run. Sparse runs carry no LCN bytes
      // and leave lcn unchanged, so a run after a gap counts from the run before the gap.
      lcn += Signed(pairs + 1 + length_bytes, lcn_bytes);
      runs.push_back({lcn, length});
    }
    pairs += 1 + length_bytes + lcn_bytes;
  }
  return runs;
}

struct Attribute {
  uint32_t type;
  std::u16string name;
  uint16_t instance;
  bool resident;
  uint8_t resident_flags;
  std::vector<uint8_t> value;  // resident only
  std::vector<Run> runs;       // non-resident only
  int64_t highest_vcn;
  uint64_t allocated_size;
  uint64_t data_size;
  uint64_t initialized_size;
};

inline std::vector<Attribute> ParseAttributes(const std::vector<uint8_t>& record) {
  std::vector<Attribute> attributes;
  uint32_t at = U16(record.data() + 0x14);
  uint32_t in_use = U32(record.data() + 0x18);
  // The walk stops at the 0xFFFFFFFF end marker or at the bytes-in-use limit, whichever comes
  // first.
  while (at + 4 <= in_use && U32(record.data() + at) != 0xFFFFFFFF) {
    const uint8_t* a = record.data() + at;
    Attribute attribute{};
    attribute.type = U32(a);
    uint32_t length = U32(a + 4);
    // A zero length would loop forever and an oversized one would read past the record, so both
    // end the walk with a failure.
    if (length == 0 || at + length > in_use) {
      ADD_FAILURE() << "attribute at " << at << " runs past the bytes in use";
      break;
    }
    attribute.resident = a[8] == 0;
    // The name length in UTF-16 units is at byte 9, and the name's offset is at byte 10.
    for (uint32_t i = 0; i < a[9]; ++i) attribute.name += static_cast<char16_t>(U16(a + U16(a + 10) + 2 * i));
    attribute.instance = U16(a + 0x0E);
    if (attribute.resident) {
      // A resident value's length is at 0x10, its offset at 0x14 and its flags at 0x16.
      attribute.value.assign(a + U16(a + 0x14), a + U16(a + 0x14) + U32(a + 0x10));
      attribute.resident_flags = a[0x16];
    } else {
      // The non-resident layout: highest VCN at 0x18, the mapping-pairs offset at 0x20, then
      // allocated, data and initialized sizes at 0x28, 0x30 and 0x38.
      attribute.highest_vcn = static_cast<int64_t>(U64(a + 0x18));
      attribute.runs = DecodeRuns(a + U16(a + 0x20));
      attribute.allocated_size = U64(a + 0x28);
      attribute.data_size = U64(a + 0x30);
      attribute.initialized_size = U64(a + 0x38);
    }
    attributes.push_back(attribute);
    at += length;
  }
  return attributes;
}

inline const Attribute* Find(const std::vector<Attribute>& attributes, uint32_t type,
                             const std::u16string& name = u"") {
  for (const Attribute& attribute : attributes) {
    if (attribute.type == type && attribute.name == name) return &attribute;
  }
  return nullptr;
}

inline std::vector<uint8_t> ReadNonResident(const std::vector<uint8_t>& disk, uint32_t cluster_size,
                                            const Attribute& attribute) {
  std::vector<uint8_t> value;
  for (const Run& run : attribute.runs) {
    uint64_t bytes = static_cast<uint64_t>(run.length) * cluster_size;
    if (run.lcn < 0) {
      // Sparse runs read back as zeros, one cluster of zeros per cluster of length.
      value.insert(value.end(), bytes, 0);
    } else {
      const uint8_t* from = disk.data() + static_cast<uint64_t>(run.lcn) * cluster_size;
      value.insert(value.end(), from, from + bytes);
    }
  }
  // The runs cover whole clusters, so the copy is cut down to data_size, or padded with zeros if
  // the runs come up short.
  value.resize(attribute.data_size);
  return value;
}

struct Entry {
  uint64_t reference;
  uint16_t flags;
  std::vector<uint8_t> key;
  std::vector<uint8_t> data;   // view indexes
  std::vector<uint8_t> bytes;  // the whole entry
};

// The entries behind an index header, the end entry included.
inline std::vector<Entry> ParseEntries(const uint8_t* header) {
  std::vector<Entry> entries;
  // Both the first-entry offset and the end offset are relative to the header itself.
  uint32_t at = U32(header);
  uint32_t end = U32(header + 4);
  while (at < end) {
    const uint8_t* e = header + at;
    Entry entry{};
    entry.reference = U64(e);
    uint16_t length = U16(e + 8);
    uint16_t key_length = U16(e + 10);
    entry.flags = U16(e + 12);
    entry.key.assign(e + 16, e + 16 + key_length);
    // The first two 16-bit words are read as a data offset and a data length. That reading only
    // means something for view indexes, where they do not form a file reference.
    entry.data.assign(e + U16(e), e + U16(e) + U16(e + 2));
    entry.bytes.assign(e, e + length);
    entries.push_back(entry);
    // Flag bit 2 marks the end entry, which is kept in the list before the walk stops. A zero
    // length also stops the walk, since it could not advance.
    if (length == 0 || (entry.flags & 2)) break;
    at += length;
  }
  return entries;
}

// The name of a $FILE_NAME value, narrowed (system names are ASCII).
inline std::string FileNameOf(const std::vector<uint8_t>& value) {
  std::string name;
  // The name's length in units is at 0x40 and the name starts at 0x42. Only the low byte of each
  // unit is kept.
  for (uint32_t i = 0; i < value[0x40]; ++i) name += static_cast<char>(U16(value.data() + 0x42 + 2 * i));
  return name;
}

}  // namespace mv::ntfs::reader
