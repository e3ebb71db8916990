#include "image/image_save.h"
#include "image/write_in_pieces.h"

namespace mv {

using namespace status;

namespace {

void LogTime(const CorePorts& ports, const char* format) {
  TimeOfDay now = ports.clock->LocalTimeOfDay();
  ports.log->Print(format, now.hour, now.minute, now.second, now.millisecond);
}

bool Dirty(const uint8_t* dirty_map, uint64_t block) { return dirty_map == nullptr || dirty_map[block] != 0; }

// A failing block is logged and the next one written all the same; the first failure is
// returned.
NtStatus SaveDirtyBlocks(const CorePorts& ports, ImageFile& file, const uint8_t* block, uint64_t disk_size,
                         const uint8_t* dirty_map) {
  NtStatus result = kSuccess;
  uint64_t full_blocks = disk_size >> kChunkShift;
  for (uint64_t i = 0; i < full_blocks; ++i) {
    if (!Dirty(dirty_map, i)) continue;
    NtStatus status = WriteInPieces(ports, file, i * kChunkSize, block + i * kChunkSize, kChunkSize);
    if (Succeeded(status)) {
      ports.log->Print("RamDiskSaveImage - Save Part %d", static_cast<int>(i));
    } else if (Succeeded(result)) {
      result = status;
    }
  }
  uint64_t remainder = disk_size & kChunkOffsetMask;
  if (remainder != 0 && Dirty(dirty_map, full_blocks)) {
    uint64_t offset = full_blocks * kChunkSize;
    NtStatus status = WriteInPieces(ports, file, offset, block + offset, remainder);
    if (Succeeded(result)) result = status;
  }
  return result;
}

// Into the existing file, which holds the disk but for the dirty blocks.
NtStatus SaveIntoExisting(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                          const uint8_t* block, uint64_t disk_size, const uint8_t* dirty_map) {
  ImageFile* file = nullptr;
  NtStatus status = files.Open(path, path_chars, ImageFileSystem::Mode::kOpenForWrite, &file);
  if (!Succeeded(status)) {
    ports.log->Print("[SaveData... ZwOpenFile == STATUS_SUCCESS failed with code:%08X", static_cast<unsigned>(status));
    return status;
  }
  status = SaveDirtyBlocks(ports, *file, block, disk_size, dirty_map);
  file->Close();
  return status;
}

NtStatus SaveWhole(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                   const uint8_t* block, uint64_t disk_size) {
  ImageFile* file = nullptr;
  NtStatus status = files.Open(path, path_chars, ImageFileSystem::Mode::kCreate, &file);
  if (!Succeeded(status)) {
    ports.log->Print("[SaveData...save whole image failed with code:%08X", static_cast<unsigned>(status));
    return status;
  }
  status = WriteInPieces(ports, *file, 0, block, disk_size);
  file->Close();
  if (Succeeded(status)) ports.log->Print("RamDiskSaveImage - save whole image");
  return status;
}

bool FileExists(ImageFileSystem& files, const char16_t* path, uint32_t path_chars) {
  ImageFile* file = nullptr;
  if (!Succeeded(files.Open(path, path_chars, ImageFileSystem::Mode::kProbe, &file))) return false;
  file->Close();
  return true;
}

}  // namespace

NtStatus SavePlainImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                        const uint8_t* block, uint64_t disk_size, const uint8_t* dirty_map, bool file_matches_memory) {
  LogTime(ports, "RamDiskSaveImage - Start - %.2d:%.2d:%.2d %.4d");
  NtStatus status = file_matches_memory && FileExists(files, path, path_chars)
                        ? SaveIntoExisting(ports, files, path, path_chars, block, disk_size, dirty_map)
                        : SaveWhole(ports, files, path, path_chars, block, disk_size);
  if (!Succeeded(status)) {
    ports.log->Print("RamDiskSaveImage - save failed with code:%08X", static_cast<unsigned>(status));
  }
  LogTime(ports, "RamDiskSaveImage - End - %.2d:%.2d:%.2d %.4d");
  return status;
}

}  // namespace mv
