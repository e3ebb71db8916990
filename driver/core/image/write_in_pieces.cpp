/*
 * Splits one write into file writes of at most 0xFFFFFFFF bytes each and keeps going after a
 * failed piece.
 */
#include "image/write_in_pieces.h"

namespace mv {

using namespace status;

NtStatus WriteInPieces(const CorePorts& ports, ImageFile& file, uint64_t offset, const uint8_t* data, uint64_t length) {
  NtStatus result = kSuccess;
  uint64_t done = 0;
  while (done < length) {
    uint64_t rest = length - done;
    // Example: length 0x100000005 goes as 0xFFFFFFFF bytes, then 6.
    uint32_t piece = rest > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(rest);
    NtStatus status = file.Write(offset + done, data + done, piece);
    if (!Succeeded(status)) {
      ports.log->Print("ZwWriteFileOver4G - ZwWriteFile failed with code:%08X", static_cast<unsigned>(status));
      // Only the first failure is kept.
      if (Succeeded(result)) result = status;
    }
    done += piece;
  }
  return result;
}

}  // namespace mv
