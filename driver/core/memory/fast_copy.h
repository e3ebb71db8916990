// The copy primitives between request buffers and disk memory.
#pragma once

#include <stdint.h>

namespace mv {

// 128-byte blocks, eight unaligned 16-byte vector loads and stores each, with a
// non-temporal prefetch of the next 128 source bytes. `length` is a multiple of 128.
void FastCopy128(void* destination, const void* source, uint64_t length);

// Plain copy, or FastCopy128 for lengths above 4096 that are multiples of 128.
void CopyForRead(void* destination, const void* source, uint64_t length);

}  // namespace mv
