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

namespace junction_status {
constexpr int32_t kSuccess = 0;
constexpr int32_t kAlreadyMoved = 1;
constexpr int32_t kNestedReleased = 2;
// Also: a path that junc.conf cannot hold or that is too long for the shell.
constexpr int32_t kUnsuitablePath = 3;
constexpr int32_t kRenameFailed = 4;
constexpr int32_t kCopyFailed = 5;
constexpr int32_t kJunctionFailed = 6;
constexpr int32_t kRecordFailed = 7;
constexpr int32_t kConfFileFailed = 8;
constexpr int32_t kNotInList = 9;
constexpr int32_t kJunctionNotDeleted = 10;
// A failed copy back keeps the RAM-disk folder, the backup and the entry: with the junction
// put back (11), or with the junction missing, the newest copy then being only in the
// RAM-disk folder (12).
constexpr int32_t kCopyBackFailed = 11;
constexpr int32_t kJunctionNotRestored = 12;
constexpr int32_t kRamFolderNotDeleted = 13;
constexpr int32_t kBackupNotDeleted = 14;
constexpr int32_t kSyncFailed = 15;
// A failed move could not rename the folder back: it is still under its backup name.
constexpr int32_t kFolderAtBackup = 16;
// Another folder operation is running (the shell pumps messages while it works); nothing done.
constexpr int32_t kBusy = 17;
constexpr int32_t kCancelled = 1223;
}  // namespace junction_status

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
  bool IsReparsePoint(const std::wstring& path);

  int32_t AddJunctions(wchar_t letter, const std::vector<std::wstring>& paths);
  int32_t RemoveJunctions(const std::vector<std::wstring>& paths);
  int32_t RemoveAll();
  int32_t SynchronizeAll();

  const Entries& Data() const { return _data; }
  // True while a folder operation runs; a second one is refused with kBusy meanwhile.
  bool Busy() const { return busy_; }
  int32_t Status() const { return _status; }
  const std::wstring& ConfPath() const { return _confPath; }

 private:
  class BusyScope;
  struct ConfEntry {
    std::wstring source, ramDisk, backup;
  };

  void AddOne(wchar_t letter, const std::wstring& path);
  // Undoes a move after its copy: the RAM-disk copy goes and the folder gets its name back.
  void UndoMove(const std::wstring& source, const std::wstring& ramDisk, const std::wstring& backup,
                int32_t failure);
  Entries::iterator RemoveEntry(Entries::iterator pdata);
  int CopyBack(const std::wstring& ramDisk, const std::wstring& source);
  bool IsLiveMove(const ConfEntry& entry);
  bool IsDirectory(const std::wstring& path);
  int ShellFileOperation(unsigned operation, const std::wstring& from, const std::wstring& to);
  int ShellCopy(const std::wstring& from, const std::wstring& to);
  int ShellRename(const std::wstring& from, const std::wstring& to);
  int ShellDelete(const std::wstring& path);
  int MakeJunction(const std::wstring& source, const std::wstring& ramDisk);
  std::wstring RandomFolderName();

  Entries _data;
  int32_t _status = 0;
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
// One line of junc.conf: the three fields, '|' between them, CR LF at the end.
std::string ConfLine(const std::wstring& source, const std::wstring& ramDisk, const std::wstring& backup);
}  // namespace junction
