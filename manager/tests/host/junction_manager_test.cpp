/*
 * Tests JunctionManager against FakeJunctionPlatform. A move renames the folder to its
 * .memvault.bak backup, copies the backup into a random folder under the hidden R:\MemvaultRamdisk
 * root, puts a junction at the old name and appends a line to junc.conf. A release removes the
 * junction, copies the RAM-disk folder back, deletes it and the backup, and rewrites junc.conf.
 * Each test builds its manager through Manager(), whose constructor reads junc.conf, so the fake
 * must be set up first. Failures are injected per operation and from path. The checks cover the
 * returned status, the fake's call log, what is left on disk, the entries in memory and the file
 * text.
 */
#include "junction/junction_manager.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/host/fake_junction_platform.h"

using js = JunctionStatus;
using junction::kAttributeDirectory;
using junction::kAttributeHidden;

// A failed check prints the number the operation returned.
static void PrintTo(JunctionStatus status, std::ostream* os) { *os << JunctionStatusCode(status); }

namespace {

// The doubled backslash before junc.conf is how ConfPath joins the fake's AppData folder. The
// fake's files map matches paths exactly, so the test must spell it the same way.
const std::wstring kConf = L"C:\\Users\\user1\\AppData\\Roaming\\Memvault\\\\junc.conf";

// The first RAM-disk folder name that the counting Random() of the fake gives (values 0..7);
// the second is "89ABCDEF".
const std::wstring kFirstName = L"01234567";

class JunctionManagerTest : public ::testing::Test {
 protected:
  // Seeds an empty junc.conf so construction finds the file. Downloads holds a.txt, Data holds
  // Inner\b.txt, and DataB starts empty.
  JunctionManagerTest() {
    fs_.files[kConf] = "";
    fs_.AddFolder(L"C:\\Users");
    fs_.AddFolder(L"C:\\Users\\user1");
    fs_.AddFolder(L"C:\\Users\\user1\\Downloads");
    fs_.AddFile(L"C:\\Users\\user1\\Downloads\\a.txt", "downloaded");
    fs_.AddFolder(L"C:\\Data");
    fs_.AddFolder(L"C:\\Data\\Inner");
    fs_.AddFile(L"C:\\Data\\Inner\\b.txt", "inner");
    fs_.AddFolder(L"C:\\DataB");
  }

  // A manager over the fake as it stands, with an empty call log.
  JunctionManager& Manager() {
    // emplace destroys any previous manager before building the new one, so the new one reads the
    // file as the fake holds it now.
    manager_.emplace(fs_);
    // Clearing after construction drops any calls the constructor made, so call checks see only
    // the operation under test.
    fs_.calls.clear();
    return *manager_;
  }

  // Moves `path` onto R: and checks that it worked.
  void Move(JunctionManager& m, const std::wstring& path) {
    ASSERT_EQ(JunctionStatusOf(m.AddJunctions(L'R', {path})), js::kSuccess);
    // The log is cleared so later call checks see only what follows the move.
    fs_.calls.clear();
  }

  FakeJunctionPlatform fs_;
  std::optional<JunctionManager> manager_;
};

TEST_F(JunctionManagerTest, ConstructionWithoutFileCreatesFolderAndEmptyFile) {
  // With no junc.conf present, construction must create the folder under AppData and an empty
  // file.
  fs_.files.clear();
  JunctionManager& m = Manager();
  EXPECT_EQ(m.ConfPath(), kConf);
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\Users\\user1\\AppData\\Roaming\\Memvault"));
  ASSERT_EQ(fs_.files.count(kConf), 1u);
  EXPECT_EQ(fs_.files[kConf], "");
  EXPECT_TRUE(m.Data().empty());
  EXPECT_EQ(m.Status(), js::kSuccess);
}

TEST_F(JunctionManagerTest, UnreadableFileLeavesTheListEmptyWithStatus8) {
  fs_.fail_read = true;
  JunctionManager& m = Manager();
  EXPECT_TRUE(m.Data().empty());
  EXPECT_EQ(m.Status(), js::kConfFileFailed);
}

// Fields are split at '|' and lines may end in CRLF, LF or nothing. For Twice the later line wins,
// and its CCCCCCCC folder is where the junction leads. Data, Nowhere and RamGone are dropped
// because their source is no junction or their RAM-disk folder is missing. The malformed and empty
// lines are skipped, and byte E9 reads as U+00E9.
TEST_F(JunctionManagerTest, LoadKeepsOnlyLiveJunctionsAndTheLaterOfTwoLines) {
  fs_.AddFolder(L"R:\\MemvaultRamdisk\\AAAAAAAA");
  fs_.AddFolder(L"R:\\MemvaultRamdisk\\BBBBBBBB");
  fs_.AddFolder(L"R:\\MemvaultRamdisk\\CCCCCCCC");
  fs_.AddFolder(L"R:\\MemvaultRamdisk\\DDDDDDDD");
  fs_.AddJunction(L"C:\\Live", L"R:\\MemvaultRamdisk\\AAAAAAAA");
  fs_.AddJunction(L"C:\\Twice", L"R:\\MemvaultRamdisk\\CCCCCCCC");
  fs_.AddJunction(L"C:\\RamGone", L"R:\\MemvaultRamdisk\\GONEGONE");
  fs_.AddJunction(L"C:\\Caf\u00e9", L"R:\\MemvaultRamdisk\\DDDDDDDD");
  fs_.AddJunction(L"C:\\LastLine", L"R:\\MemvaultRamdisk\\BBBBBBBB");
  const std::string file =
      "C:\\Live|R:\\MemvaultRamdisk\\AAAAAAAA|C:\\Live.memvault.bak\r\n"
      "C:\\Twice|R:\\MemvaultRamdisk\\BBBBBBBB|C:\\Twice.memvault.bak\n"
      "C:\\Twice|R:\\MemvaultRamdisk\\CCCCCCCC|C:\\Twice.memvault.bak\r\n"
      "C:\\Data|R:\\MemvaultRamdisk\\AAAAAAAA|C:\\Data.memvault.bak\r\n"          // a plain folder now
      "C:\\Nowhere|R:\\MemvaultRamdisk\\AAAAAAAA|C:\\Nowhere.memvault.bak\r\n"    // deleted by hand
      "C:\\RamGone|R:\\MemvaultRamdisk\\GONEGONE|C:\\RamGone.memvault.bak\r\n"    // disk removed
      "no separators at all\r\n"
      "\r\n"
      "C:\\Caf\xe9|R:\\MemvaultRamdisk\\DDDDDDDD|C:\\Caf\xe9.memvault.bak\r\n"
      "C:\\LastLine|R:\\MemvaultRamdisk\\BBBBBBBB|C:\\LastLine.memvault.bak";
  fs_.files[kConf] = file;
  JunctionManager& m = Manager();
  // Entries map each source to its RAM-disk folder and backup in key order; the accented name
  // sorts first because 'a' follows 'C'.
  const JunctionManager::Entries expected = {
      {L"C:\\Caf\u00e9", {L"R:\\MemvaultRamdisk\\DDDDDDDD", L"C:\\Caf\u00e9.memvault.bak"}},
      {L"C:\\LastLine", {L"R:\\MemvaultRamdisk\\BBBBBBBB", L"C:\\LastLine.memvault.bak"}},
      {L"C:\\Live", {L"R:\\MemvaultRamdisk\\AAAAAAAA", L"C:\\Live.memvault.bak"}},
      {L"C:\\Twice", {L"R:\\MemvaultRamdisk\\CCCCCCCC", L"C:\\Twice.memvault.bak"}},
  };
  EXPECT_EQ(m.Data(), expected);
  EXPECT_EQ(m.Status(), js::kSuccess);
  EXPECT_EQ(fs_.files[kConf], file) << "reading never rewrites the file";
}

// junc.conf can be written by any program of the user, while the manager runs elevated.
// Each line below names live folders, yet none is what a move records: none may be loaded,
// and releasing everything afterwards may touch nothing.
TEST_F(JunctionManagerTest, LinesAMoveWouldNotHaveWrittenAreNeitherLoadedNorActedOn) {
  fs_.AddFolder(L"C:\\Windows");
  fs_.AddFolder(L"C:\\Windows\\System32");
  fs_.AddFile(L"C:\\Windows\\System32\\kernel32.dll", "system");
  fs_.AddFolder(L"C:\\Program Files");
  fs_.AddFolder(L"R:\\MemvaultRamdisk\\AAAAAAAA");
  fs_.AddFolder(L"R:\\MemvaultRamdisk\\aaaaaaaa");
  fs_.AddFolder(L"R:\\MemvaultRamdisk\\AAAAAAA");
  fs_.AddFolder(L"R:\\Other\\AAAAAAAA");
  fs_.AddJunction(L"C:\\Users\\user1\\lnk", L"C:\\Windows\\System32");
  fs_.AddJunction(L"C:\\Live", L"R:\\MemvaultRamdisk\\AAAAAAAA");
  fs_.AddJunction(L"C:\\Lower", L"R:\\MemvaultRamdisk\\aaaaaaaa");
  fs_.AddJunction(L"C:\\Short", L"R:\\MemvaultRamdisk\\AAAAAAA");
  fs_.AddJunction(L"C:\\Elsewhere", L"R:\\Other\\AAAAAAAA");
  fs_.AddJunction(L"C:\\Documents and Settings", L"C:\\Users");
  // Built with an explicit length, because a plain "\0" literal would make an empty string.
  const std::string nul("\0", 1);
  // In order, these lines have: a target off the RAM-disk root and a foreign backup; a backup that
  // is not the source plus .memvault.bak; a NUL in the backup field; a NUL in the RAM field; a
  // lowercase name; a seven-character name; another root; and a junction leading elsewhere.
  const std::vector<std::string> bad = {
      "C:\\Users\\user1\\lnk|C:\\Windows\\System32|C:\\Program Files",
      "C:\\Live|R:\\MemvaultRamdisk\\AAAAAAAA|C:\\Program Files",
      "C:\\Live|R:\\MemvaultRamdisk\\AAAAAAAA|C:\\Live.memvault.bak" + nul + "C:\\Windows",
      "C:\\Live|R:\\MemvaultRamdisk\\AAAAAAAA" + nul + "C:\\Windows|C:\\Live.memvault.bak",
      "C:\\Lower|R:\\MemvaultRamdisk\\aaaaaaaa|C:\\Lower.memvault.bak",
      "C:\\Short|R:\\MemvaultRamdisk\\AAAAAAA|C:\\Short.memvault.bak",
      "C:\\Elsewhere|R:\\Other\\AAAAAAAA|C:\\Elsewhere.memvault.bak",
      // The right shape, but the junction there was never this move's.
      "C:\\Documents and Settings|R:\\MemvaultRamdisk\\AAAAAAAA|C:\\Documents and Settings.memvault.bak",
  };
  for (const std::string& line : bad) {
    fs_.files[kConf] = line + "\r\n";
    // Each line gets a fresh manager, so no entry from an earlier line carries over.
    manager_.reset();
    JunctionManager& m = Manager();
    EXPECT_TRUE(m.Data().empty()) << line;
    EXPECT_EQ(JunctionStatusOf(m.RemoveAll()), js::kSuccess) << line;
    // An empty call log shows that RemoveAll touched none of the named folders.
    EXPECT_TRUE(fs_.calls.empty()) << line;
  }
  EXPECT_EQ(fs_.FileContent(L"C:\\Windows\\System32\\kernel32.dll"), "system");
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\Program Files"));
  EXPECT_EQ(fs_.JunctionTarget(L"C:\\Documents and Settings"), L"C:\\Users");

  // The same file with a line of a real move among them: that one alone comes back.
  std::string all;
  for (const std::string& line : bad) all += line + "\r\n";
  // The valid Live line comes last. The bad Live lines before it were never loaded, so it is the
  // only entry.
  fs_.files[kConf] = all + "C:\\Live|R:\\MemvaultRamdisk\\AAAAAAAA|C:\\Live.memvault.bak\r\n";
  manager_.reset();
  const JunctionManager::Entries expected = {
      {L"C:\\Live", {L"R:\\MemvaultRamdisk\\AAAAAAAA", L"C:\\Live.memvault.bak"}}};
  EXPECT_EQ(Manager().Data(), expected);
}

TEST_F(JunctionManagerTest, AJunctionThatNoLongerLeadsToTheRamDiskFolderIsNotReleased) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  const std::wstring ram = m.Data().at(L"C:\\Data").first;
  // This replaces the moved folder's junction with one leading to C:\Users. The manager compares
  // the target with the recorded RAM-disk folder and refuses before making any call.
  fs_.AddJunction(L"C:\\Data", L"C:\\Users");
  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), js::kJunctionNotDeleted);
  EXPECT_TRUE(fs_.calls.empty());
  EXPECT_EQ(m.Data().count(L"C:\\Data"), 1u);
  EXPECT_TRUE(fs_.Exists(ram));
  EXPECT_TRUE(fs_.Exists(L"C:\\Data.memvault.bak"));
}

TEST_F(JunctionManagerTest, AddMovesTheFolderInOrderAndAppendsItsLine) {
  JunctionManager& m = Manager();
  const std::wstring source = L"C:\\Users\\user1\\Downloads";
  const std::wstring ram = L"R:\\MemvaultRamdisk\\" + kFirstName;
  const std::wstring backup = source + L".memvault.bak";
  EXPECT_EQ(JunctionStatusOf(m.AddJunctions(L'R', {source})), js::kSuccess);

  // The copy reads from the backup, not the source, because the source name is free only after the
  // rename and must be free for the junction.
  EXPECT_EQ(fs_.calls, (std::vector<std::wstring>{L"rename " + source + L" -> " + backup,
                                                 L"copy " + backup + L" -> " + ram,
                                                 L"junction " + source + L" -> " + ram}));
  EXPECT_EQ(fs_.FileContent(backup + L"\\a.txt"), "downloaded");
  EXPECT_EQ(fs_.FileContent(ram + L"\\a.txt"), "downloaded");
  EXPECT_TRUE(m.IsReparsePoint(source));
  // The root is created on the first move and marked hidden.
  EXPECT_EQ(fs_.GetAttributes(L"R:\\MemvaultRamdisk"), kAttributeHidden | kAttributeDirectory);
  EXPECT_EQ(m.Data().at(source), std::make_pair(ram, backup));
  // The line is source|ram|backup ending in CRLF. 01234567 comes from the fake's counting Random()
  // returning 0..7.
  EXPECT_EQ(fs_.files[kConf], "C:\\Users\\user1\\Downloads|R:\\MemvaultRamdisk\\01234567|"
                             "C:\\Users\\user1\\Downloads.memvault.bak\r\n");
}

TEST_F(JunctionManagerTest, ARecordedMoveComesBackAfterARestart) {
  Move(Manager(), L"C:\\Data");
  Move(*manager_, L"C:\\Users\\user1\\Downloads");
  const JunctionManager::Entries before = manager_->Data();
  manager_.reset();
  EXPECT_EQ(Manager().Data(), before);
}

// Describes one injected failure of a move and the state the undo must leave.
struct AddFailure {
  const char* name;
  const char* op;           // the failing operation
  bool on_backup;           // its from path: the backup path, else the source path
  int code;
  JunctionStatus status;
  bool source_is_folder;    // the user's folder is back under its own name
  bool backup_remains;
  bool ram_remains;
  bool rename_back_fails = false;
  bool partway = false;     // the copy fails after it began
};

class AddFailures : public JunctionManagerTest, public ::testing::WithParamInterface<AddFailure> {};

TEST_P(AddFailures, ReportTheirStatusAndUndoWhatTheyShould) {
  const AddFailure& c = GetParam();
  const std::wstring source = L"C:\\Users\\user1\\Downloads";
  const std::wstring backup = source + L".memvault.bak";
  const std::wstring ram = L"R:\\MemvaultRamdisk\\" + kFirstName;
  if (c.partway) {
    // In the partway case the copy makes the destination folder and its first file before failing.
    fs_.FailCopyPartway(backup, c.code);
  } else {
    fs_.Fail(c.op, c.on_backup ? backup : source, c.code);
  }
  // Renaming the backup is the undo step that gives the folder its name back, so failing it leaves
  // the folder under the backup name.
  if (c.rename_back_fails) fs_.Fail("rename", backup, 5);
  JunctionManager& m = Manager();
  EXPECT_EQ(JunctionStatusOf(m.AddJunctions(L'R', {source})), c.status);
  EXPECT_EQ(fs_.IsPlainFolder(source), c.source_is_folder);
  EXPECT_EQ(fs_.Exists(backup), c.backup_remains);
  EXPECT_EQ(fs_.Exists(ram), c.ram_remains);
  EXPECT_FALSE(m.IsReparsePoint(source)) << "no junction stays without a record";
  // The user's files are where the status says: under the name, or under the backup name.
  EXPECT_EQ(fs_.FileContent((c.status == js::kFolderAtBackup ? backup : source) + L"\\a.txt"), "downloaded");
  EXPECT_TRUE(m.Data().empty());
  // A failed move appends nothing.
  EXPECT_EQ(fs_.files[kConf], "");
}

// Where the rename back works, every case ends with the source as a plain folder and neither
// backup nor RAM-disk copy left. When it fails, the backup remains and the status is
// kFolderAtBackup.
INSTANTIATE_TEST_SUITE_P(
    JunctionManager, AddFailures,
    ::testing::Values(AddFailure{"RenameFails", "rename", false, 5, js::kRenameFailed, true, false, false},
                      AddFailure{"CopyFails", "copy", true, 0x75, js::kCopyFailed, true, false, false},
                      AddFailure{"CopyCancelled", "copy", true, 1223, js::kCancelled, true, false, false},
                      AddFailure{"CopyCancelledPartway", "copy", true, 1223, js::kCancelled, true, false, false,
                                 false, true},
                      // The folder goes back under its name and the RAM-disk copy goes.
                      AddFailure{"JunctionFails", "junction", false, 50, js::kJunctionFailed, true, false, false},
                      // A folder that cannot get its name back is reported with that status.
                      AddFailure{"CopyFailsAndRenameBackFails", "copy", true, 0x70, js::kFolderAtBackup, false,
                                 true, false, true},
                      AddFailure{"JunctionFailsAndRenameBackFails", "junction", false, 50, js::kFolderAtBackup,
                                 false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An append after a last line without a full CRLF has to start a new line. Otherwise the new move
// would join the Live line and neither would load back.
TEST_F(JunctionManagerTest, AMoveAppendedAfterALastLineWithoutItsEndComesBackToo) {
  fs_.AddFolder(L"R:\\MemvaultRamdisk\\AAAAAAAA");
  fs_.AddJunction(L"C:\\Live", L"R:\\MemvaultRamdisk\\AAAAAAAA");
  // No line end at all, and an append cut short between its CR and LF.
  const std::pair<const char*, const wchar_t*> cases[] = {{"", L"C:\\Data"}, {"\r", L"C:\\DataB"}};
  for (const auto& [end, folder] : cases) {
    fs_.files[kConf] = std::string("C:\\Live|R:\\MemvaultRamdisk\\AAAAAAAA|C:\\Live.memvault.bak") + end;
    manager_.reset();
    // The second case moves DataB, because Data is already a junction after the first.
    Move(Manager(), folder);
    manager_.reset();
    const JunctionManager::Entries& again = Manager().Data();
    EXPECT_EQ(again.size(), 2u) << "after " << (*end ? "CR" : "no line end");
    EXPECT_EQ(again.count(L"C:\\Live"), 1u);
    EXPECT_EQ(again.count(folder), 1u);
  }
}

// fail_append makes the record fail. The undo must then remove the junction, delete the RAM-disk
// copy and rename the backup back.
TEST_F(JunctionManagerTest, AMoveThatCannotBeRecordedIsUndone) {
  fs_.fail_append = true;
  JunctionManager& m = Manager();
  EXPECT_EQ(JunctionStatusOf(m.AddJunctions(L'R', {L"C:\\Data"})), js::kRecordFailed);
  EXPECT_TRUE(m.Data().empty());
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\Data")) << "no junction is left that junc.conf does not know";
  EXPECT_EQ(fs_.FileContent(L"C:\\Data\\Inner\\b.txt"), "inner");
  EXPECT_FALSE(fs_.Exists(L"C:\\Data.memvault.bak"));
  EXPECT_FALSE(fs_.Exists(L"R:\\MemvaultRamdisk\\" + kFirstName));
  EXPECT_EQ(fs_.files[kConf], "");
}

TEST_F(JunctionManagerTest, AnUnrecordedMoveWhoseJunctionStaysIsKeptInMemoryAndWrittenByTheNextRewrite) {
  fs_.fail_append = true;
  // With the junction's removal failing, the undo cannot finish. The entry stays in memory so the
  // junction is not left unknown.
  fs_.Fail("unjunction", L"C:\\Data", 32);
  JunctionManager& m = Manager();
  EXPECT_EQ(JunctionStatusOf(m.AddJunctions(L'R', {L"C:\\Data"})), js::kRecordFailed);
  EXPECT_EQ(m.Data().size(), 1u);
  EXPECT_TRUE(m.IsReparsePoint(L"C:\\Data"));
  fs_.fail_append = false;
  Move(m, L"C:\\DataB");
  ASSERT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\DataB"})), js::kSuccess);
  // Releasing DataB rewrites the file from the entries in memory, so the Data move that was never
  // appended is written then.
  EXPECT_EQ(fs_.files[kConf], "C:\\Data|R:\\MemvaultRamdisk\\01234567|C:\\Data.memvault.bak\r\n");
}

struct RefusedPath {
  const char* name;
  std::wstring path;
  JunctionStatus status;
};

class RefusedPaths : public JunctionManagerTest, public ::testing::WithParamInterface<RefusedPath> {};

// A refused path gets its status with no platform call, and the existing Data entry stays.
TEST_P(RefusedPaths, AreSkippedBeforeAnyStep) {
  fs_.AddFolder(L"C:\\\u0416urnal");
  fs_.AddFolder(L"C:\\Pipe|Name");
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  EXPECT_EQ(JunctionStatusOf(m.AddJunctions(L'R', {GetParam().path})), GetParam().status);
  EXPECT_TRUE(fs_.calls.empty());
  EXPECT_EQ(m.Data().size(), 1u);
}

// The cases are a path equal to or inside a moved folder, a drive root, a path without a
// backslash, a character above U+00FF, a '|' (the field separator), and a path whose backup is too
// long. That last one is 246 characters, plus 13 for .memvault.bak gives 259.
INSTANTIATE_TEST_SUITE_P(
    JunctionManager, RefusedPaths,
    ::testing::Values(RefusedPath{"AlreadyMoved", L"C:\\Data", js::kAlreadyMoved},
                      RefusedPath{"InsideMoved", L"C:\\Data\\Inner", js::kAlreadyMoved},
                      RefusedPath{"DriveRoot", L"D:\\", js::kUnsuitablePath},
                      RefusedPath{"NoBackslash", L"Data", js::kUnsuitablePath},
                      RefusedPath{"BeyondOneByte", L"C:\\\u0416urnal", js::kUnsuitablePath},
                      RefusedPath{"Separator", L"C:\\Pipe|Name", js::kUnsuitablePath},
                      RefusedPath{"BackupTooLongForTheShell", L"C:\\" + std::wstring(243, L'x'),
                                  js::kUnsuitablePath}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JunctionManagerTest, TheLongestPathWhoseBackupFitsIsMoved) {
  const std::wstring path = L"C:\\" + std::wstring(242, L'x');
  fs_.AddFolder(path);
  // 3 + 242 = 245 characters, plus 13 for .memvault.bak, gives 258, exactly kMaxShellPath. One
  // character more is refused above.
  ASSERT_EQ(path.size() + 13, JunctionManager::kMaxShellPath);
  EXPECT_EQ(JunctionStatusOf(Manager().AddJunctions(L'R', {path})), js::kSuccess);
}

TEST_F(JunctionManagerTest, AddingAParentReleasesTheMovedFolderInsideFirst) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data\\Inner");
  Move(m, L"C:\\DataB");
  // Inner's RAM-disk folder is 01234567 as the first move. A changed b.txt there shows whether the
  // release copied it back before Data was moved.
  fs_.AddFile(L"R:\\MemvaultRamdisk\\" + kFirstName + L"\\b.txt", "changed on the RAM disk");

  // Inner is released first and its RAM-disk copy comes back into Data\Inner. Data is then moved,
  // so its backup holds the changed file.
  EXPECT_EQ(JunctionStatusOf(m.AddJunctions(L'R', {L"C:\\Data"})), js::kNestedReleased);
  EXPECT_FALSE(fs_.Exists(L"C:\\Data\\Inner.memvault.bak"));
  EXPECT_FALSE(fs_.Exists(L"R:\\MemvaultRamdisk\\" + kFirstName));
  EXPECT_TRUE(m.IsReparsePoint(L"C:\\Data"));
  EXPECT_EQ(fs_.FileContent(L"C:\\Data.memvault.bak\\Inner\\b.txt"), "changed on the RAM disk");
  EXPECT_EQ(m.Data().count(L"C:\\Data\\Inner"), 0u);
  EXPECT_EQ(m.Data().count(L"C:\\DataB"), 1u) << "C:\\DataB is not inside C:\\Data";
  EXPECT_EQ(m.Data().count(L"C:\\Data"), 1u);
}

TEST_F(JunctionManagerTest, AParentIsNotMovedWhileAMovedFolderInsideItStays) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data\\Inner");
  fs_.Fail("unjunction", L"C:\\Data\\Inner", 5);
  // The failed release of Inner stops the move of Data; that unjunction is the only call made.
  EXPECT_EQ(JunctionStatusOf(m.AddJunctions(L'R', {L"C:\\Data"})), js::kJunctionNotDeleted);
  EXPECT_EQ(fs_.calls, std::vector<std::wstring>{L"unjunction C:\\Data\\Inner"});
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\Data"));
  EXPECT_EQ(m.Data().count(L"C:\\Data"), 0u);
  EXPECT_EQ(m.Data().count(L"C:\\Data\\Inner"), 1u);
  EXPECT_TRUE(m.IsReparsePoint(L"C:\\Data\\Inner"));
}

TEST_F(JunctionManagerTest, MovesGetDistinctRamDiskFoldersEvenWhenTheNameRepeats) {
  JunctionManager& m = Manager();
  // Both moves first draw the name "00000000"; the second draws again.
  fs_.random_values = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Move(m, L"C:\\Data");
  Move(m, L"C:\\DataB");
  EXPECT_EQ(m.Data().at(L"C:\\Data").first, L"R:\\MemvaultRamdisk\\00000000");
  EXPECT_EQ(m.Data().at(L"C:\\DataB").first, L"R:\\MemvaultRamdisk\\" + kFirstName);
}

TEST_F(JunctionManagerTest, RandomNamesUseDigitsAndUpperCaseLetters) {
  // Each value is taken modulo 36, with digits first and then A..Z. So 35→Z, 36→0, 10→A, 71→Z,
  // 9→9, 1000→28→S, 25→P and 26→Q.
  fs_.random_values = {35, 36, 10, 71, 9, 1000, 25, 26};
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  EXPECT_EQ(m.Data().at(L"C:\\Data").first, L"R:\\MemvaultRamdisk\\Z0AZ9SPQ");
}

TEST_F(JunctionManagerTest, ReleaseBringsTheRamDiskContentBackAndRewritesTheFile) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  Move(m, L"C:\\Users\\user1\\Downloads");
  const std::wstring ram = m.Data().at(L"C:\\Data").first;
  // A file made on the RAM disk must come back with the release.
  fs_.AddFile(ram + L"\\new.txt", "made on the RAM disk");

  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), js::kSuccess);
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\Data"));
  EXPECT_EQ(fs_.FileContent(L"C:\\Data\\new.txt"), "made on the RAM disk");
  EXPECT_EQ(fs_.FileContent(L"C:\\Data\\Inner\\b.txt"), "inner");
  EXPECT_FALSE(fs_.Exists(ram));
  EXPECT_FALSE(fs_.Exists(L"C:\\Data.memvault.bak"));
  // Only the Downloads line is left; 89ABCDEF is the second name the counting Random() gives.
  EXPECT_EQ(fs_.files[kConf], "C:\\Users\\user1\\Downloads|R:\\MemvaultRamdisk\\89ABCDEF|"
                             "C:\\Users\\user1\\Downloads.memvault.bak\r\n");
}

TEST_F(JunctionManagerTest, ReleaseOfAJunctionDeletedByHandCopiesTheRamDiskContentBack) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  // The fake's delete removes only the junction node; the RAM-disk folder lies outside C:\Data.
  ASSERT_EQ(fs_.ShellFileOperation(junction::kFoDelete, L"C:\\Data", L""), 0);
  fs_.calls.clear();
  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), js::kSuccess);
  // With no junction to remove, the release starts with the copy back. It copies into a temporary
  // name and renames it into place, so the folder name appears only once the copy is whole. The
  // RAM-disk folder and backup are deleted last.
  EXPECT_EQ(fs_.calls, (std::vector<std::wstring>{L"copy R:\\MemvaultRamdisk\\01234567 -> C:\\Data.memvault.tmp",
                                                 L"rename C:\\Data.memvault.tmp -> C:\\Data",
                                                 L"delete R:\\MemvaultRamdisk\\01234567",
                                                 L"delete C:\\Data.memvault.bak"}));
  EXPECT_EQ(fs_.FileContent(L"C:\\Data\\Inner\\b.txt"), "inner");
  EXPECT_TRUE(m.Data().empty());
}

// Describes a release with failures injected, and what it must leave behind.
struct ReleaseFailure {
  const char* name;
  // (op, which path: 0 source, 1 ram, 2 backup, 3 the copy back's own name); the op
  // "copy-partway" fails after the copy began.
  std::vector<std::pair<const char*, int>> failing;
  JunctionStatus status;
  bool entry_kept;
  const char* source_content;  // b.txt at the source afterwards, read through any junction
  bool junction_at_source;
};

class ReleaseFailures : public JunctionManagerTest, public ::testing::WithParamInterface<ReleaseFailure> {};

TEST_P(ReleaseFailures, ReportTheirStatusAndKeepTheEntryWhenTheyShould) {
  const ReleaseFailure& c = GetParam();
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  // Index 1 is the RAM-disk folder this move drew.
  const std::wstring paths[] = {L"C:\\Data", m.Data().at(L"C:\\Data").first, L"C:\\Data.memvault.bak",
                                L"C:\\Data.memvault.tmp"};
  // Marks the RAM-disk copy so the source's content shows which copy it reads.
  fs_.AddFile(paths[1] + L"\\Inner\\b.txt", "ram");
  for (const auto& [op, which] : c.failing) {
    if (std::string(op) == "copy-partway") {
      fs_.FailCopyPartway(paths[which], 1223);
    } else {
      fs_.Fail(op, paths[which], 5);
    }
  }
  const std::string file_before = fs_.files[kConf];

  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), c.status);
  EXPECT_EQ(m.Data().count(L"C:\\Data"), c.entry_kept ? 1u : 0u);
  // The file changes exactly when the entry is dropped.
  EXPECT_EQ(fs_.files[kConf] == file_before, c.entry_kept);
  EXPECT_EQ(fs_.FileContent(paths[0] + L"\\Inner\\b.txt"), c.source_content);
  EXPECT_EQ(m.IsReparsePoint(paths[0]), c.junction_at_source);
  EXPECT_FALSE(fs_.Exists(paths[3])) << "no half copy is left beside the folder";
  // If the copy went into an existing folder, the fake would nest it under that folder's name.
  EXPECT_FALSE(fs_.Exists(paths[0] + L"\\Data.memvault.bak")) << "the backup never lands inside a copy";
  if (c.status == js::kCopyBackFailed || c.status == js::kJunctionNotRestored) {
    // Nothing of the newest copy is gone: the RAM-disk folder and the backup stay.
    EXPECT_EQ(fs_.FileContent(paths[1] + L"\\Inner\\b.txt"), "ram");
    EXPECT_TRUE(fs_.Exists(paths[2]));
  }
}

// When the copy back fails, the junction is made again and the source still reads the RAM disk. If
// that junction fails too, the status is kJunctionNotRestored and nothing is at the source. A
// failed RAM-folder delete drops the entry after the content is back; a failed backup delete keeps
// it.
INSTANTIATE_TEST_SUITE_P(
    JunctionManager, ReleaseFailures,
    ::testing::Values(
        ReleaseFailure{"JunctionNotDeleted", {{"unjunction", 0}}, js::kJunctionNotDeleted, true, "ram", true},
        ReleaseFailure{"CopyBackFailsAndTheJunctionGoesBack", {{"copy", 1}}, js::kCopyBackFailed, true, "ram", true},
        ReleaseFailure{"CopyBackCancelledPartway", {{"copy-partway", 1}}, js::kCopyBackFailed, true, "ram", true},
        ReleaseFailure{"CompletedCopyCannotTakeTheName", {{"rename", 3}}, js::kCopyBackFailed, true, "ram", true},
        ReleaseFailure{"CopyBackFailsAndTheJunctionCannotGoBack", {{"copy", 1}, {"junction", 0}},
                       js::kJunctionNotRestored, true, "<missing>", false},
        ReleaseFailure{"RamFolderNotDeleted", {{"delete", 1}}, js::kRamFolderNotDeleted, false, "ram", false},
        ReleaseFailure{"BackupNotDeleted", {{"delete", 2}}, js::kBackupNotDeleted, true, "ram", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JunctionManagerTest, AFolderInTheWayOfTheCopyBackIsNeitherDeletedNorCopiedInto) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  // A folder that already holds the temporary name makes the release fail. It neither deletes that
  // folder nor copies into it, where the fake would nest the copy as tmp\01234567.
  fs_.AddFolder(L"C:\\Data.memvault.tmp");
  fs_.AddFile(L"C:\\Data.memvault.tmp\\mine.txt", "the user's");
  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), js::kCopyBackFailed);
  EXPECT_EQ(fs_.FileContent(L"C:\\Data.memvault.tmp\\mine.txt"), "the user's");
  EXPECT_FALSE(fs_.Exists(L"C:\\Data.memvault.tmp\\" + kFirstName));
  EXPECT_TRUE(m.IsReparsePoint(L"C:\\Data"));
  EXPECT_EQ(m.Data().size(), 1u);
}

TEST_F(JunctionManagerTest, TheJunctionIsRemovedItselfNeverThroughTheShell) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  ASSERT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), js::kSuccess);
  ASSERT_FALSE(fs_.calls.empty());
  // The junction goes through RemoveJunction, which erases only the link node and never follows it
  // to the RAM-disk folder.
  EXPECT_EQ(fs_.calls[0], L"unjunction C:\\Data");
  for (const std::wstring& call : fs_.calls) EXPECT_NE(call, L"delete C:\\Data");
}

TEST_F(JunctionManagerTest, RemoveAllStepsOverEntriesThatStayAndEnds) {
  JunctionManager& m = Manager();
  EXPECT_EQ(JunctionStatusOf(m.RemoveAll()), js::kSuccess);
  EXPECT_TRUE(fs_.calls.empty());
  Move(m, L"C:\\Data");
  Move(m, L"C:\\DataB");
  Move(m, L"C:\\Users\\user1\\Downloads");
  fs_.Fail("unjunction", L"C:\\DataB", 5);
  // The DataB failure does not stop the other releases. Only DataB's entry stays, and its status
  // is the one returned.
  EXPECT_EQ(JunctionStatusOf(m.RemoveAll()), js::kJunctionNotDeleted);
  EXPECT_EQ(m.Data().size(), 1u);
  EXPECT_EQ(m.Data().count(L"C:\\DataB"), 1u);
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\Data"));
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\Users\\user1\\Downloads"));
}

// A program of the user puts a link (a junction) where the RAM-disk folder, its hidden root
// or the backup was: the elevated manager must neither copy from, into nor delete through it.
class LinkedMoveFolders : public JunctionManagerTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(LinkedMoveFolders, AreNotFollowed) {
  fs_.AddFolder(L"C:\\Windows");
  fs_.AddFile(L"C:\\Windows\\system.ini", "system");
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  // Puts a junction to C:\Windows where the parameter names: the RAM-disk folder, the hidden root
  // or the backup. Both synchronizing and releasing must refuse before making any call.
  fs_.AddJunction(GetParam(), L"C:\\Windows");
  EXPECT_EQ(JunctionStatusOf(m.SynchronizeAll()), js::kSyncFailed);
  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), js::kCopyBackFailed);
  EXPECT_TRUE(fs_.calls.empty());
  EXPECT_EQ(m.Data().count(L"C:\\Data"), 1u);
  EXPECT_TRUE(m.IsReparsePoint(L"C:\\Data")) << "the user's junction stays";
  EXPECT_EQ(fs_.FileContent(L"C:\\Windows\\system.ini"), "system");
  EXPECT_FALSE(fs_.Exists(L"C:\\Windows\\Inner")) << "nothing copied into the linked folder";
}

// The first RAM-disk folder is R:\MemvaultRamdisk\01234567 (kFirstName).
INSTANTIATE_TEST_SUITE_P(JunctionManager, LinkedMoveFolders,
                         ::testing::Values(L"R:\\MemvaultRamdisk\\01234567", L"R:\\MemvaultRamdisk",
                                           L"C:\\Data.memvault.bak"));

TEST_F(JunctionManagerTest, ALinkIsNoFolderToMoveButAnotherReparsePointIs) {
  fs_.AddJunction(L"C:\\Link", L"C:\\Data");
  JunctionManager& m = Manager();
  // A junction at the source is refused as unsuitable, and its target is left as it was.
  EXPECT_EQ(JunctionStatusOf(m.AddJunctions(L'R', {L"C:\\Link"})), js::kUnsuitablePath);
  EXPECT_TRUE(fs_.calls.empty());
  EXPECT_EQ(fs_.JunctionTarget(L"C:\\Link"), L"C:\\Data");

  // A folder whose reparse point is no link (a cloud file's placeholder) moves and comes back.
  fs_.SetAttributes(L"C:\\Data", kAttributeDirectory | junction::kAttributeReparsePoint);
  // The rename carries the attributes to the backup name, so the backup is marked too. The fake's
  // copy turns a reparse point that is no link into a plain folder.
  fs_.other_reparse_points = {L"C:\\Data", L"C:\\Data.memvault.bak"};
  Move(m, L"C:\\Data");
  EXPECT_EQ(JunctionStatusOf(m.SynchronizeAll()), js::kSuccess);
  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), js::kSuccess);
  EXPECT_EQ(fs_.FileContent(L"C:\\Data\\Inner\\b.txt"), "inner");
  EXPECT_FALSE(fs_.Exists(L"C:\\Data.memvault.bak"));
}

TEST_F(JunctionManagerTest, NoMoveGoesThroughALinkInPlaceOfTheHiddenRoot) {
  fs_.AddFolder(L"C:\\Windows");
  fs_.AddJunction(L"R:\\MemvaultRamdisk", L"C:\\Windows");
  JunctionManager& m = Manager();
  // The move is refused with kCopyFailed before even the rename, because the root is a link.
  EXPECT_EQ(JunctionStatusOf(m.AddJunctions(L'R', {L"C:\\Data"})), js::kCopyFailed);
  EXPECT_TRUE(fs_.calls.empty());
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\Data"));
  EXPECT_TRUE(m.Data().empty());
}

TEST_F(JunctionManagerTest, SynchronizeDoesNotMakeAMissingBackup) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  ASSERT_EQ(fs_.ShellFileOperation(junction::kFoDelete, L"C:\\Data.memvault.bak", L""), 0);
  fs_.calls.clear();
  // Synchronizing copies into an existing backup only; a missing backup fails without any call.
  EXPECT_EQ(JunctionStatusOf(m.SynchronizeAll()), js::kSyncFailed);
  EXPECT_TRUE(fs_.calls.empty());
  EXPECT_FALSE(fs_.Exists(L"C:\\Data.memvault.bak"));
}

TEST_F(JunctionManagerTest, SynchronizeCopiesEveryRamDiskFolderAndReportsAFailure) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  Move(m, L"C:\\DataB");
  const std::wstring ramData = m.Data().at(L"C:\\Data").first;
  const std::wstring ramDataB = m.Data().at(L"C:\\DataB").first;
  fs_.AddFile(ramData + L"\\Inner\\b.txt", "synced");
  fs_.AddFile(ramDataB + L"\\c.txt", "synced too");
  // Synchronizing copies the RAM-disk folder's contents as ram\*.*. The failure is set on Data's
  // path alone, so DataB is still synchronized.
  fs_.Fail("copy", ramData + L"\\*.*", 5);
  EXPECT_EQ(JunctionStatusOf(m.SynchronizeAll()), js::kSyncFailed);
  EXPECT_EQ(fs_.FileContent(L"C:\\Data.memvault.bak\\Inner\\b.txt"), "inner");
  EXPECT_EQ(fs_.FileContent(L"C:\\DataB.memvault.bak\\c.txt"), "synced too");
  fs_.failures.clear();
  EXPECT_EQ(JunctionStatusOf(m.SynchronizeAll()), js::kSuccess);
  EXPECT_EQ(fs_.FileContent(L"C:\\Data.memvault.bak\\Inner\\b.txt"), "synced");
}

TEST_F(JunctionManagerTest, JunctionsOnDriveListsOnlyThatLetterInKeyOrder) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\DataB");
  ASSERT_EQ(JunctionStatusOf(m.AddJunctions(L'S', {L"C:\\Users\\user1\\Downloads"})), js::kSuccess);
  Move(m, L"C:\\Data");
  // The stale item shows the list is cleared before it is filled.
  std::vector<std::wstring> list = {L"stale"};
  m.GetJunctionsOnDrive(L'R', list);
  EXPECT_EQ(list, (std::vector<std::wstring>{L"C:\\Data", L"C:\\DataB"}));
  m.GetJunctionsOnDrive(L'S', list);
  EXPECT_EQ(list, (std::vector<std::wstring>{L"C:\\Users\\user1\\Downloads"}));
  // A lowercase letter matches nothing, so letters are compared as given.
  m.GetJunctionsOnDrive(L'r', list);
  EXPECT_TRUE(list.empty());
}

TEST_F(JunctionManagerTest, ARewriteThatCannotOpenTheFileReportsStatus8) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  fs_.fail_write = true;
  // The release itself is done, so the entry leaves memory even though the rewrite reports
  // kConfFileFailed.
  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), js::kConfFileFailed);
  EXPECT_TRUE(m.Data().empty());
  EXPECT_FALSE(m.IsReparsePoint(L"C:\\Nowhere"));
}

TEST_F(JunctionManagerTest, ALineOfADiskNotYetLoadedSurvivesTheRewrite) {
  // S: is still loading: its RAM-disk folder is not there yet, its junction dangles.
  fs_.AddJunction(L"C:\\Later", L"S:\\MemvaultRamdisk\\SSSSSSSS");
  fs_.AddFolder(L"C:\\Later.memvault.bak");
  // A line whose RAM-disk folder is there but whose junction was deleted by hand goes.
  fs_.AddFolder(L"R:\\MemvaultRamdisk\\GONEJUNC");
  const std::string later = "C:\\Later|S:\\MemvaultRamdisk\\SSSSSSSS|C:\\Later.memvault.bak\r\n";
  fs_.files[kConf] = later + "C:\\ByHand|R:\\MemvaultRamdisk\\GONEJUNC|C:\\ByHand.memvault.bak\r\n";
  JunctionManager& m = Manager();
  EXPECT_TRUE(m.Data().empty());
  Move(m, L"C:\\Data");
  ASSERT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), js::kSuccess);
  EXPECT_EQ(fs_.files[kConf], later);

  // Once the disk is up, the next start finds the move again.
  fs_.AddFolder(L"S:\\MemvaultRamdisk\\SSSSSSSS");
  manager_.reset();
  EXPECT_EQ(Manager().Data().count(L"C:\\Later"), 1u);
}

TEST_F(JunctionManagerTest, ALineOfADiskThatComesUpLaterJoinsTheListWhenAsked) {
  fs_.AddJunction(L"C:\\Later", L"S:\\MemvaultRamdisk\\SSSSSSSS");
  fs_.AddFolder(L"C:\\Later.memvault.bak");
  const std::string later = "C:\\Later|S:\\MemvaultRamdisk\\SSSSSSSS|C:\\Later.memvault.bak\r\n";
  fs_.files[kConf] = later;
  JunctionManager& m = Manager();
  // Before S: is up, taking up lines finds nothing to add.
  m.TakeUpLoadedLines();
  std::vector<std::wstring> on_s;
  m.GetJunctionsOnDrive(L'S', on_s);
  EXPECT_TRUE(on_s.empty()) << "the disk is not up yet";

  // The disk comes up while the program runs: its moved folder must be released before the
  // disk can go, and the file keeps its one line.
  fs_.AddFolder(L"S:\\MemvaultRamdisk\\SSSSSSSS");
  fs_.AddFile(L"S:\\MemvaultRamdisk\\SSSSSSSS\\new.txt", "made on S:");
  // Now that the RAM-disk folder exists, the line joins the entries. Its release copies new.txt
  // back and leaves junc.conf empty.
  m.TakeUpLoadedLines();
  m.GetJunctionsOnDrive(L'S', on_s);
  EXPECT_EQ(on_s, std::vector<std::wstring>{L"C:\\Later"});
  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions(on_s)), js::kSuccess);
  EXPECT_EQ(fs_.FileContent(L"C:\\Later\\new.txt"), "made on S:");
  EXPECT_EQ(fs_.files[kConf], "");
}

// The clean-up run must not report success while a move's junction leads onto a recorded
// disk that is not up: the folder cannot come back then. A line whose junction is gone, or
// whose disk is no longer recorded (removed without its folders released), is no such move.
TEST_F(JunctionManagerTest, MovesOnDisksNotUpAreThoseWhoseJunctionStillLeadsToARecordedDisk) {
  // A bitmask of recorded drive letters with A as bit 0, so S is bit 18.
  constexpr uint32_t kS = 1u << ('S' - 'A');
  fs_.AddJunction(L"C:\\Later", L"S:\\MemvaultRamdisk\\SSSSSSSS");
  fs_.files[kConf] = "C:\\Gone|S:\\MemvaultRamdisk\\GGGGGGGG|C:\\Gone.memvault.bak\r\n";
  EXPECT_FALSE(Manager().MovesOnDisksNotUp(kS)) << "its junction was deleted";
  fs_.files[kConf] += "C:\\Later|S:\\MemvaultRamdisk\\SSSSSSSS|C:\\Later.memvault.bak\r\n";
  manager_.reset();
  EXPECT_TRUE(Manager().MovesOnDisksNotUp(kS));
  EXPECT_FALSE(manager_->MovesOnDisksNotUp(0)) << "S: is recorded no more: it cannot come back";
  fs_.AddFolder(L"S:\\MemvaultRamdisk\\SSSSSSSS");
  manager_.reset();
  EXPECT_FALSE(Manager().MovesOnDisksNotUp(kS)) << "its disk is up: the move is in the list";
}

TEST_F(JunctionManagerTest, AManagerBuiltBeforeTheDisksReadsTheFileWhenAsked) {
  fs_.AddFolder(L"R:\\MemvaultRamdisk\\AAAAAAAA");
  fs_.AddJunction(L"C:\\Live", L"R:\\MemvaultRamdisk\\AAAAAAAA");
  fs_.files[kConf] = "C:\\Live|R:\\MemvaultRamdisk\\AAAAAAAA|C:\\Live.memvault.bak\r\n";
  // Passing false defers reading junc.conf until Load() is called.
  manager_.emplace(fs_, false);
  EXPECT_TRUE(manager_->Data().empty());
  manager_->Load();
  EXPECT_EQ(manager_->Data().count(L"C:\\Live"), 1u);
}

TEST_F(JunctionManagerTest, ARewriteThatFailsHalfWayLeavesTheOldFileWhole) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  Move(m, L"C:\\DataB");
  const std::string before = fs_.files[kConf];
  // The rewrite writes to another path and then moves it over junc.conf. A write that truncates
  // and fails, or a failed replace, leaves the old file as it was.
  fs_.fail_write_after_truncate = true;
  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Data"})), js::kConfFileFailed);
  EXPECT_EQ(fs_.files[kConf], before);
  fs_.fail_write_after_truncate = false;
  fs_.fail_replace = true;
  EXPECT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\DataB"})), js::kConfFileFailed);
  EXPECT_EQ(fs_.files[kConf], before);
  fs_.fail_replace = false;
  Move(m, L"C:\\Users\\user1\\Downloads");
  ASSERT_EQ(JunctionStatusOf(m.RemoveJunctions({L"C:\\Users\\user1\\Downloads"})), js::kSuccess);
  // Data and DataB have already left memory, so this rewrite records only what remains, which is
  // nothing.
  EXPECT_EQ(fs_.files[kConf], "") << "the next rewrite that works catches the file up";
}

TEST_F(JunctionManagerTest, AFolderOperationStartedInsideAnotherIsRefused) {
  JunctionManager& m = Manager();
  Move(m, L"C:\\Data");
  Move(m, L"C:\\DataB");
  std::vector<int32_t> inner;
  // Runs at each shell call of the outer RemoveAll. Every re-entered operation must return kBusy,
  // and Busy() reports true while the outer one runs.
  fs_.during_shell = [&] {
    // What a tab switch or a row's delete would start while the shell pumps messages.
    inner.push_back(m.RemoveJunctions({L"C:\\Data", L"C:\\DataB"}));
    inner.push_back(m.RemoveAll());
    inner.push_back(m.SynchronizeAll());
    inner.push_back(m.AddJunctions(L'R', {L"C:\\Users\\user1\\Downloads"}));
    EXPECT_TRUE(m.Busy());
  };
  EXPECT_EQ(JunctionStatusOf(m.RemoveAll()), js::kSuccess);
  fs_.during_shell = nullptr;
  ASSERT_FALSE(inner.empty());
  for (int32_t status : inner) EXPECT_EQ(JunctionStatusOf(status), js::kBusy);
  EXPECT_TRUE(m.Data().empty());
  // Busy clears once the outer RemoveAll returns, and that call released all three folders.
  EXPECT_FALSE(m.Busy());
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\Data"));
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\DataB"));
  EXPECT_TRUE(fs_.IsPlainFolder(L"C:\\Users\\user1\\Downloads"));
}

TEST(JuncConf, OneBytePerCharacterAndNoSeparatorInsideAField) {
  // Characters up to U+00FF fit, because each one is stored as one byte.
  EXPECT_TRUE(junction::FitsConfFile(L"C:\\Caf\u00e9\u00ff"));
  EXPECT_FALSE(junction::FitsConfFile(L"C:\\\u0100"));
  EXPECT_FALSE(junction::FitsConfFile(L"C:\\a|b"));
  // The length 6 keeps the embedded NUL in the string, and it is refused like '|'.
  EXPECT_FALSE(junction::FitsConfFile(std::wstring(L"C:\\a\0b", 6)));
  // Each character becomes one byte, fields are joined by '|', and the line ends in CRLF.
  EXPECT_EQ(junction::ConfLine(L"C:\\Caf\u00e9", L"R:\\M\\X", L"C:\\Caf\u00e9.memvault.bak"),
            "C:\\Caf\xe9|R:\\M\\X|C:\\Caf\xe9.memvault.bak\r\n");
}

}  // namespace
