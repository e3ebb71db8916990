// Multi-sector protection of MFT records and index blocks: before a write the last two
// bytes of every 512-byte sector are saved in the update sequence array and replaced by
// the update sequence number; after the write they are put back.
#pragma once

#include <stdint.h>

namespace mv::ntfs {

// Raises the update sequence number (0xFFFE and 0xFFFF become 1) and applies it. False,
// with the record untouched, for a "BAAD" or "HOLE" record, a size that is not a multiple
// of 512, an odd array offset, an array count other than size / 512 + 1, or an array that
// does not end before the first sector's last two bytes.
bool ProtectRecord(uint8_t* record, uint32_t size);
// Puts the saved sector ends back after the write; does nothing to a record that
// ProtectRecord would refuse.
void UnprotectRecord(uint8_t* record, uint32_t size);
// Lowers the update sequence number by one (1 or less becomes 0xFFFE), so that protecting
// the record again gives the same bytes as the previous protection. Leaves a record alone
// whose array offset no valid record has.
void DecrementUpdateSequenceNumber(uint8_t* record);

}  // namespace mv::ntfs
