// The junction page's rules: the drive items, the refusals before a move, Add's enabled
// state, the message texts and the list's scroll range and shift.
#include <gtest/gtest.h>

#include <cmath>

#include "junction_page_rules.h"

namespace junction_page {
namespace {

TEST(DriveItemText, DriveSpaceNumberAndMegabytes) {
  struct Case {
    uint64_t bytes;
    const wchar_t* text;
  } const cases[] = {
      {1073741824ull, L"R: 1024MB"},
      {1073741823ull, L"R: 1023MB"},  // divided down, never rounded up
      {1048575ull, L"R: 0MB"},
      {0, L"R: 0MB"},
      {17179869184ull * 1024, L"R: 16777216MB"},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DriveItemText(L"R:", true, c.bytes), c.text) << c.bytes;
  }
}

TEST(DriveItemText, UnreadableFreeSpaceShowsTheDriveAlone) {
  EXPECT_EQ(DriveItemText(L"S:", false, 123456789), L"S:");
}

TEST(RefuseAdd, FolderOnAListedRamDiskOrTheDesktopItself) {
  const std::vector<std::wstring> items = {L"R: 1024MB", L"S:"};
  const std::wstring profile = L"C:\\Users\\me";
  struct Case {
    const wchar_t* path;
    AddRefusal refusal;
  } const cases[] = {
      {L"R:\\Work", AddRefusal::kFolderOnRamDisk},
      {L"S:\\Deep\\Folder", AddRefusal::kFolderOnRamDisk},  // an item without a number counts too
      {L"C:\\Mounted\\R:\\x", AddRefusal::kFolderOnRamDisk},  // a substring anywhere
      {L"r:\\Work", AddRefusal::kNone},                     // case-sensitive
      {L"T:\\Work", AddRefusal::kNone},
      {L"C:\\Users\\me\\Desktop", AddRefusal::kDesktopFolder},
      {L"C:\\Users\\me\\Desktop\\Inner", AddRefusal::kNone},  // inside the desktop is allowed
      {L"C:\\Users\\me\\desktop", AddRefusal::kNone},         // exact comparison
      {L"C:\\Users\\me\\Desktop\\", AddRefusal::kNone},
      {L"C:\\Users\\me\\Downloads", AddRefusal::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefuseAdd(c.path, items, profile), c.refusal) << std::string(c.path, c.path + wcslen(c.path));
  }
}

TEST(RefuseAdd, RamDiskTestComesBeforeTheDesktopTest) {
  // A profile on a RAM disk: its desktop is refused as a RAM-disk folder.
  EXPECT_EQ(RefuseAdd(L"R:\\me\\Desktop", {L"R: 5MB"}, L"R:\\me"), AddRefusal::kFolderOnRamDisk);
  EXPECT_EQ(RefuseAdd(L"R:\\me\\Desktop", {}, L"R:\\me"), AddRefusal::kDesktopFolder);
}

TEST(RefuseAdd, NoUserProfileComparesWithTheBareSuffix) {
  EXPECT_EQ(RefuseAdd(L"\\Desktop", {}, L""), AddRefusal::kDesktopFolder);
  EXPECT_EQ(RefuseAdd(L"C:\\Desktop", {}, L""), AddRefusal::kNone);
}

TEST(AddFailureKey, CancelledOrInUse) {
  EXPECT_STREQ(AddFailureKey(1223), "USER_CANCEL");
  for (int32_t status : {1, 2, 3, 4, 5, 6, 7, 8}) EXPECT_STREQ(AddFailureKey(status), "IN_USE") << status;
}

TEST(AddEnabled, ItemsSelectionAndPath) {
  struct Case {
    int count, index;
    bool path_empty, enabled;
  } const cases[] = {
      {2, 0, false, true}, {2, 1, false, true}, {2, -1, false, false},
      {0, -1, false, false}, {2, 0, true, false}, {0, 0, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddEnabled(c.count, c.index, c.path_empty), c.enabled) << c.count << " " << c.index << " " << c.path_empty;
  }
}

TEST(ReplacePathMarker, EveryMarkerReplacedOnce) {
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
  for (const Case& c : cases) EXPECT_EQ(ReplacePathMarker(c.text, L"C:\\A.memvault.bak"), c.result);
  // A value holding the marker itself is not expanded again.
  EXPECT_EQ(ReplacePathMarker(L"[%??%]", L"%??%"), L"[%??%]");
}

TEST(ScrollRange, RowsAgainstThePanel) {
  struct Case {
    int rows;
    bool needed;
    int32_t maximum;
  } const cases[] = {
      {0, false, 0}, {4, false, 0},  // 164 fits in 197
      {5, true, 2},                  // 202: (202 - 197) * 100 / 202
      {6, true, 17},                 // 240: (240 - 197) * 100 / 240
      {20, true, 74},                // 772: 575 * 100 / 772
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const int height = ContentHeight(c.rows);
    const ScrollRange range = ComputeScrollRange(height);
    EXPECT_EQ(range.needed, c.needed);
    EXPECT_EQ(range.maximum, c.maximum);
    if (c.needed) {
      EXPECT_DOUBLE_EQ(range.pixels_per_step, static_cast<double>(height - kPanelHeight) / c.maximum);
      // The last step shows the last row's bottom exactly at the panel's bottom.
      EXPECT_NEAR(range.maximum * range.pixels_per_step, height - kPanelHeight, 1e-9);
    }
  }
  EXPECT_EQ(ContentHeight(6), 240);
  EXPECT_EQ(ContentHeight(5), 202);
  EXPECT_EQ(ContentHeight(4), 164);
}

TEST(ScrollRange, EqualHeightNeedsNoScrollAndATinyOverflowNoStep) {
  EXPECT_FALSE(ComputeScrollRange(197).needed);
  const ScrollRange tiny = ComputeScrollRange(198);  // 100 / 198 = 0 steps
  EXPECT_TRUE(tiny.needed);
  EXPECT_EQ(tiny.maximum, 0);
  EXPECT_EQ(tiny.pixels_per_step, 0);
}

TEST(ScrollShift, MovesByTheDifferenceTruncated) {
  const double step = 43.0 / 17;  // six rows
  struct Case {
    int32_t position;
    double offset;
    int shift;
    double new_offset;
  } const cases[] = {
      {0, 0, 0, 0},
      {1, 0, -2, 2},      // 2.53 -> 2
      {2, 2, -3, 5},      // 5.06 -> 5
      {17, 5, -38, 43},   // the end
      {0, 43, 43, 0},     // back to the top
      {3, 43, 36, 7},     // 7.59 -> 7
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const ScrollShift s = ComputeScrollShift(c.position, step, c.offset);
    EXPECT_EQ(s.shift, c.shift);
    EXPECT_EQ(s.offset, c.new_offset);
  }
}

TEST(ScrollShift, AWalkDownAndBackLeavesTheRowsWhereTheyStarted) {
  const ScrollRange range = ComputeScrollRange(ContentHeight(9));
  double offset = 0;
  int moved = 0;
  for (int32_t p = 0; p <= range.maximum; ++p) {
    const ScrollShift s = ComputeScrollShift(p, range.pixels_per_step, offset);
    moved += s.shift;
    offset = s.offset;
  }
  EXPECT_EQ(-moved, static_cast<int>(offset));
  for (int32_t p = range.maximum; p >= 0; --p) {
    const ScrollShift s = ComputeScrollShift(p, range.pixels_per_step, offset);
    moved += s.shift;
    offset = s.offset;
  }
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(offset, 0);
}

}  // namespace
}  // namespace junction_page
