#include "control/read_write_path.h"

#include "control/control_answer.h"

namespace mv {

ReadWritePath ChooseReadWritePath(const ReadWriteRoute& route) {
  if (route.fast_path_held) return ReadWritePath::kWorker;
  if (route.irql > kApcLevel) return ReadWritePath::kWorker;
  // Reads of absent chunks give zeros and take nothing; only a write takes a chunk.
  if (route.irql > kPassiveLevel && route.write && !route.chunks_present) return ReadWritePath::kWorker;
  if (route.write && (route.snapshot_active || route.read_only)) return ReadWritePath::kWorker;
  return ReadWritePath::kFast;
}

}  // namespace mv
