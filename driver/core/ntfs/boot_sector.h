// The 8192-byte boot file ($Boot) with the NTFS boot sector at its start.
#pragma once

#include <stdint.h>

#include "port/log_sink.h"

namespace mv::ntfs {

constexpr uint32_t kBootFileSize = 8192;

struct BootSectorFields {
  uint16_t bytes_per_sector;
  uint8_t sectors_per_cluster;
  uint16_t sectors_per_track;
  uint16_t heads;
  uint32_t hidden_sectors;          // partition start sector
  uint64_t total_sectors;           // after the backup boot sector reservation
  uint64_t mft_lcn;
  uint64_t mirror_lcn;
  int8_t clusters_per_mft_record;   // negative: -log2(record size)
  int8_t clusters_per_index_record;
  uint64_t serial_number;
};

// Zero-fills `out` (kBootFileSize bytes), copies the boot-code image and sets the fields.
void BuildBootFile(uint8_t* out, const BootSectorFields& fields);
// The checks an NTFS boot sector must pass (reads the first 512 bytes of `sector`). Logs a
// wrong checksum, a missing end marker (only a warning) and, on failure, "FAILED"; on false
// the caller logs "Bootsector check failed.  Aborting..." and "FATAL: Generated boot sector
// is invalid!" and ends the format.
bool CheckBootSector(const uint8_t* sector, LogSink& log);

}  // namespace mv::ntfs
