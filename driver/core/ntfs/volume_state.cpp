/*
 * Creates the per-format VolumeState, gives it the allocator that every table, bitmap, run list
 * and buffer in it comes from, and releases them all together. It also converts 7-bit names to
 * UTF-16 and locates MFT records in the built buffer.
 */
#include "ntfs/volume_state.h"

#include <string.h>

namespace mv::ntfs {

VolumeState* VolumeStateCreate(Allocator& allocator) {
  auto* state = static_cast<VolumeState*>(allocator.Allocate(Pool::kPaged, sizeof(VolumeState)));
  if (state == nullptr) return nullptr;
  // Zeroed so that VolumeStateFree can release a state at any stage of building.
  memset(state, 0, sizeof(VolumeState));
  state->allocator = &allocator;
  return state;
}

void VolumeStateFree(VolumeState* state) {
  if (state == nullptr) return;
  Allocator& allocator = *state->allocator;
  allocator.Free(state->upcase);
  allocator.Free(state->attrdef);
  ClusterBitmapFree(allocator, state->cluster_bitmap);
  RunList* lists[] = {&state->mft_runs,   &state->mft_bitmap_runs, &state->mirror_runs,
                       &state->logfile_runs, &state->boot_runs,      &state->bad_runs,
                       &state->index_block_runs, &state->cluster_bitmap_runs};
  for (RunList* list : lists) RunListFree(allocator, *list);
  allocator.Free(state->mft);
  allocator.Free(state->index_block);
  // Freed last, because the members above are read through it.
  allocator.Free(state);
}

void* AllocateOrLog(Allocator& allocator, LogSink& log, uint64_t bytes) {
  void* memory = allocator.Allocate(Pool::kPaged, bytes);
  if (memory == nullptr) log.Print("Failed to malloc %lld bytes", static_cast<long long>(bytes));
  return memory;
}

bool ConvertName(const char* narrow, char16_t* out, uint32_t* length, LogSink& log) {
  uint32_t count = 0;
  for (; narrow[count] != '\0'; ++count) {
    auto unit = static_cast<unsigned char>(narrow[count]);
    // Checked before the store, so out takes at most kMaxNameLength units: 255 characters pass and
    // a 256th fails. On failure *length is left untouched.
    if (count >= kMaxNameLength || unit >= 0x80) {
      log.Print("Couldn't convert '%.200s' to Unicode", narrow);
      return false;
    }
    out[count] = static_cast<char16_t>(unit);
  }
  *length = count;
  return true;
}

uint8_t* MftRecord(VolumeState& state, uint32_t number) {
  // Widened first so that the product cannot wrap at 32 bits; record 5 with 1024-byte records is
  // at offset 5120.
  return state.mft + uint64_t{number} * state.mft_record_size;
}

}  // namespace mv::ntfs
