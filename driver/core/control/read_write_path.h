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
  // kPassiveLevel, kApcLevel or kDispatchLevel (control_answer.h); RouteRequest fills it.
  uint8_t irql;
  bool chunks_present;   // every chunk under the request exists: the copy takes no memory
  uint32_t length;       // bytes to copy
};

// The longest copy served in the caller's thread at dispatch level: a few to tens of
// microseconds, within the 100 microseconds a deferred procedure call should take at most.
constexpr uint32_t kLongestCopyAtDispatchLevel = 64 * 1024;

// Chunks are taken (pool and the memory limit) only at passive level, and at dispatch level
// only short reads and short writes into memory that exists are served in the caller's
// thread. Everything the fast path touches is in non-paged memory.
ReadWritePath ChooseReadWritePath(const ReadWriteRoute& route);

// Whether the caller's level can change the route: only for a write that takes a chunk or a
// long copy that the worker does not take anyway.
bool LevelDecidesRoute(const ReadWriteRoute& route);

// The route, with the caller's level read through `read_level` only when it can change it,
// else taken as dispatch level (the highest a request comes at), which gives the same route.
// Reading the level is one register on Windows, but under Wine a trapped and emulated
// instruction, which cost every request a signal.
ReadWritePath RouteRequest(ReadWriteRoute route, uint8_t (*read_level)());

}  // namespace mv
