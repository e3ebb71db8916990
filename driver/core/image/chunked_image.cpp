/*
 * Writes and reads back the header and slot table of a chunked image. ReadExactly loops over
 * ImageFile::Read and turns an early end into kDiskCorruptError. SlotTableRead uses it to load the
 * 32-byte header and compare it with the disk's chunk table. It then loads every entry into one
 * paged allocation whose tail holds the bitmap that CheckEntries uses to refuse out-of-range or
 * shared places. On success the caller owns the entries and releases them with SlotTableFree.
 */
#include "image/chunked_image.h"

#include <string.h>

#include "ntfs/little_endian.h"

namespace mv {

using namespace status;

using ntfs::LoadLe64;
using ntfs::StoreLe64;

void StoreChunkedHeader(const ChunkTable& table, uint8_t* header) {
  StoreLe64(header + 0, table.size);
  StoreLe64(header + 8, table.chunk_count);
  StoreLe64(header + 16, table.full_chunks);
  StoreLe64(header + 24, table.remainder);
}

NtStatus ReadExactly(ImageFile& file, uint64_t offset, void* buffer, uint64_t length, uint64_t* bytes_done) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  NtStatus status = kSuccess;
  while (done < length) {
    uint64_t rest = length - done;
    // Each read asks for at most 0x7FFFF000 bytes so the count fits the port's uint32_t length; 5
    // GiB left takes three reads.
    uint32_t ask = rest > 0x7FFFF000 ? 0x7FFFF000 : static_cast<uint32_t>(rest);
    uint32_t got = 0;
    status = file.Read(offset + done, out + done, ask, &got);
    // A successful zero-byte read would never advance `done`, and a count above `ask` would run
    // past the buffer; both, like end of file, count as a file cut short.
    if (status == kEndOfFile || (Succeeded(status) && (got == 0 || got > ask))) status = kDiskCorruptError;
    if (!Succeeded(status)) break;
    done += got;
  }
  if (bytes_done != nullptr) *bytes_done = done;
  return status;
}

namespace {

bool HeaderDescribes(const uint8_t* header, const ChunkTable& table) {
  return LoadLe64(header + 0) == table.size && LoadLe64(header + 8) == table.chunk_count &&
         LoadLe64(header + 16) == table.full_chunks && LoadLe64(header + 24) == table.remainder;
}

// Entries arrive in host order after the read; convert in place, then check them with a
// bitmap of seen places kept behind the entries.
NtStatus CheckEntries(uint64_t* entries, uint8_t* seen, uint64_t count, uint64_t* used) {
  memset(seen, 0, (count + 7) / 8);
  uint64_t stored = 0;
  uint64_t highest = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t place = LoadLe64(reinterpret_cast<const uint8_t*>(&entries[i]));
    entries[i] = place;
    if (place == kSlotAbsent) continue;
    if (place >= count) return kDiskCorruptError;
    uint8_t bit = static_cast<uint8_t>(1u << (place & 7));
    if ((seen[place >> 3] & bit) != 0) return kDiskCorruptError;
    seen[place >> 3] |= bit;
    if (place > highest) highest = place;
    ++stored;
  }
  // Distinct places that are all below `stored` must be exactly 0 .. stored - 1; places {0, 2}
  // give stored 2 and highest 2, so they are refused.
  if (stored != 0 && highest >= stored) return kDiskCorruptError;
  *used = stored;
  return kSuccess;
}

}  // namespace

NtStatus SlotTableRead(Allocator& allocator, ImageFile& file, const ChunkTable& table, SlotTable* slots) {
  slots->entries = nullptr;
  slots->used = 0;
  uint8_t header[kChunkedHeaderSize];
  NtStatus status = ReadExactly(file, 0, header, sizeof header);
  if (!Succeeded(status)) return status;
  // All four header fields must match the table; the chunk-count bound keeps count *
  // kSlotEntrySize and every PlaceOffset from overflowing.
  if (!HeaderDescribes(header, table) || table.chunk_count > kMaxImageChunks) return kDiskCorruptError;
  uint64_t count = table.chunk_count;
  // A disk of zero chunks takes no memory: entries stays null and used 0.
  if (count == 0) return kSuccess;
  uint64_t entry_bytes = count * kSlotEntrySize;
  // The entries come first and the bitmap of (count + 7) / 8 bytes follows; 10 chunks take 80 + 2
  // bytes.
  auto* memory = static_cast<uint8_t*>(allocator.Allocate(Pool::kPaged, entry_bytes + (count + 7) / 8));
  if (memory == nullptr) return kInsufficientResources;
  auto* entries = reinterpret_cast<uint64_t*>(memory);
  status = ReadExactly(file, SlotEntryOffset(0), entries, entry_bytes);
  if (Succeeded(status)) status = CheckEntries(entries, memory + entry_bytes, count, &slots->used);
  // Any failure frees the memory and leaves *slots empty, so the caller never frees it twice.
  if (!Succeeded(status)) {
    allocator.Free(memory);
    slots->used = 0;
    return status;
  }
  slots->entries = entries;
  return kSuccess;
}

void SlotTableFree(Allocator& allocator, SlotTable& slots) {
  allocator.Free(slots.entries);
  slots.entries = nullptr;
  slots.used = 0;
}

}  // namespace mv
