// A fresh folder under the Windows temporary folder, deleted with its content at the end.
#pragma once

#include <windows.h>

#include <string>

// Each TempFolder creates its folder in the constructor and removes it with all its content in the
// destructor. Copying is deleted, so only one object removes a given folder.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    // GetTempPathW returns a path ending in a backslash, so no separator is added here. The
    // process id and the counter keep names apart, for example mvtest1234_1 and then mvtest1234_2
    // for the next object in the same process.
    path_ = std::wstring(base) + L"mvtest" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++count_);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() { DeleteTree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& path() const { return path_; }
  // Each wide character is copied into one char.
  std::string narrow() const { return std::string(path_.begin(), path_.end()); }

  // Deletion is depth-first. The "." and ".." entries are skipped, because following them would
  // recurse into the folder itself or its parent.
  static void DeleteTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + name;
        // Attributes are reset first, because a read-only file or folder would refuse deletion.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          DeleteTree(child);
        } else {
          DeleteFileW(child.c_str());
        }
      } while (FindNextFileW(find, &entry));
      FindClose(find);
    }
    // RemoveDirectoryW only removes an empty folder, so this runs after the loop has deleted the
    // content.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
  }

 private:
  // count_ is shared by all instances in the process, and each constructor raises it by one.
  static inline int count_ = 0;
  std::wstring path_;
};

// CREATE_ALWAYS truncates an existing file. The function returns true only if the write succeeded
// and every byte was written.
inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

// The file is read in 4096-byte chunks until ReadFile reports zero bytes. A file that cannot be
// opened returns the marker text "<missing>" instead of an empty string.
inline std::string ReadBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

// A path that does not exist gives INVALID_FILE_ATTRIBUTES, so the function returns false for it.
inline bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
