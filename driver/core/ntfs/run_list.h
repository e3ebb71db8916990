// Run lists: where a non-resident value's clusters lie, and their on-disk form (mapping
// pairs: per run a header byte, the length and the signed distance to the previous LCN).
#pragma once

#include <stdint.h>

#include "port/allocator.h"

namespace mv::ntfs {

constexpr int64_t kSparseLcn = -1;

struct Run {
  int64_t vcn;     // first virtual cluster of the run
  int64_t lcn;     // first logical cluster, or kSparseLcn
  int64_t length;  // clusters
};

// Runs in VCN order. Memory from the allocator; the run list owns it.
struct RunList {
  Run* runs;
  uint32_t count;
  uint32_t capacity;
};

// Appends `length` clusters at `lcn`, joining the last run when they follow it. False
// when memory cannot be had (the list is unchanged).
bool RunListAppend(Allocator& allocator, RunList& list, int64_t lcn, int64_t length);
void RunListFree(Allocator& allocator, RunList& list);
int64_t RunListClusters(const RunList& list);

// Bytes of the mapping pairs, end byte included.
uint32_t MappingPairsSize(const RunList& list);
// Writes the mapping pairs into `out`, which holds `capacity` bytes. False when they do
// not fit.
bool BuildMappingPairs(const RunList& list, uint8_t* out, uint32_t capacity);

}  // namespace mv::ntfs
