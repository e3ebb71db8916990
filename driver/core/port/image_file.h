// Files for the image code. The kernel layer implements these with Zw calls on native
// paths ("\??\C:\..."); native tests with ordinary files.
#pragma once

#include <stdint.h>

#include "memvault_protocol.h"

namespace mv {

// One open file. Offsets are absolute; every call is synchronous.
class ImageFile {
 public:
  // Reads up to `length` bytes; *bytes_read tells how many arrived (0 at end of file,
  // with kSuccess or kEndOfFile).
  virtual NtStatus Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* bytes_read) = 0;
  virtual NtStatus Write(uint64_t offset, const void* buffer, uint32_t length) = 0;
  // Ends the use of the object; it must not be touched afterwards.
  virtual void Close() = 0;

 protected:
  ~ImageFile() = default;
};

// Paths are counted UTF-16 (length in characters), not terminated.
class ImageFileSystem {
 public:
  enum class Mode : uint8_t {
    kProbe,         // open an existing file (all access, read sharing): tells whether it exists
    kOpenForWrite,  // open-if, exclusive, write-through: update an existing image
    kCreate,        // create or overwrite, exclusive, write-through: a new image
  };
  virtual NtStatus Open(const char16_t* path, uint32_t path_chars, Mode mode, ImageFile** file) = 0;
  virtual NtStatus Delete(const char16_t* path, uint32_t path_chars) = 0;

 protected:
  ~ImageFileSystem() = default;
};

}  // namespace mv
