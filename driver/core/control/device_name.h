// Device and link names built without a C library: "\Device\Memvault<n>" and the
// image path "\??\<directory>\ValtorDisk<n>.img".
#pragma once

#include <stdint.h>

namespace mv {

// "\Device\Memvault" plus up to 10 digits, terminated.
constexpr uint32_t kDeviceNameMaxChars = 16 + 10 + 1;

// Writes the terminated name and returns its length in characters (without the zero),
// or 0 when `capacity` is too small.
uint32_t FormatDeviceName(uint32_t device_number, char16_t* out, uint32_t capacity);

// "\??\" + directory + "\ValtorDisk" + slot + ".img", terminated. Returns the length in
// characters (without the zero), or 0 when it does not fit in `capacity`.
uint32_t FormatImagePath(const char16_t* directory, uint32_t directory_chars, uint32_t slot, char16_t* out,
                         uint32_t capacity);

// Appends the decimal digits of `value`; returns the new length, or 0 when out of room
// (one character is always kept for the terminating zero).
uint32_t AppendDecimal(char16_t* out, uint32_t length, uint32_t capacity, uint32_t value);

// Appends a narrow ASCII text; same contract as AppendDecimal.
uint32_t AppendAscii(char16_t* out, uint32_t length, uint32_t capacity, const char* text);

}  // namespace mv
