#include "image/chunked_image.h"
#include "image/image_save.h"
#include "image/write_in_pieces.h"
#include "ntfs/little_endian.h"

namespace mv {

using namespace status;

namespace {

bool Dirty(const uint8_t* dirty_map, uint64_t chunk) { return dirty_map == nullptr || dirty_map[chunk] != 0; }

NtStatus WriteSlotEntry(const CorePorts& ports, ImageFile& file, uint64_t index, uint64_t place) {
  uint8_t entry[kSlotEntrySize];
  ntfs::StoreLe64(entry, place);
  return WriteInPieces(ports, file, SlotEntryOffset(index), entry, sizeof entry);
}

// A chunk's bytes go to its place before its slot entry names that place, so a save
// that fails half-way never leaves an entry that points at bytes that were not written.
NtStatus WriteChunkAt(const CorePorts& ports, ImageFile& file, const ChunkTable& table, uint64_t index,
                      uint64_t place) {
  NtStatus status =
      WriteInPieces(ports, file, PlaceOffset(table.chunk_count, place), table.chunks[index], ChunkLength(table, index));
  if (!Succeeded(status)) return status;
  return WriteSlotEntry(ports, file, index, place);
}

// Rewrites the dirty chunks in their places; a dirty chunk not yet stored takes the next
// free place. A failing chunk does not stop the others; the first failure is returned.
NtStatus SaveIntoExisting(const CorePorts& ports, ImageFile& file, const ChunkTable& table, SlotTable& slots,
                          const uint8_t* dirty_map) {
  NtStatus result = kSuccess;
  for (uint64_t i = 0; i < table.chunk_count; ++i) {
    if (table.chunks[i] == nullptr || !Dirty(dirty_map, i)) continue;
    uint64_t place = slots.entries[i];
    NtStatus status;
    if (place != kSlotAbsent) {
      status = WriteInPieces(ports, file, PlaceOffset(table.chunk_count, place), table.chunks[i], ChunkLength(table, i));
    } else {
      status = WriteChunkAt(ports, file, table, i, slots.used);
      if (Succeeded(status)) slots.entries[i] = slots.used++;
    }
    if (Succeeded(result)) result = status;
  }
  return result;
}

// A file whose header or empty slot table did not go out cannot be loaded, so nothing
// more is written after such a failure. A chunk that fails leaves its place to the next.
NtStatus SaveWhole(const CorePorts& ports, ImageFile& file, const ChunkTable& table) {
  uint8_t header[kChunkedHeaderSize];
  StoreChunkedHeader(table, header);
  NtStatus status = WriteInPieces(ports, file, 0, header, sizeof header);
  if (!Succeeded(status)) return status;
  // The empty slot table goes out in batches from a small buffer on the stack.
  constexpr uint64_t kBatch = 64;
  uint8_t absent[kBatch * kSlotEntrySize];
  for (uint64_t i = 0; i < kBatch; ++i) ntfs::StoreLe64(absent + i * kSlotEntrySize, kSlotAbsent);
  for (uint64_t i = 0; i < table.chunk_count; i += kBatch) {
    uint64_t count = table.chunk_count - i < kBatch ? table.chunk_count - i : kBatch;
    status = WriteInPieces(ports, file, SlotEntryOffset(i), absent, count * kSlotEntrySize);
    if (!Succeeded(status)) return status;
  }
  NtStatus result = kSuccess;
  uint64_t next_place = 0;
  for (uint64_t i = 0; i < table.chunk_count; ++i) {
    if (table.chunks[i] == nullptr) continue;
    status = WriteChunkAt(ports, file, table, i, next_place);
    if (Succeeded(status)) {
      ++next_place;
    } else if (Succeeded(result)) {
      result = status;
    }
  }
  return result;
}

NtStatus CreateAndSaveWhole(const CorePorts& ports, ImageFileSystem& files, const char16_t* path,
                            uint32_t path_chars, const ChunkTable& table) {
  ImageFile* file = nullptr;
  NtStatus status = files.Open(path, path_chars, ImageFileSystem::Mode::kCreate, &file);
  if (!Succeeded(status)) {
    ports.log->Print("[SaveData...save whole image failed with code:%08X", static_cast<unsigned>(status));
    return status;
  }
  status = SaveWhole(ports, *file, table);
  file->Close();
  if (Succeeded(status)) ports.log->Print("RamDiskSaveImage - save whole image");
  return status;
}

// Saves into the existing file when its slot table can be trusted. *write_whole tells the
// caller to write the file anew instead: it does not describe the disk.
NtStatus SaveIntoExistingFile(const CorePorts& ports, ImageFileSystem& files, const char16_t* path,
                              uint32_t path_chars, const ChunkTable& table, const uint8_t* dirty_map,
                              bool* write_whole) {
  *write_whole = false;
  ImageFile* file = nullptr;
  NtStatus status = files.Open(path, path_chars, ImageFileSystem::Mode::kOpenForWrite, &file);
  if (!Succeeded(status)) {
    ports.log->Print("[SaveData... ZwOpenFile == STATUS_SUCCESS failed with code:%08X", static_cast<unsigned>(status));
    return status;
  }
  SlotTable slots;
  status = SlotTableRead(*ports.allocator, *file, table, &slots);
  if (Succeeded(status)) {
    status = SaveIntoExisting(ports, *file, table, slots, dirty_map);
    SlotTableFree(*ports.allocator, slots);
  } else if (status == kDiskCorruptError) {
    ports.trace->Print("Memvault: SaveChunkedImage: image does not describe the disk; writing it whole.");
    *write_whole = true;
  } else {
    // The file may hold chunks this run never loaded; leave it rather than drop them.
    ports.trace->Print("Memvault: SaveChunkedImage: slot table unreadable, status %08X; image left as it was.",
                       static_cast<unsigned>(status));
  }
  file->Close();
  return status;
}

bool FileExists(ImageFileSystem& files, const char16_t* path, uint32_t path_chars) {
  ImageFile* file = nullptr;
  if (!Succeeded(files.Open(path, path_chars, ImageFileSystem::Mode::kProbe, &file))) return false;
  file->Close();
  return true;
}

}  // namespace

NtStatus SaveChunkedImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                          ChunkTable& table, const uint8_t* dirty_map, bool file_matches_memory) {
  NtStatus status = kSuccess;
  if (table.chunk_count > kMaxImageChunks) {
    ports.trace->Print("Memvault: SaveChunkedImage: %llu chunks do not fit an image file.",
                       static_cast<unsigned long long>(table.chunk_count));
    status = kInvalidParameter;
  } else {
    bool write_whole = true;
    if (file_matches_memory && FileExists(files, path, path_chars)) {
      status = SaveIntoExistingFile(ports, files, path, path_chars, table, dirty_map, &write_whole);
    }
    if (write_whole) status = CreateAndSaveWhole(ports, files, path, path_chars, table);
  }
  if (!Succeeded(status)) {
    ports.log->Print("RamDiskSaveImage - save failed with code:%08X", static_cast<unsigned>(status));
  }
  return status;
}

}  // namespace mv
