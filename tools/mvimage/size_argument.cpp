/*
 * Parses a leading run of decimal digits with overflow checks, then accepts only an exact,
 * case-sensitive suffix from the table, where the empty suffix means plain bytes, and scales the
 * value by the suffix's shift.
 */
#include "size_argument.h"

#include <array>
#include <utility>

namespace mvimage {

std::optional<uint64_t> ParseSize(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // The check comes before multiplying, so the value never wraps. For example, 20 digits above
    // UINT64_MAX are refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  static constexpr std::array<std::pair<std::string_view, unsigned>, 5> kSuffixes{
      {{"", 0}, {"KiB", 10}, {"MiB", 20}, {"GiB", 30}, {"TiB", 40}}};
  std::string_view suffix = text.substr(digits);
  for (const auto& [name, shift] : kSuffixes) {
    if (suffix != name) continue;
    // The shift must not push bits out of 64: with "GiB", any value above UINT64_MAX >> 30 is
    // refused.
    if (shift > 0 && value > (UINT64_MAX >> shift)) return std::nullopt;
    value <<= shift;
    // Zero is refused in any unit, so "0" and "0KiB" both give nullopt.
    if (value == 0) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace mvimage
