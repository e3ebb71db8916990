// Attributes of an MFT record: resident values inside the record, non-resident values
// described by their run list, and the small values the system files carry.
#pragma once

#include <stdint.h>

#include "ntfs/run_list.h"

namespace mv::ntfs {

// Resident attribute header.
constexpr uint32_t kResidentValueLength = 0x10;
constexpr uint32_t kResidentValueOffset = 0x14;
constexpr uint32_t kResidentFlags = 0x16;
constexpr uint32_t kResidentHeaderSize = 0x18;
constexpr uint8_t kResidentIndexed = 0x01;

// Non-resident attribute header.
constexpr uint32_t kNonResidentLowestVcn = 0x10;
constexpr uint32_t kNonResidentHighestVcn = 0x18;
constexpr uint32_t kNonResidentMappingPairsOffset = 0x20;
constexpr uint32_t kNonResidentAllocatedSize = 0x28;
constexpr uint32_t kNonResidentDataSize = 0x30;
constexpr uint32_t kNonResidentInitializedSize = 0x38;
constexpr uint32_t kNonResidentHeaderSize = 0x40;

// Bytes a resident attribute with this name and value takes in a record.
uint32_t ResidentAttributeSize(uint32_t name_length, uint32_t value_length);

// Adds a resident attribute; returns its offset in the record, or 0 when it does not fit.
uint32_t AddResidentAttribute(uint8_t* record, uint32_t type, const char16_t* name, uint32_t name_length,
                              const uint8_t* value, uint32_t value_length, uint8_t resident_flags,
                              const uint16_t* upcase);
// Adds a non-resident attribute over `runs` holding `data_size` bytes; returns its
// offset, or 0 when it does not fit.
uint32_t AddNonResidentAttribute(uint8_t* record, uint32_t type, const char16_t* name, uint32_t name_length,
                                 const RunList& runs, uint32_t cluster_size, uint64_t data_size,
                                 const uint16_t* upcase);

// Value of the resident attribute at `offset`.
uint8_t* ResidentValue(uint8_t* record, uint32_t offset);
uint32_t ResidentValueLength(const uint8_t* record, uint32_t offset);
// Makes the resident value at `offset` `new_length` bytes long (the added bytes zero).
bool ResizeResidentValue(uint8_t* record, uint32_t offset, uint32_t new_length);

// $STANDARD_INFORMATION: 48 bytes, or 72 with the security id when it is not 0.
constexpr uint32_t kStandardInformationSize = 48;
constexpr uint32_t kStandardInformationWithSecuritySize = 72;
uint32_t BuildStandardInformation(uint8_t* out, int64_t time, uint32_t file_attributes, uint32_t security_id);

// $FILE_NAME value, namespace Win32 and DOS; `out` holds kFileNameHeaderSize + 2 x
// name_length bytes.
constexpr uint32_t kFileNameHeaderSize = 0x42;
constexpr uint32_t kFileNameLengthOffset = 0x40;
constexpr uint32_t kMaxFileNameValueSize = kFileNameHeaderSize + 2 * 255;
struct FileNameValue {
  uint64_t parent_reference;
  int64_t time;
  uint64_t allocated_size;
  uint64_t data_size;
  uint32_t file_attributes;
  const char16_t* name;
  uint32_t name_length;
};
uint32_t BuildFileName(uint8_t* out, const FileNameValue& value);

// $VOLUME_INFORMATION: 8 zero bytes, major and minor version, flags.
constexpr uint32_t kVolumeInformationSize = 12;
void BuildVolumeInformation(uint8_t* out, uint8_t major, uint8_t minor, uint16_t flags);

}  // namespace mv::ntfs
