#include "control/read_write_path.h"

#include "control/control_answer.h"

namespace mv {

namespace {

// Reads of absent chunks give zeros and take nothing; only a write takes a chunk.
bool TakesChunk(const ReadWriteRoute& route) { return route.write && !route.chunks_present; }

bool LongCopy(const ReadWriteRoute& route) { return route.length > kLongestCopyAtDispatchLevel; }

}  // namespace

ReadWritePath ChooseReadWritePath(const ReadWriteRoute& route) {
  if (route.fast_path_held) return ReadWritePath::kWorker;
  if (route.write && (route.snapshot_active || route.read_only)) return ReadWritePath::kWorker;
  if (route.irql > kPassiveLevel && TakesChunk(route)) return ReadWritePath::kWorker;
  if (route.irql > kApcLevel && LongCopy(route)) return ReadWritePath::kWorker;
  return ReadWritePath::kFast;
}

bool LevelDecidesRoute(const ReadWriteRoute& route) {
  // What the worker takes whatever the level needs no level.
  if (route.fast_path_held || (route.write && (route.snapshot_active || route.read_only))) return false;
  return TakesChunk(route) || LongCopy(route);
}

ReadWritePath RouteRequest(ReadWriteRoute route, uint8_t (*read_level)()) {
  route.irql = LevelDecidesRoute(route) ? read_level() : kDispatchLevel;
  return ChooseReadWritePath(route);
}

}  // namespace mv
