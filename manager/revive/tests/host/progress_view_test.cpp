// The window's text and bar for each state of the loader.
#include <gtest/gtest.h>

#include "revive/progress_view.h"

namespace revive {
namespace {

// One row of the single-disk text table: the phase and percent given, and the text expected with
// the disk count left at 1.
struct TextCase {
  Phase phase;
  uint32_t percent;
  const wchar_t* text;
};

TEST(ProgressView, TextOfEachPhase) {
  // 250 is clamped to 100, and kDone still shows the loading text with its percent.
  const TextCase cases[] = {
      {Phase::kConnecting, 0, L"Starting the RAM disk driver..."},
      {Phase::kLoading, 0, L"Loading RAM disks... 0%"},
      {Phase::kLoading, 42, L"Loading RAM disks... 42%"},
      {Phase::kLoading, 250, L"Loading RAM disks... 100%"},
      {Phase::kDone, 100, L"Loading RAM disks... 100%"},
      {Phase::kDone, 37, L"Loading RAM disks... 37%"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(ProgressText(c.phase, c.percent), c.text) << c.percent;
  }
  // Several disks: which one is shown.
  EXPECT_EQ(ProgressText(Phase::kLoading, 42, 2, 3), L"Loading RAM disk 2 of 3... 42%");
  EXPECT_EQ(ProgressText(Phase::kConnecting, 0, 2, 3), L"Starting the RAM disk driver...");
}

struct BarCase {
  int width;
  uint32_t percent;
  int filled;
};

TEST(ProgressView, FilledWidthOfTheBar) {
  // Widths round down: 348 at 1% is 3.48, giving 3; at 99% it is 344.52, giving 344; 3 at 66%
  // gives 1. 2000000000 at 100 only fits with a 64-bit product. Widths of zero or below give 0.
  const BarCase cases[] = {
      {348, 0, 0},   {348, 50, 174}, {348, 100, 348}, {348, 1, 3},   {348, 99, 344},
      {348, 101, 348}, {0, 50, 0},   {-5, 50, 0},     {3, 66, 1},    {2000000000, 100, 2000000000},
  };
  for (const BarCase& c : cases) {
    EXPECT_EQ(FilledWidth(c.width, c.percent), c.filled) << c.width << " " << c.percent;
  }
}

}  // namespace
}  // namespace revive
