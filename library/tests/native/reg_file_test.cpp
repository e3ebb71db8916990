#include "reg_file.h"

#include <gtest/gtest.h>

#include <string>

namespace hovane {
namespace {

TEST(RegFileShortPath, AcceptsOnlyTheLowerCaseExtensionAfterAName) {
  struct Case {
    const char* path;
    bool accepted;
  };
  const Case cases[] = {
      {"C:\\SETUP\\IMPORT~1.reg", true}, {"a.reg", true},           {".reg", false},
      {"C:\\SETUP\\IMPORT.REG", false},  {"C:\\x.Reg", false},      {"C:\\x.reg ", false},
      {"C:\\x.regx", false},             {"C:\\reg", false},        {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRegFileShortPath(c.path), c.accepted) << '"' << c.path << '"';
}

TEST(RegeditParameters, QuoteTheWholePath) {
  char parameters[kRegeditParametersCapacity];
  ASSERT_TRUE(FormatRegeditParameters("C:\\Setup Files\\import.reg", parameters));
  EXPECT_STREQ(parameters, "/s \"C:\\Setup Files\\import.reg\"");
}

TEST(RegeditParameters, TheLongestShortPathFits) {
  const std::string longest(kShortPathCapacity - 1, 'p');
  char parameters[kRegeditParametersCapacity];
  ASSERT_TRUE(FormatRegeditParameters(longest.c_str(), parameters));
  EXPECT_EQ(std::string(parameters), "/s \"" + longest + "\"");
}

TEST(ShellExecuteResult, ThirtyTwoAndBelowAreErrors) {
  struct Case {
    intptr_t result;
    bool succeeded;
  };
  // 2 file not found, 31 no association, 32 DLL not found.
  const Case cases[] = {{0, false}, {2, false}, {31, false}, {32, false}, {33, true}, {0x10000, true}};
  for (const Case& c : cases) EXPECT_EQ(ShellExecuteSucceeded(c.result), c.succeeded) << c.result;
}

}  // namespace
}  // namespace hovane
