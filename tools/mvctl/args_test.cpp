/*
 * googletest cases for mvctl's parsers and output helpers, each written as a table of inputs with
 * expected results and checked row by row. A failing row streams its input after the expectation,
 * so the report names it. For refused input only a nonempty error text is required. A command's
 * fields are compared only when parsing succeeds. The last test also pins the words of
 * ClassifySave, AutoSaveText and LastSavedText.
 */
#include "args.h"

#include <gtest/gtest.h>

#include "memvault_protocol.h"
#include "report.h"

namespace {

// Covers each unit and the case-insensitive suffixes. It pins the exact 64-bit limit in bytes and
// a T value that its shift would overflow. Zero, missing digits, an unknown or trailing letter, a
// sign and a decimal point must all fail.
TEST(MvctlSize, UnitsAreBinaryAndOverflowIsRefused) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t bytes;
  };
  for (const Case& c : {Case{"4096B", true, 4096}, Case{"64M", true, 64ull << 20}, Case{"64mib", true, 64ull << 20},
                        Case{"64MB", true, 64ull << 20}, Case{"1G", true, 1ull << 30}, Case{"3k", true, 3072},
                        Case{"2T", true, 2ull << 40}, Case{"10B", true, 10},
                        Case{"18446744073709551615B", true, UINT64_MAX}, Case{"18446744073709551616B", false, 0},
                        Case{"16777216T", false, 0}, Case{"0", false, 0}, Case{"0M", false, 0}, Case{"", false, 0},
                        Case{"M", false, 0}, Case{"64X", false, 0}, Case{"64MiBs", false, 0}, Case{"-1", false, 0},
                        Case{"1.5G", false, 0}}) {
    uint64_t bytes = 0;
    EXPECT_EQ(mvctl::ParseSize(c.text, bytes), c.ok) << c.text;
    // bytes is compared only for accepted text, because ParseSize leaves it untouched on failure.
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

// A size without a unit is MiB, as in the manager's size box; B asks for bytes.
TEST(MvctlSize, BareNumberIsMebibytes) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t bytes;
  };
  // 17592186044415 is 2^44 - 1, whose shift by 20 still fits in 64 bits; spaces on either side and
  // a doubled unit are refused.
  for (const Case& c : {Case{"32", true, 32ull << 20}, Case{"1", true, 1ull << 20}, Case{"512", true, 512ull << 20},
                        Case{"4096", true, 4096ull << 20}, Case{"32B", true, 32}, Case{"32b", true, 32},
                        Case{"17592186044415", true, 17592186044415ull << 20},  // the largest that fits
                        Case{"17592186044416", false, 0}, Case{"0", false, 0}, Case{"32 ", false, 0},
                        Case{" 32", false, 0}, Case{"32MM", false, 0}}) {
    uint64_t bytes = 0;
    EXPECT_EQ(mvctl::ParseSize(c.text, bytes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
  mvctl::Command command;
  std::string error;
  // Checks the same rule end to end through create, and that the usage text still says so.
  ASSERT_TRUE(mvctl::ParseCommand({"create", "R:", "32"}, command, error)) << error;
  EXPECT_EQ(command.size, 32ull << 20);
  EXPECT_NE(std::string(mvctl::kUsage).find("a number of MiB"), std::string::npos);
}

TEST(MvctlCommand, AutoSaveTakesMinutesOrNothing) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool set;
    uint32_t minutes;
  };
  // Minutes run from 0, which turns saving off and still counts as set, up to UINT32_MAX. One
  // more, eleven digits, a sign, a fraction, a unit suffix, an empty operand or two operands are
  // refused.
  const Case cases[] = {
      {{"autosave"}, true, false, 0},
      {{"autosave", "0"}, true, true, 0},
      {{"autosave", "15"}, true, true, 15},
      {{"autosave", "4294967295"}, true, true, 4294967295u},
      {{"autosave", "4294967296"}, false, false, 0},
      {{"autosave", "99999999999"}, false, false, 0},
      {{"autosave", "-1"}, false, false, 0},
      {{"autosave", "1.5"}, false, false, 0},
      {{"autosave", "15m"}, false, false, 0},
      {{"autosave", ""}, false, false, 0},
      {{"autosave", "5", "6"}, false, false, 0},
  };
  for (const Case& c : cases) {
    mvctl::Command command;
    std::string error;
    const std::string shown = c.args.size() > 1 ? c.args[1] : "<none>";
    // ASSERT_EQ ends the test at the first row whose success differs, since the field checks below
    // would mean nothing after it.
    ASSERT_EQ(mvctl::ParseCommand(c.args, command, error), c.ok) << shown;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << shown;
      continue;
    }
    EXPECT_EQ(command.action, mvctl::Action::kAutoSave) << shown;
    EXPECT_EQ(command.setMinutes, c.set) << shown;
    EXPECT_EQ(command.minutes, c.minutes) << shown;
  }
}

TEST(MvctlCommand, ParsesEveryCommandAndRefusesMalformedOnes) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    mvctl::Action action;
    char letter;
    uint64_t size;
    bool dynamic;
    uint32_t number;
    bool byNumber;
  };
  using A = mvctl::Action;
  // Failing rows carry kHelp and zero fields only as filler and are never compared. The rows pin
  // that create accepts a bare letter while remove needs "X:". Format takes only numbers, and 64
  // and -1 are out of range.
  const Case cases[] = {
      {{"list"}, true, A::kList, 0, 0, false, 0, false},
      {{"create", "r", "64M"}, true, A::kCreate, 'R', 64ull << 20, false, 0, false},
      {{"create", "r", "64"}, true, A::kCreate, 'R', 64ull << 20, false, 0, false},
      {{"create", "S:", "1G", "--dynamic"}, true, A::kCreate, 'S', 1ull << 30, true, 0, false},
      {{"format", "5"}, true, A::kFormat, 0, 0, false, 5, true},
      {{"remove", "63"}, true, A::kRemove, 0, 0, false, 63, true},
      {{"remove", "r:"}, true, A::kRemove, 'R', 0, false, 0, false},
      {{"remove-all"}, true, A::kRemoveAll, 0, 0, false, 0, false},
      {{"load"}, true, A::kLoad, 0, 0, false, 0, false},
      {{}, false, A::kHelp, 0, 0, false, 0, false},
      {{"list", "extra"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"create", "RR", "64M"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"create", "1", "64M"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"create", "R", "big"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"create", "R", "64M", "--fast"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"create", "R"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"format", "R:"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"format", "64"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"remove", "R"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"remove", "R:\\"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"remove", "-1"}, false, A::kHelp, 0, 0, false, 0, false},
      {{"mount"}, false, A::kHelp, 0, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    mvctl::Command command;
    std::string error;
    // The verb and first operand are enough to tell these rows apart.
    const std::string shown = c.args.empty() ? "<none>" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    ASSERT_EQ(mvctl::ParseCommand(c.args, command, error), c.ok) << shown;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << shown;
      continue;
    }
    EXPECT_EQ(command.action, c.action) << shown;
    EXPECT_EQ(command.letter, c.letter) << shown;
    EXPECT_EQ(command.size, c.size) << shown;
    EXPECT_EQ(command.dynamic, c.dynamic) << shown;
    EXPECT_EQ(command.number, c.number) << shown;
    EXPECT_EQ(command.byNumber, c.byNumber) << shown;
  }
}

TEST(MvctlCommand, SaveTakesANumberADriveOrAll) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    uint32_t number;
    bool byNumber;
    char letter;
    bool all;
  };
  // Besides the accepted forms, --all must be the only operand and exactly lower-case, and format
  // and remove refuse it.
  const Case cases[] = {
      {{"save", "0"}, true, 0, true, 0, false},
      {{"save", "63"}, true, 63, true, 0, false},
      {{"save", "r:"}, true, 0, false, 'R', false},
      {{"save", "Z:"}, true, 0, false, 'Z', false},
      {{"save", "--all"}, true, 0, false, 0, true},
      {{"save"}, false, 0, false, 0, false},
      {{"save", "64"}, false, 0, false, 0, false},
      {{"save", "R"}, false, 0, false, 0, false},
      {{"save", "R:\\"}, false, 0, false, 0, false},
      {{"save", "--ALL"}, false, 0, false, 0, false},
      {{"save", "all"}, false, 0, false, 0, false},
      {{"save", "-1"}, false, 0, false, 0, false},
      {{"save", "1", "--all"}, false, 0, false, 0, false},
      {{"save", "--all", "R:"}, false, 0, false, 0, false},
      {{"format", "--all"}, false, 0, false, 0, false},
      {{"remove", "--all"}, false, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    mvctl::Command command;
    std::string error;
    std::string shown;
    // Every argument goes into the failure text, because some rows differ only in their later
    // operands.
    for (const std::string& arg : c.args) shown += arg + " ";
    ASSERT_EQ(mvctl::ParseCommand(c.args, command, error), c.ok) << shown;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << shown;
      continue;
    }
    EXPECT_EQ(command.action, mvctl::Action::kSave) << shown;
    EXPECT_EQ(command.number, c.number) << shown;
    EXPECT_EQ(command.byNumber, c.byNumber) << shown;
    EXPECT_EQ(command.letter, c.letter) << shown;
    EXPECT_EQ(command.all, c.all) << shown;
  }
  EXPECT_NE(std::string(mvctl::kUsage).find("save NUMBER|LETTER:|--all"), std::string::npos);
}

TEST(MvctlOutput, SizesAndProgressBar) {
  // An exact multiple prints whole, so 64 << 20 is "64 MiB". One extra byte turns 16 MiB into
  // "16.0 MiB", and 1000 stays in bytes because it is under 1024.
  EXPECT_EQ(mvctl::FormatSize(0), "0 bytes");
  EXPECT_EQ(mvctl::FormatSize(1000), "1000 bytes");
  EXPECT_EQ(mvctl::FormatSize(64ull << 20), "64 MiB");
  EXPECT_EQ(mvctl::FormatSize(3ull << 29), "1.5 GiB");
  EXPECT_EQ(mvctl::FormatSize(16ull << 20 | 1), "16.0 MiB");
  // ProgressBar(250, 4) checks the clamp: 250 becomes 100 and all four cells fill.
  EXPECT_EQ(mvctl::ProgressBar(0, 10), "[----------]   0%");
  EXPECT_EQ(mvctl::ProgressBar(55, 10), "[#####-----]  55%");
  EXPECT_EQ(mvctl::ProgressBar(100, 10), "[##########] 100%");
  EXPECT_EQ(mvctl::ProgressBar(250, 4), "[####] 100%");
}

TEST(MvctlOutput, SaveWords) {
  using O = mvctl::SaveOutcome;
  struct Case {
    bool saved;
    uint32_t error;
    O outcome;
  };
  // Any saved call is kSaved whatever its error value. An unsaved one is kNoImage for 22 and kGone
  // for 2 or 21. Every other value, zero included, gives kFailed.
  for (const Case& c : {Case{true, 0, O::kSaved}, Case{true, 22, O::kSaved}, Case{false, 22, O::kNoImage},
                        Case{false, 2, O::kGone}, Case{false, 21, O::kGone}, Case{false, 3, O::kFailed},
                        Case{false, 5, O::kFailed}, Case{false, 112, O::kFailed}, Case{false, 0, O::kFailed}}) {
    EXPECT_EQ(mvctl::ClassifySave(c.saved, c.error), c.outcome) << c.saved << " " << c.error;
  }
  // AutoSaveText says "off" for 0 and uses the singular for exactly one minute.
  EXPECT_EQ(mvctl::AutoSaveText(0), "off");
  EXPECT_EQ(mvctl::AutoSaveText(1), "every minute");
  EXPECT_EQ(mvctl::AutoSaveText(15), "every 15 minutes");

  // LastSavedText must return this text unchanged whenever the disk has an image and a nonzero
  // saved time.
  const std::string when = "2026-12-15 21:03:07";
  struct Column {
    uint32_t flags;
    uint64_t saved_time;
    const char* text;
  };
  // Without RAMDISK_SAVE_STATE_HAS_IMAGE the text is "no image", whatever else is set. With it and
  // a saved time of 0, RAMDISK_SAVE_STATE_CHANGED decides between "at start" and "never".
  for (const Column& c : {Column{RAMDISK_SAVE_STATE_HAS_IMAGE, 0, "at start"},
                          Column{RAMDISK_SAVE_STATE_HAS_IMAGE | RAMDISK_SAVE_STATE_CHANGED, 0, "never"},
                          Column{RAMDISK_SAVE_STATE_HAS_IMAGE, 1, "2026-12-15 21:03:07"},
                          Column{RAMDISK_SAVE_STATE_HAS_IMAGE | RAMDISK_SAVE_STATE_CHANGED, 1, "2026-12-15 21:03:07"},
                          Column{RAMDISK_SAVE_STATE_CHANGED, 0, "no image"}, Column{0, 1, "no image"}}) {
    EXPECT_EQ(mvctl::LastSavedText(c.flags, c.saved_time, when), c.text) << c.flags << " " << c.saved_time;
  }
}

}  // namespace
