/*
 * Tests the pure parts of the registry-file import: which short paths pass, how the parameters and
 * the editor path are formed and bounded, and which shell results count as success.
 */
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
  // "IMPORT.REG" and "x.Reg" fail on case, "x.reg " and "x.regx" and "C:\reg" fail on the ending,
  // and ".reg" fails for having nothing before it.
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
  // The 255 characters plus five for /s, the space and the quotes make 260, below the capacity of
  // 264.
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

TEST(RegFile, TheEditorIsNamedByAFullPathOnly) {
  char path[kRegeditPathCapacity];
  ASSERT_TRUE(RegeditPathIn("C:\\Windows\\system32", path));
  EXPECT_STREQ(path, "C:\\Windows\\system32\\regedit.exe");
  ASSERT_TRUE(RegeditPathIn("\\\\server\\windows", path));
  EXPECT_STREQ(path, "\\\\server\\windows\\regedit.exe");
  // A bare or relative name would be looked for in the current folder first.
  for (const char* folder : {"", "system32", ".", "C:", "C:system32", "\\Windows"}) {
    EXPECT_FALSE(RegeditPathIn(folder, path)) << folder;
  }
  EXPECT_FALSE(RegeditPathIn(nullptr, path));
  // 3 + 244 = 247 characters; with the 12 of "\regedit.exe" that is 259, the most that fits, so
  // one more is refused.
  const std::string longest = "C:\\" + std::string(kRegeditPathCapacity - 16, 'f');
  EXPECT_TRUE(RegeditPathIn(longest.c_str(), path));
  EXPECT_FALSE(RegeditPathIn((longest + "f").c_str(), path));
}

}  // namespace
}  // namespace hovane
