// The trim request (IOCTL_STORAGE_MANAGE_DATA_SET_ATTRIBUTES with the trim action) and the
// trim property (IOCTL_STORAGE_QUERY_PROPERTY): checks of the caller's buffer and which
// whole chunks its ranges cover. No kernel here.
#pragma once

#include <stdint.h>

#include "memvault_protocol.h"

namespace mv {

// DEVICE_MANAGE_DATA_SET_ATTRIBUTES: Size, Action, Flags, ParameterBlockOffset,
// ParameterBlockLength, DataSetRangesOffset, DataSetRangesLength (u32 each).
constexpr uint32_t kDsmHeaderBytes = 28;
constexpr uint32_t kDsmActionOffset = 4;
constexpr uint32_t kDsmFlagsOffset = 8;
constexpr uint32_t kDsmParameterOffsetOffset = 12;
constexpr uint32_t kDsmParameterLengthOffset = 16;
constexpr uint32_t kDsmRangesOffsetOffset = 20;
constexpr uint32_t kDsmRangesLengthOffset = 24;
constexpr uint32_t kDsmActionTrim = 1;
constexpr uint32_t kDsmFlagEntireDataSet = 0x1;
// DEVICE_DATA_SET_RANGE: StartingOffset (i64), LengthInBytes (u64).
constexpr uint32_t kDsmRangeBytes = 16;

// STORAGE_PROPERTY_QUERY: PropertyId, QueryType (u32 each), then parameters.
constexpr uint32_t kPropertyQueryMinInput = 8;
constexpr uint32_t kStorageDeviceTrimProperty = 8;
constexpr uint32_t kPropertyStandardQuery = 0;
constexpr uint32_t kPropertyExistsQuery = 1;
// DEVICE_TRIM_DESCRIPTOR: Version, Size (u32 each), TrimEnabled (BOOLEAN), padded to 12.
constexpr uint32_t kTrimDescriptorBytes = 12;
constexpr uint32_t kDescriptorHeaderBytes = 8;

// A checked trim request: its ranges stay in the request buffer.
struct TrimRequest {
  uint8_t* ranges;  // range_count records of kDsmRangeBytes, unaligned
  uint32_t range_count;
  bool entire;  // the whole disk, whatever the ranges say
};

// Checks a trim request fully before anything is freed: the header within the input, an
// action of trim (else kInvalidDeviceRequest), the parameter block and the range array
// inside the input without overflow, and every range sector-aligned and within the disk
// (else kInvalidParameter). A zero-length range is allowed and covers nothing.
NtStatus CheckTrimRequest(uint8_t* buffer, uint32_t input_length, uint64_t disk_size, uint32_t bytes_per_sector,
                          TrimRequest* request);

// Receives runs [first, end) of whole chunks, ascending and disjoint.
class ChunkRunSink {
 public:
  virtual void Run(uint64_t first, uint64_t end) = 0;

 protected:
  ~ChunkRunSink() = default;
};

// The chunks of 16 MiB (the last one as long as the disk's remainder) that the union of the
// request's ranges covers whole. Sorts the ranges in place first (no memory is taken), so
// ranges that only together cover a chunk free it. Returns the number of chunks covered.
uint64_t CoveredChunkRuns(TrimRequest& request, uint64_t disk_size, ChunkRunSink& sink);

}  // namespace mv
