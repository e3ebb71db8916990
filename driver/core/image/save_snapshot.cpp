#include "image/save_snapshot.h"

#include <string.h>

namespace mv {



namespace {

constexpr uint8_t kInThisSave = 0x1;   // one of the blocks this save writes
constexpr uint8_t kNotWritten = 0x2;  // not written out yet
constexpr uint8_t kBusy = 0x4;     // being written straight from the disk's memory
constexpr uint8_t kWasDirty = 0x8; // its dirty mark was taken by this save

// The copy of a chunk that was absent at the instant: it needs no memory.
uint8_t* AbsentCopy() { return reinterpret_cast<uint8_t*>(uintptr_t{1}); }
bool IsRealCopy(const uint8_t* copy) { return copy != nullptr && copy != AbsentCopy(); }

// A chunk is published by a read or a write in the writer's thread while the save reads the
// table from its own.
uint8_t* LiveBlock(SaveSnapshot& snapshot, uint64_t block) {
  DiskMemory& memory = *snapshot.memory;
  if (memory.chunks != nullptr) return __atomic_load_n(&memory.chunks->chunks[block], __ATOMIC_ACQUIRE);
  return memory.block + block * kChunkSize;
}

// With the lock held. False when no copy can be had now.
bool KeepCopy(SaveSnapshot& snapshot, uint64_t block) {
  const uint8_t* live = LiveBlock(snapshot, block);
  if (live == nullptr) {
    snapshot.copies[block] = AbsentCopy();
    return true;
  }
  if (snapshot.copies_held >= snapshot.copies_limit) return false;
  const uint64_t length = SnapshotBlockLength(snapshot, block);
  // Non-paged: the writer fills it, also while a paging file lives on this disk.
  auto* copy = static_cast<uint8_t*>(snapshot.allocator->Allocate(Pool::kNonPaged, length));
  if (copy == nullptr) return false;
  memcpy(copy, live, length);
  snapshot.copies[block] = copy;
  ++snapshot.copies_held;
  return true;
}

void DropCopy(SaveSnapshot& snapshot, uint64_t block) {
  uint8_t* copy = snapshot.copies[block];
  snapshot.copies[block] = nullptr;
  if (!IsRealCopy(copy)) return;
  snapshot.allocator->Free(copy);
  --snapshot.copies_held;
}

}  // namespace

void SnapshotInit(SaveSnapshot* snapshot, Allocator& allocator, SnapshotSync& sync, DiskMemory& memory) {
  memset(snapshot, 0, sizeof(*snapshot));
  snapshot->allocator = &allocator;
  snapshot->sync = &sync;
  snapshot->memory = &memory;
  snapshot->urgent = kNoBlock;
}

// `active` is left alone: the writer may read it at any time, and it is 0 between saves.
NtStatus SnapshotPrepare(SaveSnapshot& snapshot) {
  const uint64_t size = snapshot.memory->size;
  snapshot.block_count = (size >> kChunkShift) + ((size & kChunkOffsetMask) != 0 ? 1 : 0);
  snapshot.copies_held = 0;
  snapshot.copies_limit = kSnapshotCopyLimit;
  snapshot.urgent = kNoBlock;
  snapshot.cursor = 0;
  const uint64_t count = snapshot.block_count == 0 ? 1 : snapshot.block_count;
  snapshot.state = static_cast<uint8_t*>(snapshot.allocator->Allocate(Pool::kNonPaged, count));
  snapshot.copies = static_cast<uint8_t**>(snapshot.allocator->Allocate(Pool::kNonPaged, count * sizeof(uint8_t*)));
  if (snapshot.state == nullptr || snapshot.copies == nullptr) {
    SnapshotRelease(snapshot);
    return status::kInsufficientResources;
  }
  memset(snapshot.state, 0, count);
  memset(snapshot.copies, 0, count * sizeof(uint8_t*));
  return status::kSuccess;
}

void SnapshotRelease(SaveSnapshot& snapshot) {
  if (snapshot.copies != nullptr) {
    for (uint64_t i = 0; i < snapshot.block_count; ++i) DropCopy(snapshot, i);
  }
  snapshot.allocator->Free(snapshot.state);
  snapshot.allocator->Free(snapshot.copies);
  snapshot.state = nullptr;
  snapshot.copies = nullptr;
}

uint64_t SnapshotBlockLength(const SaveSnapshot& snapshot, uint64_t block) {
  const uint64_t size = snapshot.memory->size;
  return block == (size >> kChunkShift) ? (size & kChunkOffsetMask) : kChunkSize;
}

void SnapshotBegin(SaveSnapshot& snapshot, uint8_t* dirty_map, bool whole) {
  snapshot.sync->Lock();
  for (uint64_t i = 0; i < snapshot.block_count; ++i) {
    const bool marked = dirty_map != nullptr && __atomic_load_n(&dirty_map[i], __ATOMIC_RELAXED) != 0;
    const bool in_save = whole || dirty_map == nullptr || marked;
    snapshot.state[i] = static_cast<uint8_t>((in_save ? (kInThisSave | kNotWritten) : 0) | (marked ? kWasDirty : 0));
    if (marked) __atomic_store_n(&dirty_map[i], uint8_t{0}, __ATOMIC_RELAXED);
  }
  snapshot.cursor = 0;
  snapshot.urgent = kNoBlock;
  snapshot.whole = whole;
  __atomic_store_n(&snapshot.active, uint8_t{1}, __ATOMIC_RELEASE);
  snapshot.sync->Unlock();
}

void SnapshotBeforeWrite(SaveSnapshot& snapshot, uint64_t offset, uint64_t length) {
  // Without a save under way the write path takes no lock: under Wine each lock is a trip
  // through the wineserver.
  if (length == 0 || __atomic_load_n(&snapshot.active, __ATOMIC_ACQUIRE) == 0) return;
  const uint64_t first = offset >> kChunkShift;
  const uint64_t last = (offset + length - 1) >> kChunkShift;
  snapshot.sync->Lock();
  // Checked again under the lock, and after every wait: once the save has ended its block
  // states may be gone.
  for (uint64_t block = first; snapshot.active != 0 && block <= last && block < snapshot.block_count; ++block) {
    while (snapshot.active != 0) {
      const uint8_t state = snapshot.state[block];
      if ((state & kNotWritten) == 0 || snapshot.copies[block] != nullptr) break;
      if ((state & kBusy) == 0 && KeepCopy(snapshot, block)) break;
      snapshot.urgent = block;
      snapshot.sync->WaitLocked();
    }
  }
  snapshot.sync->Unlock();
}

uint64_t SnapshotNextBlock(SaveSnapshot& snapshot) {
  snapshot.sync->Lock();
  uint64_t next = kNoBlock;
  const uint64_t urgent = snapshot.urgent;
  if (urgent != kNoBlock && (snapshot.state[urgent] & (kNotWritten | kBusy)) == kNotWritten) {
    next = urgent;
  } else {
    while (snapshot.cursor < snapshot.block_count && (snapshot.state[snapshot.cursor] & kNotWritten) == 0) {
      ++snapshot.cursor;
    }
    if (snapshot.cursor < snapshot.block_count) next = snapshot.cursor;
  }
  snapshot.sync->Unlock();
  return next;
}

const uint8_t* SnapshotBeginBlock(SaveSnapshot& snapshot, uint64_t block) {
  snapshot.sync->Lock();
  const uint8_t* bytes = snapshot.copies[block];
  if (bytes == nullptr) {
    bytes = LiveBlock(snapshot, block);
    if (bytes != nullptr) snapshot.state[block] |= kBusy;
  } else if (!IsRealCopy(bytes)) {
    bytes = nullptr;
  }
  snapshot.sync->Unlock();
  return bytes;
}

void SnapshotEndBlock(SaveSnapshot& snapshot, uint64_t block) {
  snapshot.sync->Lock();
  snapshot.state[block] &= static_cast<uint8_t>(~(kNotWritten | kBusy));
  DropCopy(snapshot, block);
  if (snapshot.urgent == block) snapshot.urgent = kNoBlock;
  snapshot.sync->Wake();
  snapshot.sync->Unlock();
}

void SnapshotEnd(SaveSnapshot& snapshot, uint8_t* dirty_map, bool saved) {
  snapshot.sync->Lock();
  __atomic_store_n(&snapshot.active, uint8_t{0}, __ATOMIC_RELEASE);
  for (uint64_t i = 0; i < snapshot.block_count; ++i) {
    if (!saved && (snapshot.state[i] & kWasDirty) != 0 && dirty_map != nullptr) {
      __atomic_store_n(&dirty_map[i], uint8_t{1}, __ATOMIC_RELAXED);
    }
    snapshot.state[i] = 0;
    DropCopy(snapshot, i);
  }
  snapshot.urgent = kNoBlock;
  snapshot.sync->Wake();
  snapshot.sync->Unlock();
}

}  // namespace mv
