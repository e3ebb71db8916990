// Giving a serving disk's chunks back: the one place where a chunk of a live dynamic disk
// is freed. Disk removal and reformatting free whole tables (ChunkTableFree) instead.
#pragma once

#include <stdint.h>

#include "image/save_snapshot.h"
#include "memory/chunk_table.h"
#include "port/allocator.h"

namespace mv {

// Frees the present chunks [first, end) of `table`, the memory of `snapshot`. Run by the
// disk's worker between two requests, so no read or write of the disk runs beside it
// (anything else that reads or writes chunks must be kept out while it runs). A save under
// way still gets each chunk as it was at its instant: as before a write, the chunk is
// copied first, or the trim waits while the save writes it out. Each freed chunk is marked
// in `dirty_map` (may be nullptr) so that the next save of the changes records it; later
// reads give zeros. Returns the bytes given back.
uint64_t ChunkTrim(Allocator& allocator, ChunkTable& table, SaveSnapshot& snapshot, uint8_t* dirty_map,
                   uint64_t map_length, uint64_t first, uint64_t end);

}  // namespace mv
