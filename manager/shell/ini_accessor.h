// Reads values from one INI file through the system's private-profile functions, growing
// its buffer until a value fits whole.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "shell/profile_api.h"

namespace gs {

class IniAccessor {
 public:
  explicit IniAccessor(ProfileApi& api) : api_(api) {}
  ~IniAccessor() { Close(); }
  IniAccessor(const IniAccessor&) = delete;
  IniAccessor& operator=(const IniAccessor&) = delete;

  bool IsOpen() const { return buffer_ != nullptr; }

  // Keeps the path and takes a first buffer; nothing is read yet.
  void Open(const std::string& path);

  // The value of `key` in `section`, or `fallback` when the file, section or key is missing.
  std::string ReadString(const char* section, const char* key, const std::string& fallback);

  // Asks the system to forget its cached copy of the file and releases the buffer.
  void Close();

  static constexpr uint32_t kInitialBufferSize = 128;

 private:
  ProfileApi& api_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  uint32_t size_ = 0;
};

}  // namespace gs
