/*
 * Unit tests for the helpers in utility_record.h, with no DLL loaded. They cover three things:
 * building the record key path under SOFTWARE\Morvane, the installed-time text, and the byte count
 * written for a registry string. The key-path tests pin the exact limit where a name stops
 * fitting. The time tests pin the field order and show that out-of-range fields are written in
 * full.
 */
#include "utility_record.h"

#include <gtest/gtest.h>

#include <string>

namespace hovane {
namespace {

// "SOFTWARE\Morvane\" takes 17 of the 260 characters, the terminating zero one more.
constexpr size_t kLongestName = kKeyPathCapacity - 1 - 17;

TEST(UtilityKeyPath, NamesTheSubkeyUnderMorvane) {
  char path[kKeyPathCapacity];
  ASSERT_TRUE(FormatUtilityKeyPath("Tunedeck II", path));
  EXPECT_STREQ(path, "SOFTWARE\\Morvane\\Tunedeck II");
}

TEST(UtilityKeyPath, RefusesWhatWouldNotNameTheCallersKey) {
  const std::string longest(kLongestName, 'n');
  const std::string tooLong(kLongestName + 1, 'n');
  struct Case {
    const char* name;
    bool accepted;
  };
  // With the 17-character prefix, kLongestName fills 259 characters and leaves room for the zero.
  // One character more must be refused rather than cut to another name's key.
  const Case cases[] = {{nullptr, false}, {"", false}, {longest.c_str(), true}, {tooLong.c_str(), false}};
  for (const Case& c : cases) {
    char path[kKeyPathCapacity];
    SCOPED_TRACE(c.name == nullptr ? "null" : std::to_string(strlen(c.name)) + " characters");
    EXPECT_EQ(FormatUtilityKeyPath(c.name, path), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(std::string(path), std::string("SOFTWARE\\Morvane\\") + c.name);
    }
  }
}

// The third case puts month 10 before day 31, so writing day and month the other way round would
// fail.
TEST(InstalledTime, IsHourMinuteSecondThenMonthDayYear) {
  struct Case {
    LocalTime time;
    const char* text;
  };
  const Case cases[] = {
      {{2026, 12, 14, 9, 5, 3}, "09:05:03 12/14/2026"},
      {{2027, 1, 2, 23, 59, 58}, "23:59:58 01/02/2027"},
      {{2030, 10, 31, 0, 0, 0}, "00:00:00 10/31/2030"},
  };
  for (const Case& c : cases) {
    char text[kInstalledTimeCapacity];
    FormatInstalledTime(c.time, text);
    EXPECT_STREQ(text, c.text);
  }
}

// Every field at 65535 gives a 35-character text. The test passes only if all of it, with its
// zero, fits kInstalledTimeCapacity.
TEST(InstalledTime, FieldsOutsideTheirRangeAreNeverCut) {
  char text[kInstalledTimeCapacity];
  FormatInstalledTime({65535, 65535, 65535, 65535, 65535, 65535}, text);
  EXPECT_STREQ(text, "65535:65535:65535 65535/65535/65535");
}

// The empty string must count 1 byte, its zero alone, so even an empty value is stored with a
// byte.
TEST(RegistryStringByteCount, CountsTheTerminatingZero) {
  const char* texts[] = {"", "C:\\Program Files\\Tunedeck", "x"};
  for (const char* text : texts) {
    uint32_t byteCount = 0;
    ASSERT_TRUE(RegistryStringByteCount(text, &byteCount));
    EXPECT_EQ(byteCount, strlen(text) + 1) << text;
  }
}

}  // namespace
}  // namespace hovane
