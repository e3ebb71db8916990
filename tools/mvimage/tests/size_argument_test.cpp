/*
 * Tests ParseSize with tables of inputs: plain byte counts and KiB/MiB/GiB/TiB suffixes must give
 * exact byte values, while empty, zero, lowercase, spaced, signed, fractional, trailing-text and
 * overflowing input must give no value.
 */
#include "size_argument.h"

#include <gtest/gtest.h>

namespace mvimage {
namespace {

TEST(ParseSize, AcceptsBytesAndBinarySuffixes) {
  struct Case {
    const char* text;
    uint64_t bytes;
  };
  const Case cases[] = {
      {"1048577", 1048577},
      {"64MiB", 64ull << 20},
      {"2KiB", 2048},
      {"4GiB", 4ull << 30},
      {"1TiB", 1ull << 40},
      {"16777215TiB", 16777215ull << 40},
  };
  for (const Case& c : cases) {
    std::optional<uint64_t> size = ParseSize(c.text);
    ASSERT_TRUE(size.has_value()) << c.text;
    EXPECT_EQ(c.bytes, *size) << c.text;
  }
}

TEST(ParseSize, RefusesMalformedZeroAndOverflowingSizes) {
  // 16777216TiB and 18446744073709551616 both equal 2^64, one past the largest uint64_t, while
  // 16777215TiB above still fits.
  for (const char* text : {"", "MiB", "0", "0MiB", "12mb", "12 MiB", "-5", "1.5GiB", "64MiBx", "16777216TiB",
                           "18446744073709551616", "99999999999999999999999"}) {
    EXPECT_FALSE(ParseSize(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace mvimage
