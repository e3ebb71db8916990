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
  // Returns once every byte written so far is on the device, whatever the cache holds.
  virtual NtStatus Flush() = 0;
  // Ends the use of the object; it must not be touched afterwards.
  virtual void Close() = 0;

 protected:
  ~ImageFile() = default;
};

// Paths are counted UTF-16 (length in characters), not terminated. Writes are not forced
// to the device one by one: what must be there before the next step is flushed.
//
// An image holds the raw volume, which only the system and administrators may read, and the
// driver writes it with the system's rights. So every implementation:
// - makes the files it creates readable and writable by the system and administrators only,
//   whatever the folder would pass on, and gives an existing file it opens to write the same
//   protection (a save puts right an image made before);
// - opens the name itself, never what a link there points to, and refuses a file that
//   CheckOpenedImageFile refuses, on every open, the delete and the rename's source;
// - deletes and renames through the handle it checked, never by a second lookup of the name;
// - for kCreate, takes away whatever name is already there (link or file, never the file a
//   link points to) and creates a new file in its place.
class ImageFileSystem {
 public:
  enum class Mode : uint8_t {
    kProbe,         // open an existing file (all access, read sharing): tells whether it exists
    kOpenForWrite,  // open-if, exclusive: a file to write, made if it is not there
    kCreate,        // create or overwrite, exclusive: a new image or journal
    kRead,          // open an existing file to read it (an image to load, a journal to replay)
    kUpdate,        // open an existing file to change it, exclusive (a journal's image)
  };
  static constexpr int kModeCount = 5;
  virtual NtStatus Open(const char16_t* path, uint32_t path_chars, Mode mode, ImageFile** file) = 0;
  virtual NtStatus Delete(const char16_t* path, uint32_t path_chars) = 0;
  // Puts `from` in the place of `to` in one step, replacing a file there; on the device
  // once it returns, so a crash leaves one of the two files at `to`, never a mix.
  virtual NtStatus Rename(const char16_t* from, uint32_t from_chars, const char16_t* to, uint32_t to_chars) = 0;

 protected:
  ~ImageFileSystem() = default;
};

namespace status {
constexpr NtStatus kTooManyLinks = static_cast<NtStatus>(0xC0000265);
constexpr NtStatus kReparsePointNotResolved = static_cast<NtStatus>(0xC0000280);
}  // namespace status

// Whether a file just opened may be used as an image, journal or new image: a reparse point
// (a link planted in its place) would send the kernel's reads and writes to another file,
// and a second name (a hard link made elsewhere) would let whoever made it read the volume
// past the file's protection.
constexpr NtStatus CheckOpenedImageFile(uint64_t link_count, bool reparse_point) {
  if (reparse_point) return status::kReparsePointNotResolved;
  if (link_count > 1) return status::kTooManyLinks;
  return status::kSuccess;
}

// The only answers of an open that mean the file is not there; any other failure (in use,
// access denied) says nothing about whether it exists.
constexpr bool FileNotFound(NtStatus status) {
  return status == status::kObjectNameNotFound || status == status::kObjectPathNotFound;
}

// Whether the kernel opens a mode's files without the system cache. On Windows such a
// handle takes only offsets and lengths that are whole sectors, into aligned buffers, and
// refuses the rest with kInvalidParameter; the host port applies the same rule to these
// modes, so image code that Windows would refuse fails the host tests too. Every mode is
// cached: a chunked image's header, slot table and data area are never sector-aligned.
constexpr bool OpensUncached(ImageFileSystem::Mode) { return false; }
// The strictest sector size a volume may have, and the buffer alignment that goes with it.
constexpr uint32_t kUncachedSectorSize = 4096;
constexpr uint32_t kUncachedBufferAlignment = 512;

}  // namespace mv
