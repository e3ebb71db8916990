// Assertions of the shell's invariants, checked in debug builds and compiled away in
// release builds (NDEBUG), and the trace of every control request, written only in debug
// builds.
#pragma once

#include "ddk.h"

#if defined(NDEBUG)
// Neither evaluates its operands; both still name them, so a value only traced or
// asserted is not an unused variable.
#define MV_ASSERT(expression) ((void)sizeof(!(expression)))
#define MV_TRACE_REQUEST(...) \
  do {                         \
    if (false) DbgPrint(__VA_ARGS__); \
  } while (0)
#else
// What the kernel's own ASSERT does in a checked build: report the expression and where
// it failed, and stop in the debugger.
#define MV_ASSERT(expression) \
  ((expression) ? (void)0 : RtlAssert((PVOID) #expression, (PVOID)__FILE__, __LINE__, nullptr))
#define MV_TRACE_REQUEST(...) DbgPrint(__VA_ARGS__)
#endif

// Routines that wait for an object run at APC level or below; those that open files or
// touch paged memory at passive level.
#define MV_ASSERT_IRQL_AT_MOST(level) MV_ASSERT(KeGetCurrentIrql() <= (level))
#define MV_ASSERT_PASSIVE() MV_ASSERT(KeGetCurrentIrql() == PASSIVE_LEVEL)
// The caller is inside the device's gate (EnterDevice), which keeps its memory and device.
// The gate counts its users, not who they are: this catches a caller with nobody inside,
// not one that relies on another thread's stay.
#define MV_ASSERT_INSIDE_GATE(device) MV_ASSERT((device)->gate.users > 0)
