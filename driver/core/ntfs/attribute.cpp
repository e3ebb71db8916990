/*
 * Builds attributes inside an MFT record, along with the small values the system files carry. The
 * Add functions work out the attribute's rounded length and pass it, with the type, name and
 * header size, to InsertAttribute, which returns the attribute's offset. They then fill in the
 * resident or non-resident fields. ResizeResidentValue likewise goes through ResizeAttribute, and
 * every field is written little-endian.
 */
#include "ntfs/attribute.h"

#include <string.h>

#include "ntfs/little_endian.h"
#include "ntfs/mft_record.h"

namespace mv::ntfs {

namespace {

// Rounds up to a multiple of 8: 0 stays 0, both 1 and 8 give 8, and 9 gives 16.
constexpr uint32_t Align8(uint32_t value) { return (value + 7) & ~7u; }

}  // namespace

uint32_t ResidentAttributeSize(uint32_t name_length, uint32_t value_length) {
  // The header plus the UTF-16 name is rounded first, then the value is added and rounded again; a
  // 4-character name with a 10-byte value gives Align8(24+8)=32, then Align8(42)=48.
  return Align8(Align8(kResidentHeaderSize + 2 * name_length) + value_length);
}

uint32_t AddResidentAttribute(uint8_t* record, uint32_t type, const char16_t* name, uint32_t name_length,
                              const uint8_t* value, uint32_t value_length, uint8_t resident_flags,
                              const uint16_t* upcase) {
  uint32_t value_offset = Align8(kResidentHeaderSize + 2 * name_length);
  // Rejecting a value larger than the record's allocated size keeps the sum below from overflowing
  // 32 bits, and it avoids an insert that cannot succeed.
  if (value_length > LoadLe32(record + kRecordBytesAllocated)) return 0;
  uint32_t length = Align8(value_offset + value_length);
  // A zero offset from InsertAttribute means there was no room, and in that case nothing is
  // written.
  uint32_t at = InsertAttribute(record, type, name, name_length, kResidentHeaderSize, length, upcase);
  if (at == 0) return 0;
  uint8_t* attribute = record + at;
  StoreLe32(attribute + kResidentValueLength, value_length);
  StoreLe16(attribute + kResidentValueOffset, static_cast<uint16_t>(value_offset));
  attribute[kResidentFlags] = resident_flags;
  if (value_length > 0) memcpy(attribute + value_offset, value, value_length);
  return at;
}

uint32_t AddNonResidentAttribute(uint8_t* record, uint32_t type, const char16_t* name, uint32_t name_length,
                                 const RunList& runs, uint32_t cluster_size, uint64_t data_size,
                                 const uint16_t* upcase) {
  uint32_t pairs_offset = Align8(kNonResidentHeaderSize + 2 * name_length);
  uint32_t pairs_size = MappingPairsSize(runs);
  if (pairs_size > LoadLe32(record + kRecordBytesAllocated)) return 0;
  uint32_t length = Align8(pairs_offset + pairs_size);
  uint32_t at = InsertAttribute(record, type, name, name_length, kNonResidentHeaderSize, length, upcase);
  if (at == 0) return 0;
  uint8_t* attribute = record + at;
  int64_t clusters = RunListClusters(runs);
  attribute[kAttrNonResident] = 1;
  StoreLe64(attribute + kNonResidentLowestVcn, 0);
  // Clusters are counted from VCN 0, so the highest VCN is one less than the count; 5 clusters
  // give VCNs 0 to 4.
  StoreLe64(attribute + kNonResidentHighestVcn, static_cast<uint64_t>(clusters - 1));
  StoreLe16(attribute + kNonResidentMappingPairsOffset, static_cast<uint16_t>(pairs_offset));
  // The allocated size covers whole clusters, while the data and initialized sizes are the
  // caller's byte count; for example, 3 clusters of 4096 give 12288 bytes allocated for 10000
  // bytes of data.
  StoreLe64(attribute + kNonResidentAllocatedSize, static_cast<uint64_t>(clusters) * cluster_size);
  StoreLe64(attribute + kNonResidentDataSize, data_size);
  StoreLe64(attribute + kNonResidentInitializedSize, data_size);
  BuildMappingPairs(runs, attribute + pairs_offset, length - pairs_offset);
  return at;
}

uint8_t* ResidentValue(uint8_t* record, uint32_t offset) {
  return record + offset + LoadLe16(record + offset + kResidentValueOffset);
}

uint32_t ResidentValueLength(const uint8_t* record, uint32_t offset) {
  return LoadLe32(record + offset + kResidentValueLength);
}

bool ResizeResidentValue(uint8_t* record, uint32_t offset, uint32_t new_length) {
  uint32_t value_offset = LoadLe16(record + offset + kResidentValueOffset);
  uint32_t old_length = LoadLe32(record + offset + kResidentValueLength);
  if (new_length > LoadLe32(record + kRecordBytesAllocated)) return false;
  // A failed resize returns here before the value bytes or the stored length are touched.
  if (!ResizeAttribute(record, offset, Align8(value_offset + new_length))) return false;
  if (new_length > old_length) memset(record + offset + value_offset + old_length, 0, new_length - old_length);
  StoreLe32(record + offset + kResidentValueLength, new_length);
  return true;
}

uint32_t BuildStandardInformation(uint8_t* out, int64_t time, uint32_t file_attributes, uint32_t security_id) {
  uint32_t size = security_id != 0 ? kStandardInformationWithSecuritySize : kStandardInformationSize;
  memset(out, 0, size);
  // All four time fields at the start of the value get the same time.
  for (uint32_t i = 0; i < 4; ++i) StoreLe64(out + 8 * i, static_cast<uint64_t>(time));
  StoreLe32(out + 0x20, file_attributes);
  if (security_id != 0) StoreLe32(out + 0x34, security_id);
  return size;
}

uint32_t BuildFileName(uint8_t* out, const FileNameValue& value) {
  // The value is not padded, so a 5-character name gives 66 + 10 = 76 bytes.
  uint32_t size = kFileNameHeaderSize + 2 * value.name_length;
  memset(out, 0, size);
  StoreLe64(out, value.parent_reference);
  for (uint32_t i = 0; i < 4; ++i) StoreLe64(out + 0x08 + 8 * i, static_cast<uint64_t>(value.time));
  StoreLe64(out + 0x28, value.allocated_size);
  StoreLe64(out + 0x30, value.data_size);
  StoreLe32(out + 0x38, value.file_attributes);
  // One byte holds name_length, which matches the 255-unit bound in kMaxFileNameValueSize.
  out[kFileNameLengthOffset] = static_cast<uint8_t>(value.name_length);
  out[0x41] = 3;  // Win32 and DOS: one name serves both
  for (uint32_t i = 0; i < value.name_length; ++i) {
    StoreLe16(out + kFileNameHeaderSize + 2 * i, static_cast<uint16_t>(value.name[i]));
  }
  return size;
}

void BuildVolumeInformation(uint8_t* out, uint8_t major, uint8_t minor, uint16_t flags) {
  memset(out, 0, kVolumeInformationSize);
  out[8] = major;
  out[9] = minor;
  StoreLe16(out + 10, flags);
}

}  // namespace mv::ntfs
