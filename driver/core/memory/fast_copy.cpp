/*
 * Copies request data out of disk memory. CopyForRead chooses between memcpy and FastCopy128, and
 * FastCopy128 moves 128 bytes per pass through eight 16-byte registers, loading all eight before
 * storing any.
 */
#include "memory/fast_copy.h"

#include <emmintrin.h>
#include <string.h>
#include <xmmintrin.h>

namespace mv {

void FastCopy128(void* destination, const void* source, uint64_t length) {
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  // Each pass copies a full 128 bytes, so length must be a multiple of 128; for example, 8192
  // bytes take 64 passes.
  for (uint64_t done = 0; done < length; done += 128, in += 128, out += 128) {
    // Large reads stream through once; keep them out of the caches they would flush.
    _mm_prefetch(reinterpret_cast<const char*>(in + 128), _MM_HINT_NTA);
    const __m128i* s = reinterpret_cast<const __m128i*>(in);
    __m128i* d = reinterpret_cast<__m128i*>(out);
    __m128i x0 = _mm_loadu_si128(s + 0);
    __m128i x1 = _mm_loadu_si128(s + 1);
    __m128i x2 = _mm_loadu_si128(s + 2);
    __m128i x3 = _mm_loadu_si128(s + 3);
    __m128i x4 = _mm_loadu_si128(s + 4);
    __m128i x5 = _mm_loadu_si128(s + 5);
    __m128i x6 = _mm_loadu_si128(s + 6);
    __m128i x7 = _mm_loadu_si128(s + 7);
    _mm_storeu_si128(d + 0, x0);
    _mm_storeu_si128(d + 1, x1);
    _mm_storeu_si128(d + 2, x2);
    _mm_storeu_si128(d + 3, x3);
    _mm_storeu_si128(d + 4, x4);
    _mm_storeu_si128(d + 5, x5);
    _mm_storeu_si128(d + 6, x6);
    _mm_storeu_si128(d + 7, x7);
  }
}

void CopyForRead(void* destination, const void* source, uint64_t length) {
  // Lengths of 4096 or less, or lengths that are not multiples of 128, go to memcpy; 4224 bytes
  // take the vector path, while 4100 bytes do not.
  if (length > 4096 && length % 128 == 0) {
    FastCopy128(destination, source, length);
  } else {
    memcpy(destination, source, length);
  }
}

}  // namespace mv
