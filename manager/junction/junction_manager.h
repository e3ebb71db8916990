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
constexpr int32_t kCopyBackFailed = 11;
constexpr int32_t kBothCopiesBackFailed = 12;
constexpr int32_t kRamFolderNotDeleted = 13;
constexpr int32_t kBackupNotDeleted = 14;
constexpr int32_t kSyncFailed = 15;
constexpr int32_t kCancelled = 1223;
}  // namespace junction_status

class JunctionManager {
 public:
  // Source path -> (RAM-disk path, backup path).
  using Entries = std::map<std::wstring, std::pair<std::wstring, std::wstring>>;

  static constexpr const wchar_t* kRamDiskRoot = L"X:\\MemvaultRamdisk\\";
  static constexpr const wchar_t* kBackupSuffix = L".memvault.bak";
  // The shell's one-name lists live in 260-character buffers that end with two zeros.
  static constexpr size_t kMaxShellPath = 258;

  // Builds the path of junc.conf, creates the file when it is missing, and reads it.
  explicit JunctionManager(junction::JunctionPlatform& platform);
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
  int32_t Status() const { return _status; }
  const std::wstring& ConfPath() const { return _confPath; }

 private:
  void AddOne(wchar_t letter, const std::wstring& path);
  Entries::iterator RemoveEntry(Entries::iterator pdata);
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
  junction::JunctionPlatform& platform_;
};

namespace junction {
// junc.conf stores one byte per character: true when every character of `path` is in
// U+0001..U+00FF and none is the field separator '|'.
bool FitsConfFile(const std::wstring& path);
// One line of junc.conf: the three fields, '|' between them, CR LF at the end.
std::string ConfLine(const std::wstring& source, const std::wstring& ramDisk, const std::wstring& backup);
}  // namespace junction
