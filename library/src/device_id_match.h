// Matching of a device instance identifier against the text a caller looks for.
#pragma once

namespace hovane {

// True when the identifier, upper-cased, contains `text` as it stands: callers pass
// upper-case text, and lower-case text never matches.
bool DeviceIdContains(const char* deviceId, const char* text);

}  // namespace hovane
