#include <string.h>

#include "image/chunked_image.h"
#include "image/image_load.h"

namespace mv {

using namespace status;

NtStatus LoadChunkedImage(const CorePorts& ports, ImageFile& file, uint32_t device_number, uint8_t* progress,
                          ChunkTable& table) {
  *progress = 0;
  // The whole slot table is checked before the first chunk is taken: a file that does not
  // describe this disk, or whose entries are out of range or shared, leaves the disk empty.
  SlotTable slots;
  NtStatus status = SlotTableRead(*ports.allocator, file, table, &slots);
  if (!Succeeded(status)) {
    ports.trace->Print("Memvault: DeviceNumber [%d]: image file refused, status %08X.", static_cast<int>(device_number),
                       static_cast<unsigned>(status));
  }
  for (uint64_t i = 0; Succeeded(status) && i < table.chunk_count; ++i) {
    uint64_t place = slots.entries[i];
    if (place == kSlotAbsent) continue;
    // The read is meant to fill the whole chunk, so it is not zeroed first; whatever a
    // short or failed read leaves unfilled is zeroed after it, so neither old disk bytes
    // nor stale pool memory stay readable.
    uint8_t* chunk = ChunkTakeUninitialized(*ports.allocator, table, i);
    if (chunk == nullptr) {
      status = kInsufficientResources;
      break;
    }
    uint64_t length = ChunkLength(table, i);
    uint64_t filled = 0;
    status = ReadExactly(file, PlaceOffset(table.chunk_count, place), chunk, length, &filled);
    if (filled < length) memset(chunk + filled, 0, length - filled);
  }
  SlotTableFree(*ports.allocator, slots);
  *progress = 100;
  return status;
}

}  // namespace mv
