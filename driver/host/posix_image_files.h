// Image files on a host: the core's file interface over ordinary POSIX files, for tests,
// tools and benchmarks. Paths arrive as counted UTF-16 and are opened as UTF-8.
// Writes are not forced through to the device (the kernel's write-through is a property
// of its files, not of the image code).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "port/image_file.h"

namespace mv {

// UTF-8 of a counted UTF-16 path; false on an unpaired surrogate or an embedded NUL.
bool Utf16PathToUtf8(const char16_t* path, uint32_t path_chars, std::string* utf8);

class PosixImageFileSystem : public ImageFileSystem {
 public:
  NtStatus Open(const char16_t* path, uint32_t path_chars, Mode mode, ImageFile** file) override;
  NtStatus Delete(const char16_t* path, uint32_t path_chars) override;

 protected:
  ~PosixImageFileSystem() = default;
};

// The plain host file system, for tools and benchmarks.
class HostImageFileSystem final : public PosixImageFileSystem {};

// The host file system with failures on request, for tests of the error paths. Counts
// and records what the image code does to the files.
class FaultyImageFileSystem final : public PosixImageFileSystem {
 public:
  struct WriteRecord {
    uint64_t offset;
    uint32_t length;
  };

  NtStatus Open(const char16_t* path, uint32_t path_chars, Mode mode, ImageFile** file) override;

  // Opening in `mode` fails with `status` (status::kSuccess: opens normally).
  void FailOpen(Mode mode, NtStatus status) { open_failure_[static_cast<int>(mode)] = status; }
  // Read number `index` (0-based, counted over all files) fails with `status`.
  void FailRead(uint64_t index, NtStatus status) {
    fail_read_index_ = index;
    fail_read_status_ = status;
  }
  // Every read that asks for at least `length` bytes fails with `status`.
  void FailReadsOfAtLeast(uint32_t length, NtStatus status) {
    fail_reads_of_ = length;
    fail_reads_of_status_ = status;
  }
  // Write number `index` (0-based, counted over all files since the last ClearRecords)
  // fails with `status`.
  void FailWrite(uint64_t index, NtStatus status) {
    fail_write_index_ = index;
    fail_write_index_status_ = status;
  }
  // Writes that touch [offset, offset + length) fail with `status`.
  void FailWritesTouching(uint64_t offset, uint64_t length, NtStatus status) {
    fail_write_begin_ = offset;
    fail_write_end_ = offset + length;
    fail_write_status_ = status;
  }

  uint64_t reads() const { return reads_; }
  const std::vector<WriteRecord>& writes() const { return writes_; }
  uint64_t open_files() const { return open_files_; }
  void ClearRecords() {
    reads_ = 0;
    writes_.clear();
  }

 private:
  class File;
  friend class File;

  NtStatus open_failure_[3] = {status::kSuccess, status::kSuccess, status::kSuccess};
  uint64_t fail_read_index_ = UINT64_MAX;
  NtStatus fail_read_status_ = status::kSuccess;
  uint32_t fail_reads_of_ = UINT32_MAX;
  NtStatus fail_reads_of_status_ = status::kSuccess;
  uint64_t fail_write_begin_ = 0;
  uint64_t fail_write_end_ = 0;
  NtStatus fail_write_status_ = status::kSuccess;
  uint64_t fail_write_index_ = UINT64_MAX;
  NtStatus fail_write_index_status_ = status::kSuccess;
  uint64_t reads_ = 0;
  std::vector<WriteRecord> writes_;
  uint64_t open_files_ = 0;
};

}  // namespace mv
