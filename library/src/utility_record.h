// The registry form of a utility record: where it lives and how its values are written.
// Pure logic, shared by the DLL and its native tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hovane {

inline constexpr const char* kMorvaneKey = "SOFTWARE\\Morvane";

// Characters of a record's key path, terminating zero included.
inline constexpr size_t kKeyPathCapacity = 260;

// "SOFTWARE\Morvane\<name>". False for a null or empty name and for a path that would not
// fit the capacity: a longer one is refused rather than cut, which would name another key.
bool FormatUtilityKeyPath(const char* name, char (&path)[kKeyPathCapacity]);

struct LocalTime {
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
};

// Room for five fields of up to five digits each and a year of up to five digits.
inline constexpr size_t kInstalledTimeCapacity = 40;

// "hh:mm:ss MM/DD/YYYY", the form of the InstalledTime value.
void FormatInstalledTime(const LocalTime& time, char (&text)[kInstalledTimeCapacity]);

// Byte count of a REG_SZ value holding `text`, its terminating zero included, so that a
// reader never sees the string unterminated. False when the count does not fit 32 bits.
bool RegistryStringByteCount(const char* text, uint32_t* byteCount);

}  // namespace hovane
