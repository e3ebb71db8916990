/*
 * Builds names into a caller's UTF-16 buffer by passing a running length through two append
 * helpers. Each append keeps one slot for the terminating zero and returns 0 on overflow, so every
 * step of a name is tested before the next one.
 */
#include "control/device_name.h"

namespace mv {

uint32_t AppendAscii(char16_t* out, uint32_t length, uint32_t capacity, const char* text) {
  for (; *text != 0; ++text) {
    // Stops when only the slot for the zero is left.
    if (length + 1 >= capacity) return 0;
    out[length++] = static_cast<char16_t>(*text);
  }
  out[length] = 0;
  return length;
}

uint32_t AppendDecimal(char16_t* out, uint32_t length, uint32_t capacity, uint32_t value) {
  // Eleven bytes are enough, because a 32-bit value has at most 10 digits.
  char digits[11];
  uint32_t count = 0;
  // The do-while writes "0" for a value of 0. Digits are collected least significant first and
  // written back in reverse, so 42 gives '2','4' and then "42".
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count != 0) {
    if (length + 1 >= capacity) return 0;
    out[length++] = static_cast<char16_t>(digits[--count]);
  }
  out[length] = 0;
  return length;
}

uint32_t FormatDeviceName(uint32_t device_number, char16_t* out, uint32_t capacity) {
  const uint32_t length = AppendAscii(out, 0, capacity, "\\Device\\Memvault");
  if (length == 0) return 0;
  return AppendDecimal(out, length, capacity, device_number);
}

uint32_t FormatImagePath(const char16_t* directory, uint32_t directory_chars, uint32_t slot, char16_t* out,
                         uint32_t capacity) {
  uint32_t length = AppendAscii(out, 0, capacity, "\\??\\");
  // The directory must fit before it is copied. The subtraction cannot wrap, since a successful
  // append left `length` below `capacity`.
  if (length == 0 || directory_chars >= capacity - length) return 0;
  for (uint32_t i = 0; i < directory_chars; ++i) out[length++] = directory[i];
  // The directory copy writes no zero; this append writes the terminator.
  length = AppendAscii(out, length, capacity, "\\ValtorDisk");
  if (length == 0) return 0;
  length = AppendDecimal(out, length, capacity, slot);
  if (length == 0) return 0;
  return AppendAscii(out, length, capacity, ".img");
}

}  // namespace mv
