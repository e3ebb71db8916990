#include <string.h>

#include "image/image_load.h"

namespace mv {

using namespace status;

namespace {

constexpr uint64_t kLargestPiece = 0xC800000;  // 200 MiB

// Reads that a smaller buffer may get through; any other failure ends the load.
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
  // Once memory pressure has shrunk the piece, later pieces keep the smaller size
  // instead of asking for the large buffer again.
  uint64_t largest = kLargestPiece;
  uint64_t done = 0;
  while (done < disk_size) {
    uint64_t piece = disk_size - done;
    if (piece > largest) piece = largest;
    void* buffer = ports.allocator->Allocate(Pool::kPaged, piece);
    if (buffer == nullptr) {
      ports.trace->Print(
          "Memvault: Insufficient paged pool to allocate intermediate buffer for VexelSafeReadFile() (%u bytes).",
          static_cast<unsigned>(piece));
      largest = piece / 4;
      if (largest == 0) break;
      continue;
    }
    uint32_t read = 0;
    NtStatus status =
        file.Read(static_cast<uint64_t>(image_offset) + done, buffer, static_cast<uint32_t>(piece), &read);
    if (RetryWithSmallerPiece(status)) {
      ports.allocator->Free(buffer);
      largest = piece / 4;
      if (largest == 0) break;
      continue;
    }
    if (Succeeded(status)) memcpy(block + done, buffer, read);
    ports.allocator->Free(buffer);
    if (!Succeeded(status) || read == 0) {
      ports.trace->Print("DeviceNumber [%d]: ERROR return LengthDone: %llu, IoStatusBlock->Information: %llu.",
                         static_cast<int>(device_number), static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(read));
      *progress = 100;
      // The end of a short file: what was there is loaded, the rest stays as it was.
      return status == kEndOfFile ? kSuccess : status;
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
