/*
 * Builds the 8192-byte boot file whose first sector is an NTFS boot sector, and checks a sector
 * against the rules an NTFS boot sector must meet. BuildBootFile zero-fills the buffer and lays
 * down the jump, the OEM id, a small real-mode boot program and the end marker. It then stores the
 * caller's geometry and layout values little-endian at fixed offsets and leaves the checksum zero.
 * CheckBootSector runs CheckFields, which stops at the first rule that fails; there, only a wrong
 * checksum is logged, and a missing end marker is only a warning.
 */
#include "ntfs/boot_sector.h"

#include <string.h>

#include "ntfs/little_endian.h"

namespace mv::ntfs {
namespace {

// Byte offsets within the first sector; every multi-byte field at them is read and written
// little-endian.
constexpr uint32_t kOemOffset = 0x03;
constexpr uint32_t kBytesPerSectorOffset = 0x0B;
constexpr uint32_t kSectorsPerClusterOffset = 0x0D;
constexpr uint32_t kReservedSectorsOffset = 0x0E;
constexpr uint32_t kFatCountOffset = 0x10;
constexpr uint32_t kRootEntriesOffset = 0x11;
constexpr uint32_t kSmallSectorCountOffset = 0x13;
constexpr uint32_t kMediaDescriptorOffset = 0x15;
constexpr uint32_t kSectorsPerFatOffset = 0x16;
constexpr uint32_t kSectorsPerTrackOffset = 0x18;
constexpr uint32_t kHeadsOffset = 0x1A;
constexpr uint32_t kHiddenSectorsOffset = 0x1C;
constexpr uint32_t kLargeSectorCountOffset = 0x20;
constexpr uint32_t kPhysicalDriveOffset = 0x24;
constexpr uint32_t kExtendedSignatureOffset = 0x26;
constexpr uint32_t kTotalSectorsOffset = 0x28;
constexpr uint32_t kMftLcnOffset = 0x30;
constexpr uint32_t kMirrorLcnOffset = 0x38;
constexpr uint32_t kClustersPerMftRecordOffset = 0x40;
constexpr uint32_t kClustersPerIndexRecordOffset = 0x44;
constexpr uint32_t kSerialNumberOffset = 0x48;
constexpr uint32_t kChecksumOffset = 0x50;
constexpr uint32_t kBootCodeOffset = 0x54;
constexpr uint32_t kEndMarkerOffset = 0x1FE;

constexpr uint8_t kOemId[8] = {'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '};

// Jump over the parameter block to the code at 0x54.
constexpr uint8_t kJump[3] = {0xEB, kBootCodeOffset - 2, 0x90};

// 16-bit real-mode code: the firmware loads the sector at 0000:7C00 and jumps to it. It
// prints the message through the video services and halts, since a RAM disk is never a
// boot device.
constexpr uint32_t kLoadAddress = 0x7C00;
// The boot code is 0x20 bytes long before its message, so the message sits at sector offset 0x74.
// At run time that is address 0x7C74, whose low and high bytes (0x74, 0x7C) form the operand of
// `mov si`.
constexpr uint32_t kMessageOffset = kBootCodeOffset + 0x20;
// The jump displacements count from the byte after each jump. `jz 0x09` ends at code byte 20 and
// lands on byte 29 (hlt); `jmp 0xF2` ends at 29 and goes back 14 to byte 15 (lodsb). Adding bytes
// before the message means changing these displacements and kMessageOffset.
constexpr uint8_t kBootCode[] = {
    0xFA,                    // cli
    0x31, 0xC0,              // xor ax, ax
    0x8E, 0xD8,              // mov ds, ax
    0x8E, 0xD0,              // mov ss, ax
    0xBC, 0x00, 0x7C,        // mov sp, 0x7C00
    0xFB,                    // sti
    0xBE, (kLoadAddress + kMessageOffset) & 0xFF,
    (kLoadAddress + kMessageOffset) >> 8,  // mov si, message
    0xFC,                    // cld
    0xAC,                    // next: lodsb
    0x84, 0xC0,              // test al, al
    0x74, 0x09,              // jz halt
    0xB4, 0x0E,              // mov ah, 0x0E (teletype output)
    0xBB, 0x07, 0x00,        // mov bx, 0x0007 (page 0, grey)
    0xCD, 0x10,              // int 0x10
    0xEB, 0xF2,              // jmp next
    0xF4,                    // halt: hlt
    0xEB, 0xFD,              // jmp halt
    'T', 'h', 'i', 's', ' ', 'i', 's', ' ', 'a', ' ', 'R', 'A', 'M', ' ', 'd', 'i', 's', 'k',
    ' ', 'a', 'n', 'd', ' ', 'n', 'o', 't', ' ', 'b', 'o', 'o', 't', 'a', 'b', 'l', 'e', '.',
    '\r', '\n', 0,
};
// Compile-time guards: the message offset must point at its first character, and the code must end
// before the 0x55 0xAA marker at 0x1FE.
static_assert(kBootCode[kMessageOffset - kBootCodeOffset] == 'T');
static_assert(kBootCodeOffset + sizeof(kBootCode) <= kEndMarkerOffset);

// Clearing the lowest set bit leaves zero only for powers of two, e.g. 8 & 7 = 0 but 6 & 5 = 4;
// zero is excluded explicitly.
constexpr bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// 1, 2, 4 ... 64 clusters, or 2^-n bytes for n from 9 (0xF7) to 31 (0xE1).
bool IsValidClustersPerRecord(uint8_t value) {
  // Read as a signed byte, 0xF6 is -10, which stands for a 1024-byte record; this matches the
  // negative encoding BuildBootFile writes.
  if (value >= 0xE1 && value <= 0xF7) return true;
  // Zero, 65 to 0xE0 and 0xF8 to 0xFF are rejected.
  return value <= 64 && IsPowerOfTwo(value);
}

// Adds the first 0x50 bytes as twenty little-endian 32-bit words and wraps modulo 2^32. The
// checksum field at 0x50 lies outside the sum.
uint32_t Checksum(const uint8_t* sector) {
  uint32_t sum = 0;
  for (uint32_t offset = 0; offset < kChecksumOffset; offset += 4) sum += LoadLe32(sector + offset);
  return sum;
}

// Checks the fields in order and returns false at the first mismatch. Nothing is logged except a
// wrong checksum.
bool CheckFields(const uint8_t* sector, LogSink& log) {
  if (memcmp(sector + kOemOffset, kOemId, sizeof(kOemId)) != 0) return false;

  const uint32_t bytes_per_sector = LoadLe16(sector + kBytesPerSectorOffset);
  // A zero sectors-per-cluster value fails the power-of-two test. The cluster product caps
  // clusters at 64 KiB: 512 × 128 = 65536 passes, while 4096 × 32 = 131072 fails.
  if (bytes_per_sector < 256 || bytes_per_sector > 4096) return false;
  const uint32_t sectors_per_cluster = sector[kSectorsPerClusterOffset];
  if (!IsPowerOfTwo(sectors_per_cluster) || sectors_per_cluster > 128) return false;
  if (bytes_per_sector * sectors_per_cluster > 65536) return false;

  // Fields of FAT volumes that NTFS leaves zero.
  if (LoadLe16(sector + kReservedSectorsOffset) != 0 || sector[kFatCountOffset] != 0 ||
      LoadLe16(sector + kRootEntriesOffset) != 0 || LoadLe16(sector + kSmallSectorCountOffset) != 0 ||
      LoadLe16(sector + kSectorsPerFatOffset) != 0 || LoadLe32(sector + kLargeSectorCountOffset) != 0) {
    return false;
  }

  if (!IsValidClustersPerRecord(sector[kClustersPerMftRecordOffset]) ||
      !IsValidClustersPerRecord(sector[kClustersPerIndexRecordOffset])) {
    return false;
  }

  const uint32_t checksum = LoadLe32(sector + kChecksumOffset);
  // A zero checksum counts as absent. BuildBootFile always stores zero, so the sectors it builds
  // pass this step.
  if (checksum != 0 && checksum != Checksum(sector)) {
    log.Print("The NTFS bootsector contains an incorrect checksum.");
    return false;
  }

  // A missing marker only warns; the check still succeeds.
  if (sector[kEndMarkerOffset] != 0x55 || sector[kEndMarkerOffset + 1] != 0xAA) {
    log.Print("Warning: Bootsector has invalid end of sector marker.");
  }
  return true;
}

}  // namespace

// `out` must hold kBootFileSize bytes. Only the first sector gets any fields; the rest of the boot
// file stays zero.
void BuildBootFile(uint8_t* out, const BootSectorFields& fields) {
  memset(out, 0, kBootFileSize);
  memcpy(out, kJump, sizeof(kJump));
  memcpy(out + kOemOffset, kOemId, sizeof(kOemId));
  memcpy(out + kBootCodeOffset, kBootCode, sizeof(kBootCode));
  out[kEndMarkerOffset] = 0x55;
  out[kEndMarkerOffset + 1] = 0xAA;

  StoreLe16(out + kBytesPerSectorOffset, fields.bytes_per_sector);
  out[kSectorsPerClusterOffset] = fields.sectors_per_cluster;
  out[kMediaDescriptorOffset] = 0xF8;  // fixed disk
  StoreLe16(out + kSectorsPerTrackOffset, fields.sectors_per_track);
  StoreLe16(out + kHeadsOffset, fields.heads);
  StoreLe32(out + kHiddenSectorsOffset, fields.hidden_sectors);
  // 0x80 is the BIOS number of the first hard disk.
  out[kPhysicalDriveOffset] = 0x80;
  out[kExtendedSignatureOffset] = 0x80;
  StoreLe64(out + kTotalSectorsOffset, fields.total_sectors);
  StoreLe64(out + kMftLcnOffset, fields.mft_lcn);
  StoreLe64(out + kMirrorLcnOffset, fields.mirror_lcn);
  // A negative size byte is stored as it is, e.g. -10 becomes 0xF6, which IsValidClustersPerRecord
  // accepts.
  out[kClustersPerMftRecordOffset] = static_cast<uint8_t>(fields.clusters_per_mft_record);
  out[kClustersPerIndexRecordOffset] = static_cast<uint8_t>(fields.clusters_per_index_record);
  StoreLe64(out + kSerialNumberOffset, fields.serial_number);
  StoreLe32(out + kChecksumOffset, 0);
}

// Adds the "FAILED" line to whatever CheckFields logged; it never repeats the check.
bool CheckBootSector(const uint8_t* sector, LogSink& log) {
  if (CheckFields(sector, log)) return true;
  log.Print("FAILED");
  return false;
}

}  // namespace mv::ntfs
