// Numbers of the NTFS 3.1 on-disk format that several structures share.
#pragma once

#include <stdint.h>

namespace mv::ntfs {

// Attribute type codes.
constexpr uint32_t kAttrStandardInformation = 0x10;
constexpr uint32_t kAttrFileName = 0x30;
constexpr uint32_t kAttrSecurityDescriptor = 0x50;
constexpr uint32_t kAttrVolumeName = 0x60;
constexpr uint32_t kAttrVolumeInformation = 0x70;
constexpr uint32_t kAttrData = 0x80;
constexpr uint32_t kAttrIndexRoot = 0x90;
constexpr uint32_t kAttrIndexAllocation = 0xA0;
constexpr uint32_t kAttrBitmap = 0xB0;
// As the largest 32-bit value it sorts after every type code, so InsertAttribute's walk by type
// always stops at it.
constexpr uint32_t kAttrEnd = 0xFFFFFFFF;

// MFT record flags.
constexpr uint16_t kRecordInUse = 0x1;
constexpr uint16_t kRecordIsDirectory = 0x2;
constexpr uint16_t kRecordIs4 = 0x4;
constexpr uint16_t kRecordIsViewIndex = 0x8;

// File attribute flags.
constexpr uint32_t kFileHidden = 0x2;
constexpr uint32_t kFileSystem = 0x4;
constexpr uint32_t kFileArchive = 0x20;
constexpr uint32_t kFileCompressed = 0x800;
constexpr uint32_t kFileNotContentIndexed = 0x2000;
constexpr uint32_t kFileNameIndexPresent = 0x10000000;
constexpr uint32_t kFileViewIndexPresent = 0x20000000;

// Collation rules of indexes.
constexpr uint32_t kCollationFileName = 1;
constexpr uint32_t kCollationUlong = 16;
constexpr uint32_t kCollationSid = 17;
constexpr uint32_t kCollationSecurityHash = 18;
constexpr uint32_t kCollationUlongs = 19;

// The system files' record numbers.
enum SystemRecord : uint32_t {
  kRecordMft = 0,
  kRecordMftMirr = 1,
  kRecordLogFile = 2,
  kRecordVolume = 3,
  kRecordAttrDef = 4,
  kRecordRoot = 5,
  kRecordBitmap = 6,
  kRecordBoot = 7,
  kRecordBadClus = 8,
  kRecordSecure = 9,
  kRecordUpCase = 10,
  kRecordExtend = 11,
  kRecordQuota = 24,
  kRecordObjId = 25,
  kRecordReparse = 26,
};
// Covers record numbers 0 through 26, one past kRecordReparse; the numbers in between that have no
// name here are counted too.
constexpr uint32_t kSystemRecordCount = 27;
constexpr uint32_t kFirstUnusedRecord = 16;
constexpr uint32_t kFirstExtendRecord = 24;
constexpr uint32_t kMirrorRecordCount = 4;

// The record number takes the low 48 bits and the sequence number the high 16. Record 5 with
// sequence 5 gives 0x0005000000000005. The parts are ORed, so the record number must fit in 48
// bits.
constexpr uint64_t FileReference(uint64_t record, uint16_t sequence) {
  return record | (uint64_t{sequence} << 48);
}

}  // namespace mv::ntfs
