// MFT records ("FILE"): the header, and the attributes that stand in it in order of type
// code and name, closed by the end marker.
#pragma once

#include <stdint.h>

namespace mv::ntfs {

// Header field offsets.
constexpr uint32_t kRecordUsaOffset = 0x04;
constexpr uint32_t kRecordUsaCount = 0x06;
constexpr uint32_t kRecordLsn = 0x08;
constexpr uint32_t kRecordSequenceNumber = 0x10;
constexpr uint32_t kRecordLinkCount = 0x12;
constexpr uint32_t kRecordAttrsOffset = 0x14;
constexpr uint32_t kRecordFlags = 0x16;
constexpr uint32_t kRecordBytesInUse = 0x18;
constexpr uint32_t kRecordBytesAllocated = 0x1C;
constexpr uint32_t kRecordBaseRecord = 0x20;
constexpr uint32_t kRecordNextInstance = 0x28;
constexpr uint32_t kRecordNumber = 0x2C;
constexpr uint32_t kRecordUsa = 0x30;

// Attribute header field offsets (common part).
constexpr uint32_t kAttrType = 0x00;
constexpr uint32_t kAttrLength = 0x04;
constexpr uint32_t kAttrNonResident = 0x08;
constexpr uint32_t kAttrNameLength = 0x09;
constexpr uint32_t kAttrNameOffset = 0x0A;
constexpr uint32_t kAttrFlags = 0x0C;
constexpr uint32_t kAttrInstance = 0x0E;

// Lays out an empty, unused record: header, update sequence array (number 1), end marker.
void LayoutRecord(uint8_t* record, uint32_t size, uint32_t number);

// Compares attribute names as the index of attributes in a record does: an unnamed
// attribute first, then by upper-cased units, then by exact units.
int CompareAttributeNames(const char16_t* a, uint32_t a_length, const char16_t* b, uint32_t b_length,
                          const uint16_t* upcase);

// Opens `length` zeroed bytes for a new attribute of `type` and `name` at its place in
// the record and fills type, length, name (length, offset at `name_offset`) and the next
// instance number. Returns the attribute's offset, or 0 when the record is full.
uint32_t InsertAttribute(uint8_t* record, uint32_t type, const char16_t* name, uint32_t name_length,
                         uint32_t name_offset, uint32_t length, const uint16_t* upcase);

// Grows or shrinks the attribute at `offset` to `new_length` bytes, moving those behind
// it. False when the record would overflow.
bool ResizeAttribute(uint8_t* record, uint32_t offset, uint32_t new_length);

// Offset of the first attribute of `type` named `name` (nullptr/0 for unnamed), or 0.
uint32_t FindAttribute(const uint8_t* record, uint32_t type, const char16_t* name, uint32_t name_length);

}  // namespace mv::ntfs
