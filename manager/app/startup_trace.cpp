/*
 * Appends timed start-up steps to the file named by MEMVAULT_STARTUP_TRACE. The file is opened
 * once, on the first TraceStartup call, by a function-local static whose constructor also fixes
 * the first step's time as the wall-clock span since the process was created; later steps add the
 * performance-counter time elapsed since then. Without the variable, or with a path that cannot be
 * opened, every call returns at once.
 */
#include "app/startup_trace.h"

#include <windows.h>

#include <stdio.h>

namespace app {
namespace {

struct TraceFile {
  FILE* file = nullptr;
  LARGE_INTEGER frequency{};
  LARGE_INTEGER first{};
  double first_ms = 0.0;  // the first step, in milliseconds since the process was created

  TraceFile() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"MEMVAULT_STARTUP_TRACE", path, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a copied path: the trace stays off.
    if (length == 0 || length >= MAX_PATH) return;
    file = _wfopen(path, L"a");
    if (file == nullptr) return;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&first);
    FILETIME created, exited, kernel, user, now;
    // The precise clock exists from Windows 8 on; Windows 7 has only the tick-grained one.
    using ClockFunction = void(WINAPI*)(LPFILETIME);
    auto precise = reinterpret_cast<ClockFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    (precise != nullptr ? precise : GetSystemTimeAsFileTime)(&now);
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
      const ULONGLONG from = (ULONGLONG{created.dwHighDateTime} << 32) | created.dwLowDateTime;
      const ULONGLONG to = (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
      // FILETIME counts 100 ns units, so 2,500,000 is 250 ms; a creation time not before now
      // leaves first_ms at 0.
      if (to > from) first_ms = static_cast<double>(to - from) / 10000.0;
    }
  }
  ~TraceFile() {
    if (file != nullptr) fclose(file);
  }
};

TraceFile& Trace() {
  static TraceFile trace;
  return trace;
}

}  // namespace

void TraceStartup(const char* step) {
  TraceFile& trace = Trace();
  if (trace.file == nullptr) return;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const double ms =
      trace.first_ms + static_cast<double>(now.QuadPart - trace.first.QuadPart) * 1000.0 / trace.frequency.QuadPart;
  fprintf(trace.file, "%9.1f ms  %s\n", ms, step);
  fflush(trace.file);
}

}  // namespace app
