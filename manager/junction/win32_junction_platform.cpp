/*
 * Carries out JunctionPlatform's calls on Win32. Folder copies, moves and deletes go through
 * SHFileOperationW, with the owner window disabled while they run. A junction is made by creating
 * an empty folder and setting on it the mount-point reparse request built by MountPointBuffer; it
 * is read back with FSCTL_GET_REPARSE_POINT and MountPointTarget. The file-local Handle closes
 * every opened handle at scope exit. The other members wrap single attribute, folder and file
 * calls, returning Win32 error codes or bools.
 */
#include "junction/win32_junction_platform.h"

#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>
#include <winioctl.h>

#include <time.h>

#include <random>

#include "junction/mount_point_buffer.h"

namespace junction {

namespace {

// Counted in characters; a name may use at most 258 of them, so that the two terminating zeros
// still fit.
constexpr size_t kShellBufferChars = 260;
constexpr FILEOP_FLAGS kShellFlags = FOF_NOCONFIRMATION | FOF_SIMPLEPROGRESS | FOF_NOCONFIRMMKDIR;

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  // CloseHandle may overwrite the last error, so it is saved and restored: a caller reading
  // GetLastError after a failed call gets that call's error, not the close's.
  ~Handle() {
    if (valid()) {
      const DWORD error = GetLastError();
      CloseHandle(handle_);
      SetLastError(error);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // CreateFileW fails with INVALID_HANDLE_VALUE, other calls with null; both count as invalid.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

int Win32JunctionPlatform::ShellFileOperation(unsigned operation, const std::wstring& from, const std::wstring& to) {
  // Each buffer is a list of one name ended by two zero characters.
  if (from.size() > kShellBufferChars - 2 || to.size() > kShellBufferChars - 2) return ERROR_FILENAME_EXCED_RANGE;
  wchar_t fromList[kShellBufferChars] = {};
  wchar_t toList[kShellBufferChars] = {};
  // copy writes no terminator; the zero-filled arrays supply both zeros, e.g. a 4-character name
  // leaves indexes 4 and 5 zero.
  from.copy(fromList, from.size());
  to.copy(toList, to.size());

  // The owner stays disabled for the whole operation, and is enabled again only if it was
  // enabled before (a modal box above it keeps it disabled).
  HWND owner = owner_ != nullptr && IsWindow(owner_) ? owner_ : nullptr;
  // False when there is no live owner or it was already disabled; then its state is left alone on
  // both sides of the call.
  const bool reenable = owner != nullptr && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  SHFILEOPSTRUCTW op = {};
  op.hwnd = owner;
  op.wFunc = operation;
  op.pFrom = fromList;
  // A delete has no destination list.
  op.pTo = operation == FO_DELETE ? nullptr : toList;
  op.fFlags = kShellFlags;
  op.lpszProgressTitle = L"Valtor RAMDisk";
  // Zero on success, otherwise the shell's own error code, passed up unchanged.
  const int result = SHFileOperationW(&op);
  if (reenable) EnableWindow(owner, TRUE);
  // A cancel may come back as success with the abort flag set; a half-made copy must not
  // count as done.
  if (result == 0 && op.fAnyOperationsAborted) return ERROR_CANCELLED;
  return result;
}

// `source` must not exist yet, or CreateDirectoryW fails and its error is returned. An empty
// request, meaning MountPointBuffer rejected `target`, fails before anything on disk changes.
int Win32JunctionPlatform::MakeJunction(const std::wstring& source, const std::wstring& target) {
  const std::vector<uint8_t> request = MountPointBuffer(target);
  if (request.empty()) return ERROR_INVALID_PARAMETER;
  if (!CreateDirectoryW(source.c_str(), nullptr)) return static_cast<int>(GetLastError());

  DWORD error = ERROR_SUCCESS;
  {
    // The inner braces close this handle before the cleanup below tries to remove the folder.
    // Backup semantics lets a directory be opened at all, and the reparse flag opens the folder
    // itself rather than anything it points to.
    Handle folder(CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD returned = 0;
    if (!folder.valid()) {
      error = GetLastError();
    } else if (!DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, const_cast<uint8_t*>(request.data()),
                                static_cast<DWORD>(request.size()), nullptr, 0, &returned, nullptr)) {
      error = GetLastError();
    }
  }
  // The empty folder made for the junction must not stay in the way of the user's folder.
  if (error != ERROR_SUCCESS) RemoveDirectoryW(source.c_str());
  return static_cast<int>(error);
}

// A plain folder gives ERROR_NOT_A_REPARSE_POINT, so even an empty real folder is left in place.
int Win32JunctionPlatform::RemoveJunction(const std::wstring& path) {
  // RemoveDirectoryW removes a reparse point itself and never touches its target.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return ERROR_NOT_A_REPARSE_POINT;
  if (!RemoveDirectoryW(path.c_str())) return static_cast<int>(GetLastError());
  return ERROR_SUCCESS;
}

// Returns empty when the path cannot be opened or holds no reparse point; only the `returned`
// bytes are parsed.
std::wstring Win32JunctionPlatform::JunctionTarget(const std::wstring& path) {
  Handle folder(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder.valid()) return std::wstring();
  std::vector<uint8_t> data(kMaxReparseBufferSize);
  DWORD returned = 0;
  if (!DeviceIoControl(folder.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                       &returned, nullptr)) {
    return std::wstring();
  }
  return MountPointTarget(data.data(), returned);
}

// FindFirstFileW reports the entry itself, not its target. Only junctions and symbolic links
// count, and a missing path gives false.
bool Win32JunctionPlatform::IsLink(const std::wstring& path) {
  // The find data carries the reparse tag of a reparse point in dwReserved0.
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(path.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT || entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK);
}

uint32_t Win32JunctionPlatform::GetAttributes(const std::wstring& path) {
  // INVALID_FILE_ATTRIBUTES when the path cannot be read.
  return GetFileAttributesW(path.c_str());
}

bool Win32JunctionPlatform::SetAttributes(const std::wstring& path, uint32_t attributes) {
  return SetFileAttributesW(path.c_str(), attributes) != 0;
}

bool Win32JunctionPlatform::CreateFolder(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) != 0;
}

std::wstring Win32JunctionPlatform::AppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  // Empty when the shell cannot resolve the current user's roaming application-data folder.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
  return path;
}

bool Win32JunctionPlatform::ReadFileBytes(const std::wstring& path, std::string& bytes) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  // Cleared only once the file is open; a read failure later leaves part of the file in `bytes`.
  bytes.clear();
  char chunk[4096];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr)) return false;
    // Zero bytes read marks the end of the file.
    if (read == 0) return true;
    bytes.append(chunk, read);
  }
}

bool Win32JunctionPlatform::WriteFileBytes(const std::wstring& path, const std::string& bytes, bool append) {
  // Appending opens or creates the file and writes at its end; otherwise an existing file is cut
  // to zero length.
  Handle file(CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    // Writes at most 64 KiB per call: 150000 bytes go out as 65536, 65536 and 18928.
    const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 65536 ? 65536 : bytes.size() - done);
    // A write that reports zero bytes would otherwise loop forever.
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  // A whole new file goes to the disk before it can replace the old one.
  return append || FlushFileBuffers(file.get()) != 0;
}

bool Win32JunctionPlatform::MoveFileOver(const std::wstring& from, const std::wstring& to) {
  // With write-through the call returns only after the move is on disk, and an existing `to` is
  // replaced.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

uint32_t Win32JunctionPlatform::Random() {
  // Seeded once, on the first call, from the current time in seconds; each later call continues
  // that one sequence.
  static std::mt19937 generator(static_cast<uint32_t>(time(nullptr)));
  return generator();
}

}  // namespace junction
