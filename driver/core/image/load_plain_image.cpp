#include "image/image_load.h"

namespace mv {

using namespace status;

namespace {

constexpr uint64_t kLargestPiece = 0xC800000;  // 200 MiB

// Reads that a smaller piece may get through (the file system could not lock or map a
// buffer this large); any other failure ends the load.
bool RetryWithSmallerPiece(NtStatus status) {
  return status == kInvalidBufferSize || status == kWorkingSetQuota || status == kInsufficientResources ||
         status == kInvalidParameter;
}

}  // namespace

NtStatus LoadPlainImage(const CorePorts& ports, ImageFile& file, uint32_t device_number, uint8_t* progress,
                        uint8_t* block, uint64_t disk_size, int64_t image_offset) {
  *progress = 0;
  // The offset comes from a caller's create record: keep every file offset in range.
  if (image_offset < 0 || disk_size > static_cast<uint64_t>(INT64_MAX - image_offset)) {
    *progress = 100;
    return kInvalidParameter;
  }
  // Each piece is read straight into the disk's block: the block is contiguous, so no
  // intermediate buffer is needed. Once a refusal has shrunk the piece, later pieces keep
  // the smaller size instead of asking for the large one again.
  uint64_t largest = kLargestPiece;
  uint64_t done = 0;
  while (done < disk_size) {
    uint64_t piece = disk_size - done;
    if (piece > largest) piece = largest;
    uint32_t read = 0;
    NtStatus status = file.Read(static_cast<uint64_t>(image_offset) + done, block + done,
                                static_cast<uint32_t>(piece), &read);
    if (RetryWithSmallerPiece(status)) {
      largest = piece / 4;
      if (largest == 0) break;
      continue;
    }
    if (Succeeded(status) && read > piece) status = kDiskCorruptError;  // a port that overran the piece
    if (!Succeeded(status) || read == 0) {
      ports.trace->Print("DeviceNumber [%d]: ERROR return LengthDone: %llu, IoStatusBlock->Information: %llu.",
                         static_cast<int>(device_number), static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(read));
      *progress = 100;
      if (status != kEndOfFile && !Succeeded(status)) return status;
      // The file ends before the disk does: what was there stays loaded, the rest of the
      // memory stays as it was, and the caller learns that the file is not the disk.
      ports.trace->Print("Memvault: DeviceNumber [%d]: image file ended after %llu of %llu bytes.",
                         static_cast<int>(device_number), static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(disk_size));
      return kEndOfFile;
    }
    *progress = static_cast<uint8_t>((done + read) * 100 / disk_size);
    done += read;
    ports.trace->Print("DeviceNumber [%d]: (%llu / %llu bytes).", static_cast<int>(device_number),
                       static_cast<unsigned long long>(done), static_cast<unsigned long long>(disk_size));
  }
  *progress = 100;
  // Only a piece that shrank to nothing leaves the loop early.
  return done < disk_size ? kInsufficientResources : kSuccess;
}

}  // namespace mv
