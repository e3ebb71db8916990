/*
 * Opens, renames and deletes image files as ordinary POSIX files, converting each counted UTF-16
 * path to UTF-8 first. Opens refuse a symbolic link in the name's last place through O_NOFOLLOW
 * and pass the result through CheckOpenedImageFile, and files of an uncached mode accept only
 * sector-aligned transfers into aligned buffers. FaultyImageFileSystem wraps each opened file so
 * reads and writes can fail on request, counts writes, flushes, creations, deletes and renames as
 * changes, and at a chosen change simulates a crash by restoring the bytes and sizes recorded
 * before each unflushed write.
 */
#include "posix_image_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

using namespace status;

namespace {

// Any errno not listed becomes kUnsuccessful, so callers cannot tell those errors apart.
NtStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kObjectNameNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kAccessDenied;
    case ENOMEM:
      return kInsufficientResources;
    case EINVAL:
      return kInvalidParameter;
    case ELOOP:  // O_NOFOLLOW met a link where the file should be
      return kReparsePointNotResolved;
    case EEXIST:
      return kObjectNameCollision;
    default:
      return kUnsuccessful;
  }
}

// Windows' rule for a handle opened without the cache: whole sectors at sector offsets,
// into an aligned buffer.
bool UncachedTransferAllowed(uint64_t offset, const void* buffer, uint32_t length) {
  // All three conditions must hold; a zero length passes the length test, since zero is a multiple
  // of any size.
  return offset % kUncachedSectorSize == 0 && length % kUncachedSectorSize == 0 &&
         reinterpret_cast<uintptr_t>(buffer) % kUncachedBufferAlignment == 0;
}

class PosixFile final : public ImageFile {
 public:
  PosixFile(int fd, bool uncached) : fd_(fd), uncached_(uncached) {}

  // pread may return fewer bytes than asked, so the loop resumes at done; EINTR is retried, and
  // zero bytes means the end, so a read running past the end succeeds with *bytes_read short of
  // length.
  NtStatus Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* bytes_read) override {
    *bytes_read = 0;
    // pread takes a signed off_t, so an offset above INT64_MAX is refused before the cast.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return kInvalidParameter;
    if (uncached_ && !UncachedTransferAllowed(offset, buffer, length)) return kInvalidParameter;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < length) {
      ssize_t got = pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
      // A failure after partial progress still reports the bytes already read.
      if (got < 0) {
        if (errno == EINTR) continue;
        *bytes_read = done;
        return StatusFromErrno(errno);
      }
      if (got == 0) break;
      done += static_cast<uint32_t>(got);
    }
    *bytes_read = done;
    // As on Windows: a read that starts at or after the end finds nothing.
    return done == 0 && length != 0 ? kEndOfFile : kSuccess;
  }

  // Comparing against INT64_MAX - length keeps offset + length representable as off_t: offset
  // INT64_MAX - 10 with length 20 is refused.
  NtStatus Write(uint64_t offset, const void* buffer, uint32_t length) override {
    if (offset > static_cast<uint64_t>(INT64_MAX) - length) return kInvalidParameter;
    if (uncached_ && !UncachedTransferAllowed(offset, buffer, length)) return kInvalidParameter;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    // pwrite may write less than asked, so the loop continues from done until every byte is
    // written or an error returns.
    while (done < length) {
      ssize_t put = pwrite(fd_, in + done, length - done, static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno == ENOSPC ? kUnsuccessful : StatusFromErrno(errno);
      }
      done += static_cast<uint32_t>(put);
    }
    return kSuccess;
  }

  // fdatasync forces the file's data to the device; no other call here does.
  NtStatus Flush() override { return fdatasync(fd_) == 0 ? kSuccess : StatusFromErrno(errno); }

  // Close ends the object's life: it closes the descriptor, ignoring any error, and deletes this,
  // so the caller must not touch the file afterwards.
  void Close() override {
    close(fd_);
    delete this;
  }

 private:
  // Private so a PosixFile is destroyed only through Close.
  ~PosixFile() = default;
  int fd_;
  bool uncached_;
};

// A rename is durable once the folder that holds it is.
void SyncFolderOf(const std::string& path) {
  // The folder is everything before the last slash: a/b/img gives a/b, /img gives /, and a bare
  // img gives the current folder.
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failing to open or sync the folder is ignored; the rename has already happened.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The files' protection: their owner (the system's rights, in the kernel) and nobody else.
constexpr mode_t kImageFileMode = 0600;

// The checks of an open file: a link in its place never opens (O_NOFOLLOW); a second name
// is refused as the kernel refuses it.
NtStatus CheckOpenFile(int fd) {
  struct stat info {};
  // fstat describes the open descriptor itself, so the checks apply to exactly the file that was
  // opened.
  if (fstat(fd, &info) != 0) return StatusFromErrno(errno);
  return CheckOpenedImageFile(info.st_nlink, S_ISLNK(info.st_mode));
}

// Looks up the name itself (a link, not what it points to) and checks it as an open file
// would be; *identity tells the file found, to act on that file only.
NtStatus CheckName(const std::string& name, struct stat* identity) {
  // O_PATH opens the name without reading or writing it, and with O_NOFOLLOW a symbolic link is
  // opened as the link itself, so fstat reports it as a link and the check can refuse it.
  int fd = open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  NtStatus status = fstat(fd, identity) == 0 ? kSuccess : StatusFromErrno(errno);
  if (Succeeded(status)) status = CheckOpenedImageFile(identity->st_nlink, S_ISLNK(identity->st_mode));
  close(fd);
  return status;
}

// POSIX cannot remove a name through a descriptor: the name is removed only while it still
// names the file that was checked, the nearest a host comes to the kernel's delete on the
// checked handle.
bool StillNames(const std::string& name, const struct stat& identity) {
  struct stat now {};
  // Device and inode together identify a file; lstat rather than stat, so a link put in the name's
  // place has its own identity and fails the match.
  return lstat(name.c_str(), &now) == 0 && now.st_dev == identity.st_dev && now.st_ino == identity.st_ino;
}

}  // namespace

bool Utf16PathToUtf8(const char16_t* path, uint32_t path_chars, std::string* utf8) {
  utf8->clear();
  for (uint32_t i = 0; i < path_chars; ++i) {
    uint32_t c = path[i];
    // A NUL inside the counted length is refused, since the UTF-8 name goes to C calls that would
    // stop at it.
    if (c == 0) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= path_chars || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) return false;
      // Example: 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      // A low surrogate with no high one before it is unpaired.
      return false;
    }
    // The thresholds choose one to four bytes; for example 0xE9 is below 0x800 and becomes 0xC3
    // 0xA9.
    if (c < 0x80) {
      utf8->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      utf8->push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      utf8->push_back(static_cast<char>(0xE0 | (c >> 12)));
      utf8->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      utf8->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      utf8->push_back(static_cast<char>(0xF0 | (c >> 18)));
      utf8->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      utf8->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      utf8->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

NtStatus PosixImageFileSystem::Open(const char16_t* path, uint32_t path_chars, Mode mode, ImageFile** file) {
  *file = nullptr;
  std::string name;
  if (!Utf16PathToUtf8(path, path_chars, &name)) return kInvalidParameter;
  // Only kRead opens read-only; every other mode, kProbe included, opens read-write.
  const int flags = (mode == Mode::kRead ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC;
  // kCreate removes any existing file first so the exclusive open below makes a new one; a missing
  // file is no error.
  if (mode == Mode::kCreate && unlink(name.c_str()) != 0 && errno != ENOENT) return StatusFromErrno(errno);
  int fd = -1;
  bool created = false;
  if (mode == Mode::kCreate || mode == Mode::kOpenForWrite) {
    fd = open(name.c_str(), flags | O_CREAT | O_EXCL, kImageFileMode);
    created = fd >= 0;
    // kOpenForWrite falls back to opening the existing file on EEXIST, while kCreate fails on any
    // error; created is true only when this call made the file.
    if (fd < 0 && (mode == Mode::kCreate || errno != EEXIST)) return StatusFromErrno(errno);
  }
  // Other modes open only an existing file, without O_CREAT.
  if (fd < 0) fd = open(name.c_str(), flags);
  if (fd < 0) return StatusFromErrno(errno);
  NtStatus status = CheckOpenFile(fd);
  // Exactly the owner, whatever the umask took away or an older file was given.
  const bool writes = mode == Mode::kCreate || mode == Mode::kOpenForWrite || mode == Mode::kUpdate;
  // fchmod runs only after the checks pass, so a refused file is never changed.
  if (Succeeded(status) && (created || writes) && fchmod(fd, kImageFileMode) != 0) status = StatusFromErrno(errno);
  // On any failure the descriptor is closed here and *file stays null.
  if (!Succeeded(status)) {
    close(fd);
    return status;
  }
  *file = new PosixFile(fd, uncached_[static_cast<int>(mode)]);
  return kSuccess;
}

NtStatus PosixImageFileSystem::Rename(const char16_t* from, uint32_t from_chars, const char16_t* to,
                                      uint32_t to_chars) {
  std::string source;
  std::string target;
  if (!Utf16PathToUtf8(from, from_chars, &source) || !Utf16PathToUtf8(to, to_chars, &target)) {
    return kInvalidParameter;
  }
  struct stat identity {};
  // The source is checked as an open file would be, then its identity compared again just before
  // the rename; a file replaced in between is reported not found.
  const NtStatus status = CheckName(source, &identity);
  if (!Succeeded(status)) return status;
  if (!StillNames(source, identity)) return kObjectNameNotFound;
  if (rename(source.c_str(), target.c_str()) != 0) return StatusFromErrno(errno);
  // The target's folder is synced so the new name lasts; a failed sync does not change the result.
  SyncFolderOf(target);
  return kSuccess;
}

NtStatus PosixImageFileSystem::Delete(const char16_t* path, uint32_t path_chars) {
  std::string name;
  if (!Utf16PathToUtf8(path, path_chars, &name)) return kInvalidParameter;
  struct stat identity {};
  const NtStatus status = CheckName(name, &identity);
  if (!Succeeded(status)) return status;
  if (!StillNames(name, identity)) return kObjectNameNotFound;
  // The same check and identity match as Rename guard the unlink.
  return unlink(name.c_str()) == 0 ? kSuccess : StatusFromErrno(errno);
}

// Every call consults the owner's shared counters and fault settings, so counts and crash state
// span all open files.
class FaultyImageFileSystem::File final : public ImageFile {
 public:
  File(FaultyImageFileSystem& owner, ImageFile* inner, std::string path)
      : owner_(owner), inner_(inner), path_(std::move(path)) {}

  NtStatus Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* bytes_read) override {
    // The counter advances even for reads that then fail; reads are never blocked by a crash, only
    // changes are.
    uint64_t index = owner_.reads_++;
    *bytes_read = 0;
    if (index == owner_.fail_read_index_) return owner_.fail_read_status_;
    // The size rule is off while its status is kSuccess, the default.
    if (owner_.fail_reads_of_status_ != kSuccess && length >= owner_.fail_reads_of_) {
      return owner_.fail_reads_of_status_;
    }
    return inner_->Read(offset, buffer, length, bytes_read);
  }

  NtStatus Write(uint64_t offset, const void* buffer, uint32_t length) override {
    uint64_t index = owner_.writes_.size();
    // Each write is recorded before any fault decision, so writes() includes writes that failed.
    owner_.writes_.push_back({offset, length});
    // Both injected write failures return before Change, so they count no change and write
    // nothing.
    if (index == owner_.fail_write_index_) return owner_.fail_write_index_status_;
    // Overlap test: a write meets [begin, end) when it starts before end and ends after begin;
    // with 100 and 200, a 20-byte write at 190 fails and one at 200 does not.
    if (owner_.fail_write_status_ != kSuccess && offset < owner_.fail_write_end_ &&
        offset + length > owner_.fail_write_begin_) {
      return owner_.fail_write_status_;
    }
    uint32_t kept = 0;
    // The torn write is the one reached at the crash point: only its first kept bytes land, after
    // an undo record is taken, so UndoUnflushed restores them with every other unflushed write.
    if (owner_.TornWrite(length, &kept)) {
      owner_.RememberBeforeWrite(path_, offset, kept);
      if (kept != 0) inner_->Write(offset, buffer, kept);
      owner_.UndoUnflushed();
      return kDeviceNotConnected;
    }
    if (!owner_.Change()) return kDeviceNotConnected;
    // The undo is taken before the inner write so it holds the old bytes.
    owner_.RememberBeforeWrite(path_, offset, length);
    return inner_->Write(offset, buffer, length);
  }

  NtStatus Flush() override {
    if (!owner_.Change()) return kDeviceNotConnected;
    // Records are dropped by path, so writes made to this file through any other handle become
    // durable too.
    owner_.ForgetUnflushed(path_);
    return inner_->Flush();
  }

  void Close() override {
    inner_->Close();
    // open_files() lets tests find handles left open.
    --owner_.open_files_;
    delete this;
  }

 private:
  ~File() = default;
  FaultyImageFileSystem& owner_;
  ImageFile* inner_;
  std::string path_;
};

// Example: a file of 100 bytes and a 20-byte write at 90 save 10 bytes and size 100, so undoing
// restores them and truncates back to 100.
void FaultyImageFileSystem::RememberBeforeWrite(const std::string& path, uint64_t offset, uint32_t length) {
  Undo undo{path, offset, {}, 0};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // If the file cannot be opened no record is kept, and that write is never undone.
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0) undo.size_before = static_cast<uint64_t>(info.st_size);
  if (offset < undo.size_before) {
    undo.bytes.resize(std::min<uint64_t>(length, undo.size_before - offset));
    // A failed read leaves bytes empty, so the undo only truncates to the old size.
    if (pread(fd, undo.bytes.data(), undo.bytes.size(), static_cast<off_t>(offset)) < 0) undo.bytes.clear();
  }
  close(fd);
  unflushed_.push_back(std::move(undo));
}

void FaultyImageFileSystem::ForgetUnflushed(const std::string& path) {
  // Records match by the exact path string, so one file named two ways is tracked as two.
  std::erase_if(unflushed_, [&](const Undo& undo) { return undo.path == path; });
}

void FaultyImageFileSystem::UndoUnflushed() {
  if (!keep_unflushed_) {
    // Newest first, so where two writes hit the same bytes the older record is written last and
    // the file returns to its state before both.
    for (auto undo = unflushed_.rbegin(); undo != unflushed_.rend(); ++undo) {
      int fd = open(undo->path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) continue;
      if (!undo->bytes.empty()) {
        (void)!pwrite(fd, undo->bytes.data(), undo->bytes.size(), static_cast<off_t>(undo->offset));
      }
      (void)!ftruncate(fd, static_cast<off_t>(undo->size_before));
      close(fd);
    }
  }
  // Cleared either way, so a second call has nothing to undo.
  unflushed_.clear();
}

bool FaultyImageFileSystem::Change() {
  if (crashed_) return false;
  // With changes_ at 0, CrashAfter(2) lets two changes through and fails the third, undoing
  // unflushed writes at that moment.
  if (changes_ == crash_steps_) {
    crashed_ = true;
    UndoUnflushed();
    return false;
  }
  ++changes_;
  return true;
}

bool FaultyImageFileSystem::TornWrite(uint32_t length, uint32_t* kept) {
  // Torn only at the crash point and only when torn_bytes_ is below the length; otherwise the
  // write reaches Change, which crashes with nothing written.
  if (crashed_ || changes_ != crash_steps_ || torn_bytes_ >= length) return false;
  crashed_ = true;
  *kept = torn_bytes_;
  return true;
}

NtStatus FaultyImageFileSystem::Delete(const char16_t* path, uint32_t path_chars) {
  // Counted first, so a delete that then fails still counts.
  if (!Change()) return kDeviceNotConnected;
  std::string name;
  // Pending records for the name are dropped so a crash cannot write old bytes into a later file
  // of that name.
  if (Utf16PathToUtf8(path, path_chars, &name)) ForgetUnflushed(name);
  return PosixImageFileSystem::Delete(path, path_chars);
}

// The rename itself is durable at once (the kernel flushes it); unflushed writes of the file
// go with it to its new name.
NtStatus FaultyImageFileSystem::Rename(const char16_t* from, uint32_t from_chars, const char16_t* to,
                                       uint32_t to_chars) {
  if (!Change()) return kDeviceNotConnected;
  const NtStatus status = PosixImageFileSystem::Rename(from, from_chars, to, to_chars);
  std::string source;
  std::string target;
  if (Succeeded(status) && Utf16PathToUtf8(from, from_chars, &source) && Utf16PathToUtf8(to, to_chars, &target)) {
    // Records at the target are dropped because that file was replaced; the source's records move
    // to the target so a crash rolls back the renamed file.
    ForgetUnflushed(target);
    for (Undo& undo : unflushed_) {
      if (undo.path == source) undo.path = target;
    }
  }
  return status;
}

NtStatus FaultyImageFileSystem::Open(const char16_t* path, uint32_t path_chars, Mode mode, ImageFile** file) {
  *file = nullptr;
  // An injected open failure is checked first and counts no change.
  NtStatus failure = open_failure_[static_cast<int>(mode)];
  if (failure != kSuccess) return failure;
  // Creating a file (or emptying one) changes the disk; after the crash nothing does.
  if (mode == Mode::kCreate && !Change()) return kDeviceNotConnected;
  // After a crash, write opens of an existing file fail without counting a change; kRead and
  // kProbe still open.
  if ((mode == Mode::kOpenForWrite || mode == Mode::kUpdate) && crashed_) return kDeviceNotConnected;
  ImageFile* inner = nullptr;
  NtStatus status = PosixImageFileSystem::Open(path, path_chars, mode, &inner);
  if (!Succeeded(status)) return status;
  std::string name;
  // The base Open already converted this path successfully, so the result is not checked again.
  Utf16PathToUtf8(path, path_chars, &name);
  if (mode == Mode::kCreate) ForgetUnflushed(name);  // emptied: nothing of it to undo
  *file = new File(*this, inner, std::move(name));
  ++open_files_;
  return kSuccess;
}

}  // namespace mv
