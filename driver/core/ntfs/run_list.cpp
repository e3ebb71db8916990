/*
 * Keeps a growing array of runs and turns it into mapping pairs. RunListAppend merges a new extent
 * into the last run when it is contiguous, or when both are sparse; otherwise it appends a run at
 * the next VCN, doubling the array from 4. MappingPairsSize and BuildMappingPairs walk the runs
 * the same way, storing each LCN as a signed distance from the previous real run's LCN, so the
 * reported size matches the bytes written.
 */
#include "ntfs/run_list.h"

#include <string.h>

namespace mv::ntfs {

namespace {

// Smallest number of bytes that holds `value` as a signed little-endian integer.
uint32_t SignedBytes(int64_t value) {
  // 127 needs 1 byte, 128 needs 2 (0x80 alone would read as negative) and -128 needs 1. Values
  // needing all 8 bytes end the loop at 8.
  uint32_t bytes = 1;
  while (bytes < 8) {
    int64_t limit = int64_t{1} << (8 * bytes - 1);
    if (value >= -limit && value < limit) break;
    ++bytes;
  }
  return bytes;
}

void StoreSigned(uint8_t* out, int64_t value, uint32_t bytes) {
  auto bits = static_cast<uint64_t>(value);
  for (uint32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

bool RunListAppend(Allocator& allocator, RunList& list, int64_t lcn, int64_t length) {
  if (list.count > 0) {
    Run& last = list.runs[list.count - 1];
    bool both_sparse = last.lcn == kSparseLcn && lcn == kSparseLcn;
    if (both_sparse || (last.lcn != kSparseLcn && last.lcn + last.length == lcn)) {
      last.length += length;
      return true;
    }
  }
  if (list.count == list.capacity) {
    // Capacity grows 4, 8, 16 and so on. The old runs are copied and then freed; if allocation
    // fails, the list is untouched.
    uint32_t capacity = list.capacity == 0 ? 4 : list.capacity * 2;
    auto* runs = static_cast<Run*>(allocator.Allocate(Pool::kPaged, uint64_t{capacity} * sizeof(Run)));
    if (runs == nullptr) return false;
    if (list.count > 0) memcpy(runs, list.runs, list.count * sizeof(Run));
    allocator.Free(list.runs);
    list.runs = runs;
    list.capacity = capacity;
  }
  // Each run starts where the previous one ends, so VCNs run from 0 without gaps.
  int64_t vcn = list.count == 0 ? 0 : list.runs[list.count - 1].vcn + list.runs[list.count - 1].length;
  list.runs[list.count++] = Run{vcn, lcn, length};
  return true;
}

void RunListFree(Allocator& allocator, RunList& list) {
  allocator.Free(list.runs);
  list = RunList{};
}

int64_t RunListClusters(const RunList& list) {
  if (list.count == 0) return 0;
  const Run& last = list.runs[list.count - 1];
  return last.vcn + last.length;
}

uint32_t MappingPairsSize(const RunList& list) {
  // Starts at 1 for the terminating zero byte.
  uint32_t size = 1;
  int64_t previous_lcn = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    const Run& run = list.runs[i];
    size += 1 + SignedBytes(run.length);
    // Sparse runs store no LCN and leave previous_lcn unchanged.
    if (run.lcn != kSparseLcn) {
      size += SignedBytes(run.lcn - previous_lcn);
      previous_lcn = run.lcn;
    }
  }
  return size;
}

bool BuildMappingPairs(const RunList& list, uint8_t* out, uint32_t capacity) {
  if (MappingPairsSize(list) > capacity) return false;
  uint32_t at = 0;
  int64_t previous_lcn = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    const Run& run = list.runs[i];
    uint32_t length_bytes = SignedBytes(run.length);
    // A sparse run has no LCN bytes; a real run always has at least one, even for a
    // distance of 0 (the boot file at LCN 0), or it would read as sparse.
    uint32_t lcn_bytes = run.lcn == kSparseLcn ? 0 : SignedBytes(run.lcn - previous_lcn);
    // The low nibble gives the length's byte count and the high nibble the LCN distance's. A first
    // run of 16 clusters at LCN 0x1000 is written as 0x21 0x10 0x00 0x10.
    out[at++] = static_cast<uint8_t>(length_bytes | (lcn_bytes << 4));
    StoreSigned(out + at, run.length, length_bytes);
    at += length_bytes;
    if (lcn_bytes > 0) {
      StoreSigned(out + at, run.lcn - previous_lcn, lcn_bytes);
      at += lcn_bytes;
      previous_lcn = run.lcn;
    }
  }
  out[at] = 0;
  return true;
}

}  // namespace mv::ntfs
