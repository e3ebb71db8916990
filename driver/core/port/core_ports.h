// Everything the core needs from its world, handed in by the kernel layer or a test.
#pragma once

#include "port/allocator.h"
#include "port/clock.h"
#include "port/log_sink.h"
#include "port/random_source.h"

namespace mv {

struct CorePorts {
  Allocator* allocator;
  LogSink* log;    // the append-only log file ("DBG - " lines)
  LogSink* trace;  // kernel-debugger trace lines
  Clock* clock;
  RandomSource* random;
};

}  // namespace mv
