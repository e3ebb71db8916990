// The "%??%" marker of the language texts, replaced by a drive or a path.
#include <gtest/gtest.h>

#include "shell/text_marker.h"

namespace {

TEST(ReplaceMarker, EveryMarkerReplacedOnce) {
  struct Case {
    const wchar_t* text;
    const wchar_t* result;
  } const cases[] = {
      {L"Moved. Backup: %??%", L"Moved. Backup: C:\\A.memvault.bak"},
      {L"%??% and %??%", L"C:\\A.memvault.bak and C:\\A.memvault.bak"},
      {L"no marker", L"no marker"},
      {L"%??", L"%??"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceMarker(c.text, L"C:\\A.memvault.bak"), c.result);
  // A value holding the marker itself is not expanded again.
  EXPECT_EQ(ReplaceMarker(L"[%??%]", L"%??%"), L"[%??%]");
}

TEST(ReplaceMarker, DriveTexts) {
  EXPECT_EQ(ReplaceMarker(L"Remove %??%? %??% goes.", L"R:"), L"Remove R:? R: goes.");
  EXPECT_EQ(ReplaceMarker(L"No marker", L"R:"), L"No marker");
  EXPECT_EQ(ReplaceMarker(L"%??%%??%", L"%??%"), L"%??%%??%");
  EXPECT_EQ(ReplaceMarker(L"%?? %??", L"R:"), L"%?? %??");
}

}  // namespace
