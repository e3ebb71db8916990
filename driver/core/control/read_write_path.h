// Which thread serves a read or write of a memory disk: the caller's, inside the dispatch
// routine (the fast path), or the disk's worker. The fast path saves the hand-off to the
// worker; the worker keeps everything that must not run beside its own exclusive work.
#pragma once

#include <stdint.h>

namespace mv {

enum class ReadWritePath : uint8_t { kFast, kWorker };

struct ReadWriteRoute {
  bool write;
  // The worker holds the fast path: the disk is not serving yet (being created or loaded),
  // or the worker is beginning a save's snapshot, reformatting or freeing chunks.
  bool fast_path_held;
  // A save's snapshot is under way: writes go to the worker, which keeps the copies the
  // save still needs (copy-on-write); reads need none.
  bool snapshot_active;
  // The worker refuses writes (an image not read whole).
  bool read_only;
  uint8_t irql;          // kPassiveLevel, kApcLevel or kDispatchLevel (control_answer.h)
  bool chunks_present;   // every chunk under the request exists: the copy takes no memory
};

// Chunks are taken (pool and the memory limit) only at passive level; above APC level
// nothing is served in the caller's thread.
ReadWritePath ChooseReadWritePath(const ReadWriteRoute& route);

}  // namespace mv
