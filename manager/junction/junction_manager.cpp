#include "junction/junction_manager.h"

#include <assert.h>
#include <wchar.h>

#include <iterator>

using js = JunctionStatus;
using junction::JunctionPlatform;

namespace junction {

bool FitsConfFile(const std::wstring& path) {
  for (wchar_t c : path) {
    if (c == L'\0' || static_cast<uint32_t>(c) > 0xFF || c == L'|') return false;
  }
  return true;
}

std::string ConfLine(const std::wstring& source, const std::wstring& ramDisk, const std::wstring& backup) {
  std::string line;
  line.reserve(source.size() + ramDisk.size() + backup.size() + 4);
  // Callers only record paths that FitsConfFile accepted, so each character is one byte.
  auto append = [&line](const std::wstring& field) {
    for (wchar_t c : field) line.push_back(static_cast<char>(static_cast<unsigned char>(c)));
  };
  append(source);
  line.push_back('|');
  append(ramDisk);
  line.push_back('|');
  append(backup);
  line += "\r\n";
  return line;
}

}  // namespace junction

namespace {

std::wstring Widen(const std::string& bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return text;
}

// The shell's ERROR_CANCELLED: the user pressed Cancel in its progress box.
constexpr int kShellCancelled = 1223;

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsNameCharacter(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z'); }

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Paths as the file system compares them (ASCII letters without regard to case).
bool SamePath(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

namespace junction {

bool IsRecordedLine(const std::wstring& source, const std::wstring& ramDisk, const std::wstring& backup) {
  if (!FitsConfFile(source) || !FitsConfFile(ramDisk) || !FitsConfFile(backup)) return false;
  const size_t slash = source.rfind(L'\\');
  if (slash == std::wstring::npos || slash + 1 == source.size()) return false;
  if (backup != source + JunctionManager::kBackupSuffix || backup.size() > JunctionManager::kMaxShellPath) return false;
  const std::wstring root = JunctionManager::kRamDiskRoot;
  if (ramDisk.size() != root.size() + 8 || AsciiUpper(ramDisk[0]) < L'A' || AsciiUpper(ramDisk[0]) > L'Z' ||
      ramDisk.compare(1, root.size() - 1, root, 1, root.size() - 1) != 0) {
    return false;
  }
  for (size_t i = root.size(); i < ramDisk.size(); ++i) {
    if (!IsNameCharacter(ramDisk[i])) return false;
  }
  return true;
}

}  // namespace junction

// Marks a folder operation as running. The shell pumps messages while it copies, so a click
// could otherwise start a second operation that changes `_data` under the first.
class JunctionManager::BusyScope {
 public:
  explicit BusyScope(JunctionManager& manager) : manager_(manager) { manager_.busy_ = true; }
  ~BusyScope() { manager_.busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  JunctionManager& manager_;
};

JunctionManager::JunctionManager(JunctionPlatform& platform, bool read_now) : platform_(platform) {
  const std::wstring folder = platform_.AppDataFolder() + L"\\Memvault\\";
  _confPath = folder + L"\\junc.conf";
  std::string existing;
  if (!platform_.ReadFileBytes(_confPath, existing)) {
    // A folder or file that cannot be made shows up as status 8 from the Load below.
    platform_.CreateFolder(folder);
    platform_.WriteFileBytes(_confPath, std::string(), false);
  }
  if (read_now) Load();
}

bool JunctionManager::IsReparsePoint(const std::wstring& path) {
  const uint32_t attributes = platform_.GetAttributes(path);
  return attributes != junction::kInvalidAttributes && (attributes & junction::kAttributeReparsePoint) != 0;
}

bool JunctionManager::IsDirectory(const std::wstring& path) {
  const uint32_t attributes = platform_.GetAttributes(path);
  return attributes != junction::kInvalidAttributes && (attributes & junction::kAttributeDirectory) != 0;
}

void JunctionManager::Load() {
  std::string bytes;
  if (!platform_.ReadFileBytes(_confPath, bytes)) {
    _status = js::kConfFileFailed;
    return;
  }
  unloaded_.clear();
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A blank line is skipped rather than ending the read: the lines after it would
    // otherwise vanish from the file at the next rewrite.
    if (line.empty()) continue;
    const size_t first = line.find('|');
    if (first == 0 || first == std::string::npos) continue;
    const size_t second = line.find('|', first + 1);
    if (second == std::string::npos) continue;
    const std::wstring source = Widen(line.substr(0, first));
    const std::wstring ramDisk = Widen(line.substr(first + 1, second - first - 1));
    const std::wstring backup = Widen(line.substr(second + 1));
    // Only moves whose junction and RAM-disk folder are still in place come back. A line
    // whose RAM-disk folder is missing is kept aside: its disk may come up later, and the
    // line is then the backup's only way back.
    // junc.conf is the user's to write while the manager runs elevated: a line that the
    // manager would not have written is not acted on, whatever folders it names.
    if (!junction::IsRecordedLine(source, ramDisk, backup)) continue;
    const ConfEntry entry{source, ramDisk, backup};
    if (IsLiveMove(entry)) {
      _data[source] = {ramDisk, backup};
    } else if (!IsDirectory(ramDisk)) {
      unloaded_.push_back(entry);
    }
  }
}

bool JunctionManager::IsLiveMove(const ConfEntry& entry) {
  return IsReparsePoint(entry.source) && IsDirectory(entry.ram_disk) && IsDirectory(entry.source) &&
         PointsTo(entry.source, entry.ram_disk);
}

bool JunctionManager::PointsTo(const std::wstring& source, const std::wstring& ramDisk) {
  return SamePath(platform_.JunctionTarget(source), ramDisk);
}

void JunctionManager::Save() {
  std::string bytes;
  for (const auto& [source, paths] : _data) bytes += junction::ConfLine(source, paths.first, paths.second);
  for (const ConfEntry& entry : unloaded_) {
    if (_data.count(entry.source) != 0) continue;
    if (!IsDirectory(entry.ram_disk) || IsLiveMove(entry)) {
      bytes += junction::ConfLine(entry.source, entry.ram_disk, entry.backup);
    }
  }
  // A new file replaces the old one in one step: a write that fails half-way (a full disk)
  // leaves the old file whole.
  const std::wstring fresh = _confPath + L".new";
  if (!platform_.WriteFileBytes(fresh, bytes, false) || !platform_.MoveFileOver(fresh, _confPath)) {
    _status = js::kConfFileFailed;
  }
}

int32_t JunctionManager::AddEntry(const std::wstring& source, const std::wstring& ramDisk,
                                  const std::wstring& backup) {
  _data[source] = {ramDisk, backup};
  std::string line = junction::ConfLine(source, ramDisk, backup);
  // A last line without its line end (edited by hand, or an append cut short) would
  // otherwise swallow this one.
  std::string existing;
  if (platform_.ReadFileBytes(_confPath, existing) && !existing.empty() && existing.back() != '\n') {
    line = (existing.back() == '\r' ? "\n" : "\r\n") + line;
  }
  if (!platform_.WriteFileBytes(_confPath, line, true)) {
    _status = js::kConfFileFailed;
    return JunctionStatusCode(js::kConfFileFailed);
  }
  return JunctionStatusCode(js::kSuccess);
}

void JunctionManager::TakeUpLoadedLines() {
  for (auto entry = unloaded_.begin(); entry != unloaded_.end();) {
    if (_data.count(entry->source) == 0 && IsLiveMove(*entry)) {
      _data[entry->source] = {entry->ram_disk, entry->backup};
      entry = unloaded_.erase(entry);
    } else {
      ++entry;
    }
  }
}

bool JunctionManager::MovesOnDisksNotUp(uint32_t letters) {
  for (const ConfEntry& entry : unloaded_) {
    const wchar_t letter = AsciiUpper(entry.ram_disk[0]);
    const bool may_come_up = letter >= L'A' && letter <= L'Z' && (letters >> (letter - L'A') & 1) != 0;
    if (may_come_up && _data.count(entry.source) == 0 && !IsDirectory(entry.ram_disk) &&
        IsReparsePoint(entry.source) && PointsTo(entry.source, entry.ram_disk)) {
      return true;
    }
  }
  return false;
}

void JunctionManager::GetJunctionsOnDrive(wchar_t letter, std::vector<std::wstring>& list) const {
  list.clear();
  for (const auto& [source, paths] : _data) {
    if (!paths.first.empty() && paths.first[0] == letter) list.push_back(source);
  }
}

int JunctionManager::ShellFileOperation(unsigned operation, const std::wstring& from, const std::wstring& to) {
  return platform_.ShellFileOperation(operation, from, to);
}

int JunctionManager::ShellCopy(const std::wstring& from, const std::wstring& to) {
  return ShellFileOperation(junction::kFoCopy, from, to);
}

int JunctionManager::ShellRename(const std::wstring& from, const std::wstring& to) {
  return ShellFileOperation(junction::kFoRename, from, to);
}

int JunctionManager::ShellDelete(const std::wstring& path) {
  return ShellFileOperation(junction::kFoDelete, path, std::wstring());
}

int JunctionManager::MakeJunction(const std::wstring& source, const std::wstring& ramDisk) {
  return platform_.MakeJunction(source, ramDisk);
}

std::wstring JunctionManager::RandomFolderName() {
  std::wstring name;
  for (int i = 0; i < 8; ++i) {
    const uint32_t n = platform_.Random() % 36;
    name.push_back(static_cast<wchar_t>(n < 10 ? L'0' + n : L'A' + (n - 10)));
  }
  return name;
}

int32_t JunctionManager::AddJunctions(wchar_t letter, const std::vector<std::wstring>& paths) {
  if (busy_) return JunctionStatusCode(js::kBusy);
  BusyScope busy(*this);
  _status = js::kSuccess;
  for (const std::wstring& path : paths) AddOne(letter, path);
  return JunctionStatusCode(_status);
}

void JunctionManager::AddOne(wchar_t letter, const std::wstring& path) {
  // Refused before any step: a record that junc.conf cannot hold would come back as a
  // different path after a restart, and the shell cannot take a longer path.
  if (!junction::FitsConfFile(path) || path.size() + wcslen(kBackupSuffix) > kMaxShellPath) {
    _status = js::kUnsuitablePath;
    return;
  }
  for (const auto& [source, paths] : _data) {
    if (path == source || StartsWith(path, source + L"\\")) {
      _status = js::kAlreadyMoved;
      return;
    }
  }
  // A link is no folder to move: its backup would be the link, which a release must not
  // follow; and a link in place of the hidden root would take the copy wherever it leads.
  if (platform_.IsLink(path)) {
    _status = js::kUnsuitablePath;
    return;
  }
  std::wstring root = kRamDiskRoot;
  root[0] = letter;
  if (platform_.IsLink(root.substr(0, root.size() - 1))) {
    _status = js::kCopyFailed;
    return;
  }
  const std::wstring inside = path + L"\\";
  JunctionStatus nested_kept = js::kSuccess;
  for (auto pdata = _data.lower_bound(inside); pdata != _data.end() && StartsWith(pdata->first, inside);) {
    _status = js::kNestedReleased;
    const std::wstring nested = pdata->first;
    pdata = RemoveEntry(pdata);
    if (_data.count(nested) != 0) nested_kept = _status;
  }
  // A moved folder that stayed inside would be moved a second time with its parent.
  if (nested_kept != js::kSuccess) {
    _status = nested_kept;
    return;
  }
  const size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos || slash + 1 == path.size()) {
    _status = js::kUnsuitablePath;
    return;
  }
  const std::wstring parent = path.substr(0, slash + 1);
  const std::wstring name = path.substr(slash + 1);

  if (!IsDirectory(root)) platform_.CreateFolder(root);
  platform_.SetAttributes(root, junction::kAttributeHidden | junction::kAttributeDirectory);

  std::wstring ramDisk;
  for (bool taken = true; taken;) {
    ramDisk = root + RandomFolderName();
    taken = false;
    for (const auto& entry : _data) taken = taken || entry.second.first == ramDisk;
  }
  const std::wstring backup = parent + name + kBackupSuffix;

  if (ShellRename(path, backup) != 0) {
    _status = js::kRenameFailed;
    return;
  }
  const int copied = ShellCopy(backup, ramDisk);
  if (copied != 0) {
    UndoMove(path, ramDisk, backup, copied == kShellCancelled ? js::kCancelled : js::kCopyFailed);
    return;
  }
  if (MakeJunction(path, ramDisk) != 0) {
    UndoMove(path, ramDisk, backup, js::kJunctionFailed);
    return;
  }
  if (AddEntry(path, ramDisk, backup) != 0) {
    // A move that junc.conf does not know would be lost at the next start: undone.
    _data.erase(path);
    if (platform_.RemoveJunction(path) != 0) {
      // The junction stays in use: the entry stays in memory and the next rewrite records it.
      _data[path] = {ramDisk, backup};
      _status = js::kRecordFailed;
      return;
    }
    UndoMove(path, ramDisk, backup, js::kRecordFailed);
  }
}

void JunctionManager::UndoMove(const std::wstring& source, const std::wstring& ramDisk, const std::wstring& backup,
                               JunctionStatus failure) {
  // The RAM-disk copy is never newer than the backup here; a copy that cannot be deleted
  // is left behind, not the user's folder.
  if (IsDirectory(ramDisk)) ShellDelete(ramDisk);
  _status = ShellRename(backup, source) == 0 ? failure : js::kFolderAtBackup;
}

bool JunctionManager::LeadsElsewhere(const std::wstring& ramDisk, const std::wstring& backup) {
  return platform_.IsLink(ramDisk.substr(0, ramDisk.rfind(L'\\'))) || platform_.IsLink(ramDisk) ||
         platform_.IsLink(backup);
}

JunctionManager::Entries::iterator JunctionManager::RemoveEntry(Entries::iterator pdata) {
  assert(pdata != _data.end());
  const std::wstring source = pdata->first;
  const std::wstring ramDisk = pdata->second.first;
  const std::wstring backup = pdata->second.second;

  // The manager runs elevated in folders the user can change: a link put in place of the
  // RAM-disk folder or the backup would have it copy from or delete where it should not.
  if (LeadsElsewhere(ramDisk, backup)) {
    _status = js::kCopyBackFailed;
    return std::next(pdata);
  }

  // A junction that leads elsewhere was not made by this move: it stays, and so does
  // everything the entry names.
  if (IsReparsePoint(source) && (!PointsTo(source, ramDisk) || platform_.RemoveJunction(source) != 0)) {
    _status = js::kJunctionNotDeleted;
    return std::next(pdata);
  }
  if (!IsDirectory(source) && CopyBack(ramDisk, source) != 0) {
    // The RAM-disk folder holds the newest copy: it stays, and so do the backup and the
    // entry; the junction goes back so the folder is where the user left it.
    _status = !IsDirectory(source) && MakeJunction(source, ramDisk) == 0 ? js::kCopyBackFailed
                                                                         : js::kJunctionNotRestored;
    return std::next(pdata);
  }
  if (ShellDelete(ramDisk) != 0) _status = js::kRamFolderNotDeleted;
  if (IsDirectory(backup) && ShellDelete(backup) != 0) {
    _status = js::kBackupNotDeleted;
    return std::next(pdata);
  }
  const auto next = _data.erase(pdata);
  Save();
  return next;
}

int JunctionManager::CopyBack(const std::wstring& ramDisk, const std::wstring& source) {
  const std::wstring staging = source + kCopyBackSuffix;
  // A folder of that name is not ours to delete, and copying into it would nest the copy.
  if (platform_.GetAttributes(staging) != junction::kInvalidAttributes) return 183;  // ERROR_ALREADY_EXISTS
  const int copied = ShellCopy(ramDisk, staging);
  if (copied == 0) {
    const int renamed = ShellRename(staging, source);
    if (renamed == 0) return 0;
    ShellDelete(staging);
    return renamed;
  }
  // Whatever part was copied is a copy of what the RAM-disk folder still holds.
  if (platform_.GetAttributes(staging) != junction::kInvalidAttributes) ShellDelete(staging);
  return copied;
}

int32_t JunctionManager::RemoveJunctions(const std::vector<std::wstring>& paths) {
  if (busy_) return JunctionStatusCode(js::kBusy);
  BusyScope busy(*this);
  _status = js::kSuccess;
  for (const std::wstring& path : paths) {
    const auto pdata = _data.find(path);
    if (pdata == _data.end()) {
      _status = js::kNotInList;
    } else {
      RemoveEntry(pdata);
    }
  }
  return JunctionStatusCode(_status);
}

int32_t JunctionManager::RemoveAll() {
  if (busy_) return JunctionStatusCode(js::kBusy);
  BusyScope busy(*this);
  _status = js::kSuccess;
  for (auto pdata = _data.begin(); pdata != _data.end();) pdata = RemoveEntry(pdata);
  return JunctionStatusCode(_status);
}

int32_t JunctionManager::SynchronizeAll() {
  if (busy_) return JunctionStatusCode(js::kBusy);
  BusyScope busy(*this);
  _status = js::kSuccess;
  for (const auto& [source, paths] : _data) {
    // Only into the backup as the move left it: a link in its place, or a missing backup
    // that the copy would make wherever its path now leads, is not written.
    if (LeadsElsewhere(paths.first, paths.second) || !IsDirectory(paths.second) ||
        ShellCopy(paths.first + L"\\*.*", paths.second) != 0) {
      _status = js::kSyncFailed;
    }
  }
  return JunctionStatusCode(_status);
}
