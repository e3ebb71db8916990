/*
 * Feeds a TTextChangeFilter a run of texts and checks that Changed is true only when a text
 * differs from the last one it saw, and that Reset takes a text without reporting it.
 */
#include "framework/text_change.h"

#include <gtest/gtest.h>

namespace {

TEST(TextChange, OnlyARealChangeCounts) {
  struct Step {
    const wchar_t* text;
    bool changed;
  };
  const Step steps[] = {
      {L"", false},  {L"16", true}, {L"16", false}, {L"160", true},
      {L"16", true}, {L"", true},   {L"", false},
  };
  TTextChangeFilter filter;
  // The text's length goes into the failure message, so a failing step can be told apart even when
  // its text is empty.
  for (const Step& step : steps) EXPECT_EQ(filter.Changed(step.text), step.changed) << std::wstring(step.text).size();
}

TEST(TextChange, ResetTakesTheShownTextWithoutAChange) {
  TTextChangeFilter filter;
  filter.Reset(L"abc");
  EXPECT_FALSE(filter.Changed(L"abc"));
  EXPECT_TRUE(filter.Changed(L"abd"));
  EXPECT_EQ(filter.Seen(), L"abd");
}

}  // namespace
