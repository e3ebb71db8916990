// JunctionManager's Win32 seam for real: the shell's copy, rename and delete, the
// mount-point request (which Wine 8 refuses), attributes and junc.conf's file.
#include <gtest/gtest.h>

#include "junction/junction_manager.h"
#include "junction/win32_junction_platform.h"
#include "tests/wine/temp_folder.h"

namespace {

// Each test gets a fresh temporary folder with Source\a.txt and Source\Sub\b.txt, and calls the
// real Win32 platform object.
class Win32Junction : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    ASSERT_TRUE(CreateDirectoryW((root_ + L"\\Source").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root_ + L"\\Source\\Sub").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(root_ + L"\\Source\\a.txt", "alpha"));
    ASSERT_TRUE(WriteBytes(root_ + L"\\Source\\Sub\\b.txt", "beta"));
  }

  TempFolder temp_;
  std::wstring root_;
  junction::Win32JunctionPlatform platform_;
};

TEST_F(Win32Junction, CopyToANewPathCopiesTheFolderWithItsContent) {
  // ShellFileOperation returns 0 on success. Copying a folder to a new path creates it with the
  // whole tree and leaves the source in place.
  ASSERT_EQ(platform_.ShellFileOperation(junction::kFoCopy, root_ + L"\\Source", root_ + L"\\Copy"), 0);
  EXPECT_EQ(ReadBytes(root_ + L"\\Copy\\a.txt"), "alpha");
  EXPECT_EQ(ReadBytes(root_ + L"\\Copy\\Sub\\b.txt"), "beta");
  EXPECT_EQ(ReadBytes(root_ + L"\\Source\\a.txt"), "alpha");
}

TEST_F(Win32Junction, CopyOfAllFilesMergesIntoAnExistingFolder) {
  ASSERT_TRUE(CreateDirectoryW((root_ + L"\\Backup").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(root_ + L"\\Backup\\a.txt", "old"));
  ASSERT_TRUE(WriteBytes(root_ + L"\\Backup\\only.txt", "kept"));
  // Copying Source\*.* into an existing folder merges into it: same-named files are overwritten,
  // subfolders are added and files that exist only in the target are kept.
  ASSERT_EQ(platform_.ShellFileOperation(junction::kFoCopy, root_ + L"\\Source\\*.*", root_ + L"\\Backup"), 0);
  EXPECT_EQ(ReadBytes(root_ + L"\\Backup\\a.txt"), "alpha");
  EXPECT_EQ(ReadBytes(root_ + L"\\Backup\\Sub\\b.txt"), "beta");
  EXPECT_EQ(ReadBytes(root_ + L"\\Backup\\only.txt"), "kept");
}

TEST_F(Win32Junction, RenameAndDeleteWorkOnWholeFolders) {
  const std::wstring backup = root_ + L"\\Source.memvault.bak";
  // Rename moves the whole tree to the backup name. Delete takes an empty destination, and
  // afterwards GetAttributes reports kInvalidAttributes.
  ASSERT_EQ(platform_.ShellFileOperation(junction::kFoRename, root_ + L"\\Source", backup), 0);
  EXPECT_FALSE(IsFolder(root_ + L"\\Source"));
  EXPECT_EQ(ReadBytes(backup + L"\\Sub\\b.txt"), "beta");
  ASSERT_EQ(platform_.ShellFileOperation(junction::kFoDelete, backup, L""), 0);
  EXPECT_EQ(platform_.GetAttributes(backup), junction::kInvalidAttributes);
}

TEST_F(Win32Junction, OperationsOnMissingOrOverlongPathsFail) {
  // A missing source and a 300-character name both give a nonzero result, and the real Source
  // survives both.
  EXPECT_NE(platform_.ShellFileOperation(junction::kFoRename, root_ + L"\\Missing", root_ + L"\\Other"), 0);
  EXPECT_NE(platform_.ShellFileOperation(junction::kFoCopy, root_ + L"\\" + std::wstring(300, L'x'), root_ + L"\\B"), 0);
  EXPECT_TRUE(IsFolder(root_ + L"\\Source"));
}

TEST_F(Win32Junction, JunctionCreationFailsUnderWineAndLeavesNoFolderBehind) {
  const int result = platform_.MakeJunction(root_ + L"\\Link", root_ + L"\\Source");
  // Wine 8 has no reparse points; on Windows the same call makes the junction.
  if (result == 0) {
    EXPECT_NE(platform_.GetAttributes(root_ + L"\\Link") & junction::kAttributeReparsePoint, 0u);
    EXPECT_EQ(platform_.JunctionTarget(root_ + L"\\Link"), root_ + L"\\Source");
    EXPECT_TRUE(platform_.IsLink(root_ + L"\\Link"));
    return;
  }
  // Otherwise the call must report ERROR_NOT_SUPPORTED and leave no Link folder, and a relative
  // target must be refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(result, ERROR_NOT_SUPPORTED);
  EXPECT_EQ(platform_.GetAttributes(root_ + L"\\Link"), junction::kInvalidAttributes);
  EXPECT_EQ(platform_.MakeJunction(root_ + L"\\Link2", L"relative\\path"), ERROR_INVALID_PARAMETER);
}

TEST_F(Win32Junction, AttributesFoldersAndFiles) {
  const std::wstring hidden = root_ + L"\\Hidden";
  EXPECT_TRUE(platform_.CreateFolder(hidden));
  // CreateFolder fails on a folder that already exists; 0x12 below is the hidden (0x2) plus
  // directory (0x10) attribute.
  EXPECT_FALSE(platform_.CreateFolder(hidden));
  EXPECT_TRUE(platform_.SetAttributes(hidden, junction::kAttributeHidden | junction::kAttributeDirectory));
  EXPECT_EQ(platform_.GetAttributes(hidden) & 0x12u, 0x12u);

  const std::wstring file = root_ + L"\\junc.conf";
  std::string bytes;
  EXPECT_FALSE(platform_.ReadFileBytes(file, bytes));
  // WriteFileBytes with true appends and with false replaces the file. A missing parent folder
  // makes it fail rather than creating that folder.
  ASSERT_TRUE(platform_.WriteFileBytes(file, "one\r\n", true));
  ASSERT_TRUE(platform_.WriteFileBytes(file, "two\r\n", true));
  ASSERT_TRUE(platform_.ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "one\r\ntwo\r\n");
  ASSERT_TRUE(platform_.WriteFileBytes(file, "three\r\n", false));
  ASSERT_TRUE(platform_.ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "three\r\n");
  EXPECT_FALSE(platform_.WriteFileBytes(root_ + L"\\NoFolder\\junc.conf", "x", false));
  EXPECT_FALSE(platform_.AppDataFolder().empty());
}

// A whole move under Wine: rename and copy work, the junction is refused (status 6), and
// the move is undone: the user's folder is back under its own name and no RAM-disk copy
// stays behind.
TEST_F(Win32Junction, AMoveStopsAtTheJunctionUnderWineAndIsUndone) {
  JunctionManager manager(platform_);
  const std::wstring source = root_ + L"\\Source";
  // Statuses are compared by code through JunctionStatusOf and JunctionStatusCode; on a system
  // that can make junctions, the test removes the new one again and stops.
  const JunctionStatus status = JunctionStatusOf(manager.AddJunctions(L'C', {source}));
  if (status == JunctionStatus::kSuccess) {
    EXPECT_TRUE(manager.IsReparsePoint(source));
    EXPECT_EQ(JunctionStatusOf(manager.RemoveJunctions({source})), JunctionStatus::kSuccess);
    return;
  }
  ASSERT_EQ(JunctionStatusCode(status), JunctionStatusCode(JunctionStatus::kJunctionFailed));
  EXPECT_TRUE(manager.Data().empty());
  EXPECT_EQ(ReadBytes(source + L"\\Sub\\b.txt"), "beta");
  EXPECT_FALSE(IsFolder(source + L".memvault.bak"));
  // The RAM-disk root stays behind after the undo, still hidden and a directory.
  EXPECT_EQ(platform_.GetAttributes(L"C:\\MemvaultRamdisk") & 0x12u, 0x12u);

  // Every entry of the RAM-disk root, . and .. included, is checked; none may hold Sub\b.txt with
  // Source's content.
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(L"C:\\MemvaultRamdisk\\*", &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    const std::wstring name = entry.cFileName;
    EXPECT_NE(ReadBytes(L"C:\\MemvaultRamdisk\\" + name + L"\\Sub\\b.txt"), "beta") << "a RAM-disk copy stayed";
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

// Removing a junction never deletes a plain folder (nor what lies in it), and the new
// junc.conf replaces the old one whole.
TEST_F(Win32Junction, RemovingAJunctionRefusesAPlainFolderAndTheFileIsReplacedWhole) {
  const std::wstring source = root_ + L"\\Source";
  // RemoveJunction gives a nonzero result for a plain folder and for a missing path, and the plain
  // folder's files stay.
  EXPECT_NE(platform_.RemoveJunction(source), 0);
  EXPECT_EQ(ReadBytes(source + L"\\a.txt"), "alpha");
  EXPECT_NE(platform_.RemoveJunction(root_ + L"\\Missing"), 0);
  // Neither a plain folder nor a missing path leads anywhere.
  EXPECT_EQ(platform_.JunctionTarget(source), L"");
  EXPECT_EQ(platform_.JunctionTarget(root_ + L"\\Missing"), L"");
  EXPECT_FALSE(platform_.IsLink(source));
  EXPECT_FALSE(platform_.IsLink(root_ + L"\\Missing"));

  const std::wstring file = root_ + L"\\junc.conf";
  ASSERT_TRUE(platform_.WriteFileBytes(file, "old\r\n", false));
  ASSERT_TRUE(platform_.WriteFileBytes(file + L".new", "new\r\n", false));
  // MoveFileOver replaces the target and removes the source file. A missing source makes it fail
  // and leaves the target as it was.
  ASSERT_TRUE(platform_.MoveFileOver(file + L".new", file));
  std::string bytes;
  ASSERT_TRUE(platform_.ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "new\r\n");
  EXPECT_FALSE(platform_.ReadFileBytes(file + L".new", bytes));
  EXPECT_FALSE(platform_.MoveFileOver(root_ + L"\\NotThere", file));
  ASSERT_TRUE(platform_.ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "new\r\n");
}

// Synchronising and releasing a recorded move for real (its junction deleted by hand, as
// Wine cannot make one): the RAM-disk content goes into the backup, then back to the
// source path, and both other folders and the line of junc.conf go away.
TEST_F(Win32Junction, SynchronizeAndReleaseARecordedMove) {
  const std::wstring source = root_ + L"\\Moved";
  const std::wstring backup = source + L".memvault.bak";
  const std::wstring ram = L"C:\\MemvaultRamdisk\\W1NET3ST";
  // The RAM-disk root may already exist from another test, so this result is not checked.
  CreateDirectoryW(L"C:\\MemvaultRamdisk", nullptr);
  ASSERT_TRUE(CreateDirectoryW(ram.c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(ram + L"\\changed.txt", "made on the RAM disk"));
  ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(backup + L"\\old.txt", "from before the move"));

  JunctionManager manager(platform_);
  // AddEntry records the move of source, RAM folder and backup in junc.conf; the entry's line
  // starts with the source path and a |.
  ASSERT_EQ(JunctionStatusOf(manager.AddEntry(source, ram, backup)), JunctionStatus::kSuccess);
  std::string conf;
  ASSERT_TRUE(platform_.ReadFileBytes(manager.ConfPath(), conf));
  EXPECT_NE(conf.find(std::string(source.begin(), source.end()) + "|"), std::string::npos);

  // SynchronizeAll copies the RAM folder's content into the backup and keeps the files the backup
  // already had.
  EXPECT_EQ(JunctionStatusOf(manager.SynchronizeAll()), JunctionStatus::kSuccess);
  EXPECT_EQ(ReadBytes(backup + L"\\changed.txt"), "made on the RAM disk");
  EXPECT_EQ(ReadBytes(backup + L"\\old.txt"), "from before the move");

  // With no junction at the source, RemoveJunctions must still put the content back at the source
  // path, delete the RAM and backup folders and drop the entry both in memory and from junc.conf.
  EXPECT_EQ(JunctionStatusOf(manager.RemoveJunctions({source})), JunctionStatus::kSuccess);
  EXPECT_EQ(ReadBytes(source + L"\\changed.txt"), "made on the RAM disk");
  EXPECT_FALSE(IsFolder(ram));
  EXPECT_FALSE(IsFolder(backup));
  EXPECT_TRUE(manager.Data().empty());
  ASSERT_TRUE(platform_.ReadFileBytes(manager.ConfPath(), conf));
  EXPECT_EQ(conf.find(std::string(source.begin(), source.end()) + "|"), std::string::npos);
}

}  // namespace
