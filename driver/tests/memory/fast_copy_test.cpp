/*
 * Tests the two copy routines. FastCopy128 is given lengths that are multiples of 128 at
 * mismatched source and destination alignments. CopyForRead is given lengths on both sides of 4096
 * and 4224. Each case checks the copied bytes and that the bytes around the range keep their
 * marker.
 */
#include "memory/fast_copy.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace mv {
namespace {

// Unaligned ends on both sides catch a copy that assumes 16-byte alignment or that
// strays past the length it was given.
TEST(FastCopy, CopiesWholeBlocksAtAnyAlignment) {
  for (size_t length : {size_t{128}, size_t{4096 + 128}, size_t{1 << 20}}) {
    for (size_t shift : {0, 1, 7, 15}) {
      std::vector<uint8_t> source(length + 32);
      std::iota(source.begin(), source.end(), uint8_t{3});
      std::vector<uint8_t> destination(length + 32, 0xEE);
      // The source sits at 15 - shift, so every destination shift pairs with a different source
      // misalignment: shift 1 puts the destination at +1 and the source at +15. The 32 spare bytes
      // keep both in bounds.
      FastCopy128(destination.data() + shift, source.data() + (15 - shift), length);
      EXPECT_EQ(0, memcmp(destination.data() + shift, source.data() + (15 - shift), length));
      EXPECT_EQ(0xEE, destination[shift + length]) << "wrote past the end";
      if (shift > 0) {
        EXPECT_EQ(0xEE, destination[shift - 1]) << "wrote before the start";
      }
    }
  }
}

TEST(FastCopy, CopyForReadHandlesEveryLength) {
  // 4224 is 4096 + 128 and 4225 is one more, so these lengths fall on both sides of a multiple of
  // 128.
  for (size_t length : {size_t{1}, size_t{511}, size_t{4096}, size_t{4224}, size_t{4225}}) {
    std::vector<uint8_t> source(length);
    std::iota(source.begin(), source.end(), uint8_t{1});
    std::vector<uint8_t> destination(length + 1, 0xEE);
    CopyForRead(destination.data(), source.data(), length);
    EXPECT_EQ(0, memcmp(destination.data(), source.data(), length)) << length;
    EXPECT_EQ(0xEE, destination[length]) << length;
  }
}

}  // namespace
}  // namespace mv
