#include "device_id_match.h"

namespace hovane {
namespace {

// Identifiers are ASCII; upper-casing does not depend on the caller's locale.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool UpperMatchesAt(const char* deviceId, const char* text) {
  for (; *text != '\0'; ++deviceId, ++text) {
    if (*deviceId == '\0' || UpperAscii(*deviceId) != *text) return false;
  }
  return true;
}

}  // namespace

bool DeviceIdContains(const char* deviceId, const char* text) {
  for (const char* start = deviceId;; ++start) {
    if (UpperMatchesAt(start, text)) return true;
    if (*start == '\0') return false;
  }
}

}  // namespace hovane
