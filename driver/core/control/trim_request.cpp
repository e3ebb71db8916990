/*
 * Validates a data-set-management trim request in the caller's buffer, then turns its ranges into
 * runs of whole chunks handed to a sink. CoveredChunkRuns relies on CheckTrimRequest having
 * passed: it trusts that each range lies inside the disk, and it sorts the ranges in place in the
 * caller's buffer. Sorted ranges that overlap or touch are merged into spans before any chunk is
 * computed. A chunk covered only by several ranges together is therefore freed as well.
 */
#include "control/trim_request.h"

#include <string.h>

#include "control/buffer_fields.h"
#include "memory/chunk_table.h"

namespace mv {

namespace {

uint64_t RangeStart(const uint8_t* ranges, uint64_t i) {
  // The start is stored signed; CheckTrimRequest has already refused negative values.
  return static_cast<uint64_t>(LoadField<int64_t>(ranges, static_cast<uint32_t>(i * kDsmRangeBytes)));
}
uint64_t RangeLength(const uint8_t* ranges, uint64_t i) {
  // Each range entry holds its length at byte 8.
  return LoadField<uint64_t>(ranges, static_cast<uint32_t>(i * kDsmRangeBytes + 8));
}

void SwapRanges(uint8_t* ranges, uint64_t a, uint64_t b) {
  // Whole entries are swapped through a stack copy, so the buffer needs no alignment.
  uint8_t held[kDsmRangeBytes];
  memcpy(held, ranges + a * kDsmRangeBytes, kDsmRangeBytes);
  memcpy(ranges + a * kDsmRangeBytes, ranges + b * kDsmRangeBytes, kDsmRangeBytes);
  memcpy(ranges + b * kDsmRangeBytes, held, kDsmRangeBytes);
}

// Maintains a max-heap on the start, so the largest start sits at the root.
void SiftDown(uint8_t* ranges, uint64_t root, uint64_t count) {
  for (;;) {
    uint64_t child = 2 * root + 1;
    if (child >= count) return;
    if (child + 1 < count && RangeStart(ranges, child + 1) > RangeStart(ranges, child)) ++child;
    // The walk stops once the root is no smaller than its larger child.
    if (RangeStart(ranges, root) >= RangeStart(ranges, child)) return;
    SwapRanges(ranges, root, child);
    root = child;
  }
}

// Heap sort by start: in place, O(n log n), no memory, whatever order the caller sent.
void SortByStart(uint8_t* ranges, uint64_t count) {
  // Builds the heap from the last parent down to index 0. Each later pass moves the largest start
  // to the end and shrinks the heap by one.
  for (uint64_t i = count / 2; i > 0; --i) SiftDown(ranges, i - 1, count);
  for (uint64_t end = count; end > 1; --end) {
    SwapRanges(ranges, 0, end - 1);
    SiftDown(ranges, 0, end - 1);
  }
}

// Whole chunks inside [start, end) of the disk: from the first chunk boundary at or after
// start to the last one at or before end; a span reaching the disk's end covers the partial
// last chunk too.
uint64_t EmitCovered(uint64_t start, uint64_t end, uint64_t disk_size, ChunkRunSink& sink) {
  const uint64_t chunk_count = (disk_size >> kChunkShift) + ((disk_size & kChunkOffsetMask) != 0 ? 1 : 0);
  // Rounds the start up to a chunk boundary and the end down to one. For chunk size C, the span
  // [C+1, 3C+5) gives first 2 and last 3: only chunk 2 is whole.
  const uint64_t first = (start + kChunkOffsetMask) >> kChunkShift;
  // A span that ends at the disk's end also takes the partial last chunk.
  const uint64_t last = end == disk_size ? chunk_count : end >> kChunkShift;
  // A span inside a single chunk covers no whole chunk and emits nothing.
  if (first >= last) return 0;
  sink.Run(first, last);
  return last - first;
}

}  // namespace

NtStatus CheckTrimRequest(uint8_t* buffer, uint32_t input_length, uint64_t disk_size, uint32_t bytes_per_sector,
                          TrimRequest* request) {
  *request = TrimRequest{nullptr, 0, false};
  if (input_length < kDsmHeaderBytes) return status::kInvalidParameter;
  const uint32_t size = LoadField<uint32_t>(buffer, 0);
  // The declared size must cover the header and lie within the input.
  if (size < kDsmHeaderBytes || size > input_length) return status::kInvalidParameter;
  // Any action other than trim is refused as an unsupported request, not as a bad parameter.
  if (LoadField<uint32_t>(buffer, kDsmActionOffset) != kDsmActionTrim) return status::kInvalidDeviceRequest;
  const uint32_t flags = LoadField<uint32_t>(buffer, kDsmFlagsOffset);
  const uint64_t parameter_offset = LoadField<uint32_t>(buffer, kDsmParameterOffsetOffset);
  const uint64_t parameter_length = LoadField<uint32_t>(buffer, kDsmParameterLengthOffset);
  // The parameter block is checked only when it has a length: it must lie after the header and
  // inside the input. The offsets are widened to 64 bits, so their sum cannot wrap.
  if (parameter_length != 0 && (parameter_offset < size || parameter_offset + parameter_length > input_length)) {
    return status::kInvalidParameter;
  }
  // Validation stops here, so the ranges of an entire-set request go unchecked.
  if ((flags & kDsmFlagEntireDataSet) != 0) {
    // The ranges are not looked at: the request names the whole disk.
    request->entire = true;
    return status::kSuccess;
  }
  const uint64_t ranges_offset = LoadField<uint32_t>(buffer, kDsmRangesOffsetOffset);
  const uint64_t ranges_length = LoadField<uint32_t>(buffer, kDsmRangesLengthOffset);
  // The ranges must be whole entries, begin after the header, and end inside the input.
  if (ranges_length == 0 || ranges_length % kDsmRangeBytes != 0 || ranges_offset < size ||
      ranges_offset + ranges_length > input_length) {
    return status::kInvalidParameter;
  }
  // This keeps the alignment check below from dividing by zero.
  if (bytes_per_sector == 0) return status::kInvalidParameter;
  uint8_t* ranges = buffer + ranges_offset;
  const uint64_t count = ranges_length / kDsmRangeBytes;
  for (uint64_t i = 0; i < count; ++i) {
    const int64_t start = LoadField<int64_t>(ranges, static_cast<uint32_t>(i * kDsmRangeBytes));
    const uint64_t length = RangeLength(ranges, i);
    // The same overflow-free bound as read/write: the start must be within the disk before the
    // length is compared with what remains.
    if (start < 0 || static_cast<uint64_t>(start) > disk_size || length > disk_size - static_cast<uint64_t>(start)) {
      return status::kInvalidParameter;
    }
    if (static_cast<uint64_t>(start) % bytes_per_sector != 0 || length % bytes_per_sector != 0) {
      return status::kInvalidParameter;
    }
  }
  request->ranges = ranges;
  // The narrowing cannot lose count: the ranges length is a 32-bit value.
  request->range_count = static_cast<uint32_t>(count);
  return status::kSuccess;
}

uint64_t CoveredChunkRuns(TrimRequest& request, uint64_t disk_size, ChunkRunSink& sink) {
  if (request.entire) return EmitCovered(0, disk_size, disk_size, sink);
  // Sorting lets one pass merge the ranges into spans.
  SortByStart(request.ranges, request.range_count);
  uint64_t covered = 0;
  bool open = false;
  uint64_t span_start = 0;
  uint64_t span_end = 0;
  for (uint64_t i = 0; i < request.range_count; ++i) {
    const uint64_t start = RangeStart(request.ranges, i);
    const uint64_t length = RangeLength(request.ranges, i);
    // Zero-length ranges neither open a span nor extend one.
    if (length == 0) continue;
    const uint64_t end = start + length;  // within the disk: checked
    // `<=` merges touching ranges as well, so [0,10) and [10,20) become one span [0,20).
    if (open && start <= span_end) {
      if (end > span_end) span_end = end;
      continue;
    }
    // A gap closes the open span; its chunks are emitted before the new span begins.
    if (open) covered += EmitCovered(span_start, span_end, disk_size, sink);
    open = true;
    span_start = start;
    span_end = end;
  }
  // The last open span is emitted here, since the loop only closes a span at a gap.
  if (open) covered += EmitCovered(span_start, span_end, disk_size, sink);
  return covered;
}

}  // namespace mv
