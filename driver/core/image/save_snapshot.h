// A save that writes a disk as it was at one instant while the disk goes on serving.
//
// The disk's writer (its worker) begins the snapshot between two requests, which fixes the
// blocks to save and takes their dirty marks. From then on, before the writer changes a
// block that the save has not written out yet, it keeps a copy of the block's bytes
// (copy-on-write), and the save writes the copy. While the save writes a block straight
// from the disk's memory, a write to that block waits for it: one 16 MiB file write at
// most. Copies are bounded; past the bound the writer asks the save to write the block
// next and waits for it.
#pragma once

#include <stdint.h>

#include "memory/disk_memory.h"
#include "memvault_protocol.h"
#include "port/allocator.h"
#include "port/snapshot_sync.h"

namespace mv {

constexpr uint64_t kNoBlock = UINT64_MAX;
// Copies a save may hold at once (16 MiB each).
constexpr uint32_t kSnapshotCopyLimit = 16;

struct SaveSnapshot {
  Allocator* allocator;
  SnapshotSync* sync;
  DiskMemory* memory;
  uint64_t block_count;
  uint8_t* state;    // per block: the kSnapshot... bits below, non-paged
  uint8_t** copies;  // per block: its bytes as they were, kept before a write; non-paged
  uint32_t copies_held;
  uint32_t copies_limit;
  uint64_t urgent;  // a block the writer waits for, written next
  uint64_t cursor;  // the save's walk through the blocks
  uint8_t active;   // read by the writer without the lock
  bool whole;       // every block is in the save, not only the dirty ones
};

// Once, before the writer first looks at the snapshot; it lives as long as the disk, since
// the writer reads `active` at every write. `memory` must stay in place as long.
void SnapshotInit(SaveSnapshot* snapshot, Allocator& allocator, SnapshotSync& sync, DiskMemory& memory);
// For each save: non-paged memory for the block states and copy pointers;
// kInsufficientResources when it cannot be had. Released after SnapshotEnd.
NtStatus SnapshotPrepare(SaveSnapshot& snapshot);
void SnapshotRelease(SaveSnapshot& snapshot);

// The writer, between requests: the blocks marked in `dirty_map` (every block when
// `whole` or without a map) are this save's; their marks are taken.
void SnapshotBegin(SaveSnapshot& snapshot, uint8_t* dirty_map, bool whole);
// The writer, before it changes [offset, offset + length): keeps what the save still needs.
void SnapshotBeforeWrite(SaveSnapshot& snapshot, uint64_t offset, uint64_t length);

// The save: the next block of the snapshot still to write (the one the writer waits for
// first), or kNoBlock when every block is written.
uint64_t SnapshotNextBlock(SaveSnapshot& snapshot);
// The save: the bytes of `block` as they were at the instant, held unchanged until
// SnapshotEndBlock; nullptr for a chunk that was absent.
const uint8_t* SnapshotBeginBlock(SaveSnapshot& snapshot, uint64_t block);
uint64_t SnapshotBlockLength(const SaveSnapshot& snapshot, uint64_t block);
// The save is done with `block`: its copy is freed and a writer waiting for it goes on.
void SnapshotEndBlock(SaveSnapshot& snapshot, uint64_t block);

// The save, at its end: the writer stops keeping copies. When the snapshot did not reach
// the image (`saved` false) its blocks are marked dirty again, so the next save has them.
void SnapshotEnd(SaveSnapshot& snapshot, uint8_t* dirty_map, bool saved);

}  // namespace mv
