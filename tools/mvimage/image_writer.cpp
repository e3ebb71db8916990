/*
 * Writes a disk's memory to a sparse file. WriteSparseImage creates or truncates the file,
 * WriteAll walks either the contiguous block or the present chunks of the chunk table, and
 * WriteNonZero writes each 64 KiB block with pwrite at its disk offset, skipping all-zero blocks
 * so they stay holes. A final ftruncate gives the file the disk's full length even when its tail
 * was never written.
 */
#include "image_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace mvimage {

namespace {

constexpr uint64_t kBlockSize = 64 * 1024;

// `length` must not exceed kBlockSize, because the comparison is against a static zero block of
// that size.
bool IsZero(const uint8_t* data, uint64_t length) {
  static const uint8_t kZeros[kBlockSize] = {};
  return memcmp(data, kZeros, length) == 0;
}

// Writes the non-zero blocks of `data`, which belongs at `offset` in the file.
bool WriteNonZero(int fd, const uint8_t* data, uint64_t length, uint64_t offset, std::string* error) {
  for (uint64_t at = 0; at < length; at += kBlockSize) {
    uint64_t piece = std::min(kBlockSize, length - at);
    if (IsZero(data + at, piece)) continue;
    uint64_t done = 0;
    while (done < piece) {
      // pwrite may write less than asked, so the loop continues from where it stopped. An
      // interrupted call is retried without advancing.
      ssize_t written = pwrite(fd, data + at + done, piece - done, static_cast<off_t>(offset + at + done));
      if (written < 0) {
        if (errno == EINTR) continue;
        *error = std::string("write failed: ") + strerror(errno);
        return false;
      }
      done += static_cast<uint64_t>(written);
    }
  }
  return true;
}

bool WriteAll(int fd, const mv::DiskMemory& memory, std::string* error) {
  if (memory.chunks == nullptr) return WriteNonZero(fd, memory.block, memory.size, 0, error);
  const mv::ChunkTable& table = *memory.chunks;
  for (uint64_t i = 0; i < table.chunk_count; ++i) {
    // An absent chunk holds only zeros, so it is left as a hole.
    if (table.chunks[i] == nullptr) continue;
    // Chunk i starts at i << kChunkShift in the file, and its length comes from the table because
    // the last chunk may be shorter.
    if (!WriteNonZero(fd, table.chunks[i], mv::ChunkLength(table, i), i << mv::kChunkShift, error)) return false;
  }
  return true;
}

}  // namespace

bool WriteSparseImage(const std::string& path, const mv::DiskMemory& memory, std::string* error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + strerror(errno);
    return false;
  }
  bool written = WriteAll(fd, memory, error);
  // Skipped zero blocks at the end leave the file short, so the size is set explicitly. This
  // happens only after a successful write.
  if (written && ftruncate(fd, static_cast<off_t>(memory.size)) != 0) {
    *error = std::string("cannot set the file size: ") + strerror(errno);
    written = false;
  }
  // A close error is reported only when nothing failed before, so the first error's message is
  // kept.
  if (close(fd) != 0 && written) {
    *error = std::string("close failed: ") + strerror(errno);
    written = false;
  }
  return written;
}

}  // namespace mvimage
