// Image files on a host: the core's file interface over ordinary POSIX files, for tests,
// tools and benchmarks. Paths arrive as counted UTF-16 and are opened as UTF-8.
// Flush forces a file's bytes to the device; plain writes are not forced (the kernel's
// write-through is a property of its files, not of the image code). Files of the modes the
// kernel opens without the cache take only sector-aligned transfers, as on Windows.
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
  NtStatus Rename(const char16_t* from, uint32_t from_chars, const char16_t* to, uint32_t to_chars) override;

  // Whether files opened in `mode` follow the uncached rule; by default as the kernel opens them.
  void SetUncached(Mode mode, bool uncached) { uncached_[static_cast<int>(mode)] = uncached; }

 protected:
  ~PosixImageFileSystem() = default;

 private:
  bool uncached_[kModeCount] = {OpensUncached(Mode::kProbe), OpensUncached(Mode::kOpenForWrite),
                                OpensUncached(Mode::kCreate), OpensUncached(Mode::kRead),
                                OpensUncached(Mode::kUpdate)};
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
  NtStatus Delete(const char16_t* path, uint32_t path_chars) override;
  NtStatus Rename(const char16_t* from, uint32_t from_chars, const char16_t* to, uint32_t to_chars) override;

  // A crash after `steps` more changes: writes, flushes, deletes, renames and creations
  // count one each. The last write is cut to `torn_bytes` when that is less than its
  // length; every change after the crash fails with kDeviceNotConnected. At the crash
  // every write not yet flushed is undone, newest first, as a power cut may lose it.
  // With `keep_unflushed`, unflushed writes survive the crash instead (in order).
  void CrashAfter(uint64_t steps, uint32_t torn_bytes = UINT32_MAX, bool keep_unflushed = false) {
    crash_steps_ = steps;
    torn_bytes_ = torn_bytes;
    keep_unflushed_ = keep_unflushed;
  }
  bool crashed() const { return crashed_; }
  uint64_t changes() const { return changes_; }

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

  // Counts one change; false once the crash has happened (this change fails).
  bool Change();
  // Whether this write is the torn one: true with the bytes that reach the file.
  bool TornWrite(uint32_t length, uint32_t* kept);

  // What a write replaced, to undo it if a crash comes before the file's next flush.
  struct Undo {
    std::string path;
    uint64_t offset;
    std::vector<uint8_t> bytes;  // the file's bytes there before the write
    uint64_t size_before;
  };
  void RememberBeforeWrite(const std::string& path, uint64_t offset, uint32_t length);
  void ForgetUnflushed(const std::string& path);
  void UndoUnflushed();

  NtStatus open_failure_[kModeCount] = {status::kSuccess, status::kSuccess, status::kSuccess, status::kSuccess,
                                        status::kSuccess};
  std::vector<Undo> unflushed_;
  uint64_t crash_steps_ = UINT64_MAX;
  uint32_t torn_bytes_ = UINT32_MAX;
  bool keep_unflushed_ = false;
  bool crashed_ = false;
  uint64_t changes_ = 0;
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
