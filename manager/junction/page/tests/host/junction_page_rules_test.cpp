// The junction page's rules: the drive items, the refusals before a move, Add's enabled
// state and the message texts.
#include <gtest/gtest.h>

#include <cmath>

#include "junction/junction_manager.h"
#include "junction/page/junction_page_rules.h"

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

TEST(AddFailureKey, CancelledInUseOrWhereTheFolderIs) {
  EXPECT_STREQ(AddFailureKey(JunctionStatusOf(1223)), "USER_CANCEL");
  for (int32_t status : {1, 2, 3, 4, 5, 6, 7, 8, 17}) {
    EXPECT_STREQ(AddFailureKey(JunctionStatusOf(status)), "IN_USE") << status;
  }
  // The folder did not get its name back: the text says where it is.
  EXPECT_STREQ(AddFailureKey(JunctionStatusOf(16)), "FOLDER_AT_BACKUP");
}

TEST(ReleaseFailureKey, OnlyAFolderKeptOnTheRamDiskIsReported) {
  EXPECT_STREQ(ReleaseFailureKey(JunctionStatusOf(11)), "RELEASE_FAIL");
  EXPECT_STREQ(ReleaseFailureKey(JunctionStatusOf(12)), "RELEASE_AT_RAM");
  for (int32_t status : {0, 9, 10, 13, 14, 17}) {
    EXPECT_EQ(ReleaseFailureKey(JunctionStatusOf(status)), nullptr) << status;
  }
}

TEST(SynchronizeResultKeys, AFailureIsNotCalledCompleted) {
  EXPECT_STREQ(SynchronizeResultKeys(JunctionStatusOf(0)).title, "SynchronizationCompleted");
  EXPECT_STREQ(SynchronizeResultKeys(JunctionStatusOf(0)).text, "SYNC_COMP");
  for (int32_t status : {15, 17}) {
    EXPECT_STREQ(SynchronizeResultKeys(JunctionStatusOf(status)).title, "SynchronizationFailed") << status;
    EXPECT_STREQ(SynchronizeResultKeys(JunctionStatusOf(status)).text, "SYNC_FAIL") << status;
  }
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



}  // namespace
}  // namespace junction_page
