#include "posix_image_files.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace mv {

using namespace status;

namespace {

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
    default:
      return kUnsuccessful;
  }
}

class PosixFile final : public ImageFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}

  NtStatus Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* bytes_read) override {
    *bytes_read = 0;
    if (offset > static_cast<uint64_t>(INT64_MAX)) return kInvalidParameter;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < length) {
      ssize_t got = pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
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

  NtStatus Write(uint64_t offset, const void* buffer, uint32_t length) override {
    if (offset > static_cast<uint64_t>(INT64_MAX) - length) return kInvalidParameter;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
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

  void Close() override {
    close(fd_);
    delete this;
  }

 private:
  ~PosixFile() = default;
  int fd_;
};

}  // namespace

bool Utf16PathToUtf8(const char16_t* path, uint32_t path_chars, std::string* utf8) {
  utf8->clear();
  for (uint32_t i = 0; i < path_chars; ++i) {
    uint32_t c = path[i];
    if (c == 0) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= path_chars || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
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
  int flags = O_RDWR | O_CLOEXEC;
  if (mode == Mode::kOpenForWrite) flags |= O_CREAT;
  if (mode == Mode::kCreate) flags |= O_CREAT | O_TRUNC;
  int fd = open(name.c_str(), flags, 0644);
  if (fd < 0) return StatusFromErrno(errno);
  *file = new PosixFile(fd);
  return kSuccess;
}

NtStatus PosixImageFileSystem::Delete(const char16_t* path, uint32_t path_chars) {
  std::string name;
  if (!Utf16PathToUtf8(path, path_chars, &name)) return kInvalidParameter;
  return unlink(name.c_str()) == 0 ? kSuccess : StatusFromErrno(errno);
}

class FaultyImageFileSystem::File final : public ImageFile {
 public:
  File(FaultyImageFileSystem& owner, ImageFile* inner) : owner_(owner), inner_(inner) {}

  NtStatus Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* bytes_read) override {
    uint64_t index = owner_.reads_++;
    *bytes_read = 0;
    if (index == owner_.fail_read_index_) return owner_.fail_read_status_;
    if (owner_.fail_reads_of_status_ != kSuccess && length >= owner_.fail_reads_of_) {
      return owner_.fail_reads_of_status_;
    }
    return inner_->Read(offset, buffer, length, bytes_read);
  }

  NtStatus Write(uint64_t offset, const void* buffer, uint32_t length) override {
    uint64_t index = owner_.writes_.size();
    owner_.writes_.push_back({offset, length});
    if (index == owner_.fail_write_index_) return owner_.fail_write_index_status_;
    if (owner_.fail_write_status_ != kSuccess && offset < owner_.fail_write_end_ &&
        offset + length > owner_.fail_write_begin_) {
      return owner_.fail_write_status_;
    }
    return inner_->Write(offset, buffer, length);
  }

  void Close() override {
    inner_->Close();
    --owner_.open_files_;
    delete this;
  }

 private:
  ~File() = default;
  FaultyImageFileSystem& owner_;
  ImageFile* inner_;
};

NtStatus FaultyImageFileSystem::Open(const char16_t* path, uint32_t path_chars, Mode mode, ImageFile** file) {
  *file = nullptr;
  NtStatus failure = open_failure_[static_cast<int>(mode)];
  if (failure != kSuccess) return failure;
  ImageFile* inner = nullptr;
  NtStatus status = PosixImageFileSystem::Open(path, path_chars, mode, &inner);
  if (!Succeeded(status)) return status;
  *file = new File(*this, inner);
  ++open_files_;
  return kSuccess;
}

}  // namespace mv
