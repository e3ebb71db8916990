#include "ntfs/multi_sector.h"

#include "ntfs/little_endian.h"

namespace mv::ntfs {
namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kArrayOffsetField = 4;
constexpr uint32_t kArrayCountField = 6;
// The array lives in the first sector, clear of that sector's protected end.
constexpr uint32_t kArrayLimit = kSectorSize - 2;

bool HasMagic(const uint8_t* record, const char* magic) {
  for (int i = 0; i < 4; ++i) {
    if (record[i] != static_cast<uint8_t>(magic[i])) return false;
  }
  return true;
}

// The checks both directions share, so that neither writes outside the record or into its
// own array.
bool CanProtect(const uint8_t* record, uint32_t size) {
  if (size == 0 || size % kSectorSize != 0) return false;
  if (HasMagic(record, "BAAD") || HasMagic(record, "HOLE")) return false;
  const uint32_t array_offset = LoadLe16(record + kArrayOffsetField);
  const uint32_t array_count = LoadLe16(record + kArrayCountField);
  if (array_offset % 2 != 0) return false;
  if (array_count != size / kSectorSize + 1) return false;
  return array_offset + 2 * array_count <= kArrayLimit;
}

}  // namespace

bool ProtectRecord(uint8_t* record, uint32_t size) {
  if (!CanProtect(record, size)) return false;
  uint8_t* array = record + LoadLe16(record + kArrayOffsetField);
  uint16_t usn = static_cast<uint16_t>(LoadLe16(array) + 1);
  if (usn == 0xFFFF || usn == 0) usn = 1;
  StoreLe16(array, usn);
  for (uint32_t sector = 0; sector < size / kSectorSize; ++sector) {
    uint8_t* end = record + (sector + 1) * kSectorSize - 2;
    uint8_t* saved = array + 2 * (sector + 1);
    saved[0] = end[0];
    saved[1] = end[1];
    StoreLe16(end, usn);
  }
  return true;
}

void UnprotectRecord(uint8_t* record, uint32_t size) {
  if (!CanProtect(record, size)) return;
  const uint8_t* array = record + LoadLe16(record + kArrayOffsetField);
  for (uint32_t sector = 0; sector < size / kSectorSize; ++sector) {
    uint8_t* end = record + (sector + 1) * kSectorSize - 2;
    const uint8_t* saved = array + 2 * (sector + 1);
    end[0] = saved[0];
    end[1] = saved[1];
  }
}

void DecrementUpdateSequenceNumber(uint8_t* record) {
  const uint32_t array_offset = LoadLe16(record + kArrayOffsetField);
  // Without the record's size, only an offset every valid record allows is touched.
  if (array_offset % 2 != 0 || array_offset + 2 > kArrayLimit) return;
  uint8_t* array = record + array_offset;
  const uint16_t usn = LoadLe16(array);
  StoreLe16(array, usn <= 1 ? uint16_t{0xFFFE} : static_cast<uint16_t>(usn - 1));
}

}  // namespace mv::ntfs
