/*
 * Builds and edits MFT records in a byte buffer. LayoutRecord writes an empty record,
 * InsertAttribute opens space at an attribute's sorted place, ResizeAttribute grows or shrinks one
 * in place, and FindAttribute locates one by type and exact name. They share the header's
 * bytes-in-use and bytes-allocated fields; inserts and resizes keep bytes in use within the
 * allocated size. Attributes stay sorted by type code and then by name, followed by the end
 * marker.
 */
#include "ntfs/mft_record.h"

#include <string.h>

#include "ntfs/little_endian.h"
#include "ntfs/ntfs_constants.h"

namespace mv::ntfs {

// A 1024-byte record gets an array count of 3 (two sectors plus the number), with the array at
// 0x30..0x36. Attributes then start at 0x38, and bytes in use is 0x40, which covers the end marker
// padded to 8. The flags stay 0, so the record is not marked in use.
void LayoutRecord(uint8_t* record, uint32_t size, uint32_t number) {
  memset(record, 0, size);
  memcpy(record, "FILE", 4);
  uint16_t usa_count = static_cast<uint16_t>(size / 512 + 1);
  StoreLe16(record + kRecordUsaOffset, kRecordUsa);
  StoreLe16(record + kRecordUsaCount, usa_count);
  StoreLe16(record + kRecordUsa, 1);
  uint32_t attrs_offset = (kRecordUsa + 2u * usa_count + 7) & ~7u;
  StoreLe16(record + kRecordAttrsOffset, static_cast<uint16_t>(attrs_offset));
  StoreLe32(record + kRecordBytesInUse, (attrs_offset + 8 + 7) & ~7u);
  StoreLe32(record + kRecordBytesAllocated, size);
  StoreLe32(record + kRecordNumber, number);
  StoreLe32(record + attrs_offset, kAttrEnd);
}

// Returns -1, 0 or 1. Upper-cased units decide first, then length, so an unnamed attribute (length
// 0) sorts before any named one. Exact units only break ties between names that differ in case.
int CompareAttributeNames(const char16_t* a, uint32_t a_length, const char16_t* b, uint32_t b_length,
                          const uint16_t* upcase) {
  uint32_t shorter = a_length < b_length ? a_length : b_length;
  for (uint32_t i = 0; i < shorter; ++i) {
    uint16_t ua = upcase[static_cast<uint16_t>(a[i])];
    uint16_t ub = upcase[static_cast<uint16_t>(b[i])];
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  if (a_length != b_length) return a_length < b_length ? -1 : 1;
  for (uint32_t i = 0; i < shorter; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

namespace {

// The lengths are checked first, so the units are compared exactly and the loop never reads past
// the stored name.
bool NameEquals(const uint8_t* attribute, const char16_t* name, uint32_t name_length) {
  if (attribute[kAttrNameLength] != name_length) return false;
  const uint8_t* stored = attribute + LoadLe16(attribute + kAttrNameOffset);
  for (uint32_t i = 0; i < name_length; ++i) {
    if (LoadLe16(stored + 2 * i) != static_cast<uint16_t>(name[i])) return false;
  }
  return true;
}

// Compares a stored attribute's name with `name`, loading its units first.
int CompareStoredName(const uint8_t* attribute, const char16_t* name, uint32_t name_length, const uint16_t* upcase) {
  // 255 units are enough because the stored name length is a single byte.
  char16_t stored[255];
  uint32_t stored_length = attribute[kAttrNameLength];
  const uint8_t* units = attribute + LoadLe16(attribute + kAttrNameOffset);
  for (uint32_t i = 0; i < stored_length; ++i) stored[i] = static_cast<char16_t>(LoadLe16(units + 2 * i));
  return CompareAttributeNames(stored, stored_length, name, name_length, upcase);
}

}  // namespace

// Walks the attributes until it reaches the end marker, a greater type, or a same-type attribute
// whose name sorts after the new one. An equal name therefore goes after the existing attributes.
// The tail from that point, end marker included, moves up by `length`. The name is written at
// name_offset inside the new attribute, so `length` must cover it. Returning 0 can only mean
// failure, because attributes always begin after the header.
uint32_t InsertAttribute(uint8_t* record, uint32_t type, const char16_t* name, uint32_t name_length,
                         uint32_t name_offset, uint32_t length, const uint16_t* upcase) {
  uint32_t in_use = LoadLe32(record + kRecordBytesInUse);
  uint32_t allocated = LoadLe32(record + kRecordBytesAllocated);
  // Fails with the record unchanged when the attribute would not fit or the name is too long for
  // the one-byte length field.
  if (length > allocated - in_use || name_length > 255) return 0;
  uint32_t at = LoadLe16(record + kRecordAttrsOffset);
  for (;;) {
    uint32_t stored_type = LoadLe32(record + at);
    if (stored_type == kAttrEnd || stored_type > type) break;
    if (stored_type == type && CompareStoredName(record + at, name, name_length, upcase) > 0) break;
    at += LoadLe32(record + at + kAttrLength);
  }
  memmove(record + at + length, record + at, in_use - at);
  memset(record + at, 0, length);
  uint8_t* attribute = record + at;
  StoreLe32(attribute + kAttrType, type);
  StoreLe32(attribute + kAttrLength, length);
  attribute[kAttrNameLength] = static_cast<uint8_t>(name_length);
  StoreLe16(attribute + kAttrNameOffset, static_cast<uint16_t>(name_offset));
  for (uint32_t i = 0; i < name_length; ++i) StoreLe16(attribute + name_offset + 2 * i, static_cast<uint16_t>(name[i]));
  // Each inserted attribute takes the record's next instance number, which then advances by one.
  uint16_t instance = LoadLe16(record + kRecordNextInstance);
  StoreLe16(attribute + kAttrInstance, instance);
  StoreLe16(record + kRecordNextInstance, static_cast<uint16_t>(instance + 1));
  StoreLe32(record + kRecordBytesInUse, in_use + length);
  return at;
}

// Moves the bytes from the attribute's end up to bytes-in-use to the new end. Shrinking zeroes the
// bytes freed past the new used area; growing zeroes the new bytes inside the attribute. Shrinking
// a 0x60-byte attribute to 0x48 in a record using 0x1A0 leaves 0x188 in use and zeroes
// 0x188..0x1A0.
bool ResizeAttribute(uint8_t* record, uint32_t offset, uint32_t new_length) {
  uint32_t in_use = LoadLe32(record + kRecordBytesInUse);
  uint32_t allocated = LoadLe32(record + kRecordBytesAllocated);
  uint32_t old_length = LoadLe32(record + offset + kAttrLength);
  if (new_length > old_length && new_length - old_length > allocated - in_use) return false;
  uint32_t tail = offset + old_length;
  memmove(record + offset + new_length, record + tail, in_use - tail);
  uint32_t new_in_use = in_use - old_length + new_length;
  if (new_in_use < in_use) memset(record + new_in_use, 0, in_use - new_in_use);
  if (new_length > old_length) memset(record + tail, 0, new_length - old_length);
  StoreLe32(record + offset + kAttrLength, new_length);
  StoreLe32(record + kRecordBytesInUse, new_in_use);
  return true;
}

// The walk stops at the end marker, at a zero length, or when fewer than 8 bytes remain before
// bytes-in-use, so a bad length cannot make it loop. The name match is exact, not case-folded.
uint32_t FindAttribute(const uint8_t* record, uint32_t type, const char16_t* name, uint32_t name_length) {
  uint32_t in_use = LoadLe32(record + kRecordBytesInUse);
  uint32_t at = LoadLe16(record + kRecordAttrsOffset);
  while (at + 8 <= in_use) {
    uint32_t stored_type = LoadLe32(record + at);
    if (stored_type == kAttrEnd) break;
    uint32_t length = LoadLe32(record + at + kAttrLength);
    if (stored_type == type && NameEquals(record + at, name, name_length)) return at;
    if (length == 0) break;
    at += length;
  }
  return 0;
}

}  // namespace mv::ntfs
