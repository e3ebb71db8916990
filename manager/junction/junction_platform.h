// What JunctionManager needs from the file system and the shell, behind a seam so that its
// logic (nesting, status codes, undo on failure, the file) is tested with a fake.
#pragma once

#include <stdint.h>

#include <string>

namespace junction {

// Shell file operations as SHFileOperationW numbers them.
constexpr unsigned kFoCopy = 2;
constexpr unsigned kFoDelete = 3;
constexpr unsigned kFoRename = 4;

constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;
constexpr uint32_t kAttributeHidden = 0x02;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeReparsePoint = 0x400;

class JunctionPlatform {
 public:
  virtual ~JunctionPlatform() = default;

  // The shell's file operation on one from path and, except for a delete, one to path;
  // returns the shell's result (0 = success, 1223 = cancelled by the user).
  virtual int ShellFileOperation(unsigned operation, const std::wstring& from, const std::wstring& to) = 0;
  // Makes a directory junction at `source` pointing to `target`; 0 = success.
  virtual int MakeJunction(const std::wstring& source, const std::wstring& target) = 0;
  // Removes the junction at `path` itself (a directory reparse point), never following it
  // to its target; 0 = success.
  virtual int RemoveJunction(const std::wstring& path) = 0;
  // Where the junction at `path` points (an absolute path without a trailing backslash);
  // empty when `path` is no junction or its target cannot be read.
  virtual std::wstring JunctionTarget(const std::wstring& path) = 0;
  // True when `path` is a link: a junction or a symbolic link (not another kind of reparse
  // point, such as a cloud file's placeholder folder).
  virtual bool IsLink(const std::wstring& path) = 0;
  // The path's attributes, or kInvalidAttributes when they cannot be read.
  virtual uint32_t GetAttributes(const std::wstring& path) = 0;
  virtual bool SetAttributes(const std::wstring& path, uint32_t attributes) = 0;
  virtual bool CreateFolder(const std::wstring& path) = 0;
  // The current user's roaming application-data folder, without a trailing backslash.
  virtual std::wstring AppDataFolder() = 0;
  // The whole content of a file as bytes; false when it cannot be opened.
  virtual bool ReadFileBytes(const std::wstring& path, std::string& bytes) = 0;
  // Writes bytes, truncating the file or appending to it; false when it cannot be opened
  // or written.
  virtual bool WriteFileBytes(const std::wstring& path, const std::string& bytes, bool append) = 0;
  // Puts the file `from` in the place of `to`, replacing it in one step and written through
  // to the disk; false when that failed (then `to` is as it was).
  virtual bool MoveFileOver(const std::wstring& from, const std::wstring& to) = 0;
  // The next value of a pseudo-random generator seeded once per process with the time.
  virtual uint32_t Random() = 0;
};

}  // namespace junction
