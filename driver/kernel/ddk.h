// The Windows kernel headers as the shell includes them. mingw-w64's wdm.h redefines two
// interlocked bit intrinsics that intrin.h already defines for C++; keep its versions.
#pragma once

#define __INTRINSIC_DEFINED_InterlockedBitTestAndSet
#define __INTRINSIC_DEFINED_InterlockedBitTestAndReset
#include <ntifs.h>
#include <ntdddisk.h>
#include <mountdev.h>
