/*
 * Checks DeviceIdContains on whole, partial and missing matches, on lower-case text, and on ids
 * shorter than the text.
 */
#include "device_id_match.h"

#include <gtest/gtest.h>

namespace hovane {
namespace {

TEST(DeviceIdContains, MatchesUpperCaseTextAnywhereInTheUpperCasedId) {
  struct Case {
    const char* device_id;
    const char* text;
    bool found;
  };
  // "vid_046d" fails because only the id is upper-cased; "AAAB"/"AAB" fails at the first start and
  // matches at the second; "VEN_8087" differs only in its last character.
  const Case cases[] = {
      {"ROOT\\WINE\\WINEBUS", "ROOT\\WINE\\WINEBUS", true},
      {"ROOT\\WINE\\WINEBUS", "WINEBUS", true},
      {"usb\\vid_046d&pid_c52b\\5&1a2b", "VID_046D&PID_C52B", true},
      {"usb\\vid_046d&pid_c52b\\5&1a2b", "vid_046d", false},
      {"ROOT\\WINE\\WINEBUS", "root\\wine", false},
      {"ROOT\\WINE\\WINEBUS", "WINEBUSX", false},
      {"ROOT\\WINE", "ROOT\\WINE\\WINEBUS", false},
      {"PCI\\VEN_8086", "VEN_8087", false},
      {"AAAB", "AAB", true},
      {"", "A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceIdContains(c.device_id, c.text), c.found) << '"' << c.device_id << "\" / \"" << c.text << '"';
  }
}

}  // namespace
}  // namespace hovane
