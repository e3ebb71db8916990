// JunctionManager keeps the folders moved onto RAM disks: the list in memory, its file
// junc.conf, and the moves themselves (rename to a backup name, copy to the RAM disk,
// directory junction at the old path) with their release and synchronisation.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "junction/junction_platform.h"

// What a folder operation ended with. The operations return these numbers as integers and
// the pages choose their messages by them, so the values never change.
enum class JunctionStatus : int32_t {
  kSuccess = 0,
  kAlreadyMoved = 1,
  kNestedReleased = 2,
  // Also: a path that junc.conf cannot hold or that is too long for the shell.
  kUnsuitablePath = 3,
  kRenameFailed = 4,
  kCopyFailed = 5,
  kJunctionFailed = 6,
  kRecordFailed = 7,
  kConfFileFailed = 8,
  kNotInList = 9,
  kJunctionNotDeleted = 10,
  // A failed copy back keeps the RAM-disk folder, the backup and the entry: with the junction
  // put back (11), or with the junction missing, the newest copy then being only in the
  // RAM-disk folder (12).
  kCopyBackFailed = 11,
  kJunctionNotRestored = 12,
  kRamFolderNotDeleted = 13,
  kBackupNotDeleted = 14,
  kSyncFailed = 15,
  // A failed move could not rename the folder back: it is still under its backup name.
  kFolderAtBackup = 16,
  // Another folder operation is running (the shell pumps messages while it works); nothing done.
  kBusy = 17,
  kCancelled = 1223,
};

// The integer an operation returns for `status`, and back.
constexpr int32_t JunctionStatusCode(JunctionStatus status) { return static_cast<int32_t>(status); }
constexpr JunctionStatus JunctionStatusOf(int32_t code) { return static_cast<JunctionStatus>(code); }

class JunctionManager {
 public:
  // Source path -> (RAM-disk path, backup path).
  using Entries = std::map<std::wstring, std::pair<std::wstring, std::wstring>>;

  static constexpr const wchar_t* kRamDiskRoot = L"X:\\MemvaultRamdisk\\";
  static constexpr const wchar_t* kBackupSuffix = L".memvault.bak";
  // The copy back is made under this name beside the source and renamed when complete, so
  // that a failed copy never leaves a half folder at the source path. As long as the backup
  // suffix, so every path that fits the shell for a backup fits for this too.
  static constexpr const wchar_t* kCopyBackSuffix = L".memvault.tmp";
  // The shell's one-name lists live in 260-character buffers that end with two zeros.
  static constexpr size_t kMaxShellPath = 258;

  // Builds the path of junc.conf, creates the file when it is missing, and reads it unless
  // `read_now` is false (the program reads it once the loader has brought its disks back).
  explicit JunctionManager(junction::JunctionPlatform& platform, bool read_now = true);
  JunctionManager(const JunctionManager&) = delete;
  JunctionManager& operator=(const JunctionManager&) = delete;

  void Load();
  void Save();
  int32_t AddEntry(const std::wstring& source, const std::wstring& ramDisk, const std::wstring& backup);
  void GetJunctionsOnDrive(wchar_t letter, std::vector<std::wstring>& list) const;
  // Lines of junc.conf set aside at reading because their disk was not up yet come into the
  // list once their move is live: a disk that came up later must not be removed or
  // formatted with moved folders on it that the list does not know.
  void TakeUpLoadedLines();
  // True when a line set aside at reading still has its junction in place, leading to its
  // RAM-disk folder on a disk that is not up and whose letter is in `letters` (bit 0 for A:,
  // the disks that may still come up): that folder cannot be moved back now.
  bool MovesOnDisksNotUp(uint32_t letters);
  bool IsReparsePoint(const std::wstring& path);

  int32_t AddJunctions(wchar_t letter, const std::vector<std::wstring>& paths);
  int32_t RemoveJunctions(const std::vector<std::wstring>& paths);
  int32_t RemoveAll();
  int32_t SynchronizeAll();

  const Entries& Data() const { return _data; }
  // True while a folder operation runs; a second one is refused with kBusy meanwhile.
  bool Busy() const { return busy_; }
  JunctionStatus Status() const { return _status; }
  const std::wstring& ConfPath() const { return _confPath; }

 private:
  class BusyScope;
  struct ConfEntry {
    std::wstring source, ram_disk, backup;
  };

  void AddOne(wchar_t letter, const std::wstring& path);
  // Undoes a move after its copy: the RAM-disk copy goes and the folder gets its name back.
  void UndoMove(const std::wstring& source, const std::wstring& ramDisk, const std::wstring& backup,
                JunctionStatus failure);
  Entries::iterator RemoveEntry(Entries::iterator pdata);
  int CopyBack(const std::wstring& ramDisk, const std::wstring& source);
  bool IsLiveMove(const ConfEntry& entry);
  // True when the RAM-disk folder, its hidden root or the backup is a link (a junction or a
  // symbolic link).
  bool LeadsElsewhere(const std::wstring& ramDisk, const std::wstring& backup);
  // True when the junction at `source` leads to `ramDisk`.
  bool PointsTo(const std::wstring& source, const std::wstring& ramDisk);
  bool IsDirectory(const std::wstring& path);
  int ShellFileOperation(unsigned operation, const std::wstring& from, const std::wstring& to);
  int ShellCopy(const std::wstring& from, const std::wstring& to);
  int ShellRename(const std::wstring& from, const std::wstring& to);
  int ShellDelete(const std::wstring& path);
  int MakeJunction(const std::wstring& source, const std::wstring& ramDisk);
  std::wstring RandomFolderName();

  Entries _data;
  JunctionStatus _status = JunctionStatus::kSuccess;
  std::wstring _confPath;
  // Lines of junc.conf whose RAM-disk folder was missing when read (its disk may not be
  // loaded yet); rewriting keeps them while their folder is missing.
  std::vector<ConfEntry> unloaded_;
  bool busy_ = false;
  junction::JunctionPlatform& platform_;
};

namespace junction {
// junc.conf stores one byte per character: true when every character of `path` is in
// U+0001..U+00FF and none is the field separator '|'.
bool FitsConfFile(const std::wstring& path);
// True when the three fields of a junc.conf line have the shape that a move records: a
// RAM-disk folder "X:\MemvaultRamdisk\" + eight of 0-9 and A-Z, and a backup that is the
// source path + ".memvault.bak", with no character the file cannot hold.
bool IsRecordedLine(const std::wstring& source, const std::wstring& ramDisk, const std::wstring& backup);
// One line of junc.conf: the three fields, '|' between them, CR LF at the end.
std::string ConfLine(const std::wstring& source, const std::wstring& ramDisk, const std::wstring& backup);
}  // namespace junction
