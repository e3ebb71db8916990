/*
 * Builds a record's key path, its InstalledTime text and the byte count of each string value,
 * without touching the registry.
 */
#include "utility_record.h"

#include <stdio.h>
#include <string.h>

namespace hovane {

bool FormatUtilityKeyPath(const char* name, char (&path)[kKeyPathCapacity]) {
  if (name == nullptr || name[0] == '\0') return false;
  // The 17 characters of "SOFTWARE\Morvane\" leave room for a name of up to 242.
  const int written = snprintf(path, kKeyPathCapacity, "%s\\%s", kMorvaneKey, name);
  return written > 0 && static_cast<size_t>(written) < kKeyPathCapacity;
}

void FormatInstalledTime(const LocalTime& time, char (&text)[kInstalledTimeCapacity]) {
  // %.2u pads each field to at least two digits, so hour 9 and minute 5 give "09:05".
  snprintf(text, kInstalledTimeCapacity, "%.2u:%.2u:%.2u %.2u/%.2u/%u", unsigned{time.hour},
           unsigned{time.minute}, unsigned{time.second}, unsigned{time.month}, unsigned{time.day},
           unsigned{time.year});
}

bool RegistryStringByteCount(const char* text, uint32_t* byteCount) {
  const size_t length = strlen(text);
  if (length >= UINT32_MAX) return false;
  *byteCount = static_cast<uint32_t>(length + 1);
  return true;
}

}  // namespace hovane
