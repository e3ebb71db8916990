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
    bool was_present = table.chunks[i] != nullptr;
    uint8_t* chunk = ChunkTake(*ports.allocator, table, i);
    if (chunk == nullptr) {
      status = kInsufficientResources;
      break;
    }
    uint64_t length = ChunkLength(table, i);
    if (was_present) memset(chunk, 0, length);
    status = ReadExactly(file, PlaceOffset(table.chunk_count, place), chunk, length);
  }
  SlotTableFree(*ports.allocator, slots);
  *progress = 100;
  return status;
}

}  // namespace mv
