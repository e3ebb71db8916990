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
  // kPassiveLevel, kApcLevel or kDispatchLevel (control_answer.h); kDispatchLevel, the
  // highest a request comes at, when the level was not read because it decides nothing.
  uint8_t irql;
  bool chunks_present;   // every chunk under the request exists: the copy takes no memory
  uint32_t length;       // bytes to copy
};

// The longest copy served in the caller's thread at dispatch level: as short as the work of
// a deferred procedure call should be.
constexpr uint32_t kLongestCopyAtDispatchLevel = 64 * 1024;

// Chunks are taken (pool and the memory limit) only at passive level, and at dispatch level
// only short copies of memory that exists are served in the caller's thread. Everything the
// fast path touches is in non-paged memory.
ReadWritePath ChooseReadWritePath(const ReadWriteRoute& route);

// Whether the caller's level can change the route: only for a write that takes a chunk or a
// long copy. The kernel reads the level only then; reading it is one register on Windows,
// but under Wine a trapped and emulated instruction for every request.
bool LevelDecidesRoute(const ReadWriteRoute& route);

}  // namespace mv
