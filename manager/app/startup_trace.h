// A start-up trace for finding where the time goes: when the environment variable
// MEMVAULT_STARTUP_TRACE names a file, each step is appended to it as the milliseconds since
// the process was created (QueryPerformanceCounter after the first step) and the step's name.
// Without the variable nothing is written.
#pragma once

namespace app {

void TraceStartup(const char* step);

}  // namespace app
