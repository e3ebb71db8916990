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

void SaveDirtyBlocks(const CorePorts& ports, ImageFile& file, const uint8_t* block, uint64_t disk_size,
                     const uint8_t* dirty_map) {
  uint64_t full_blocks = disk_size >> kChunkShift;
  for (uint64_t i = 0; i < full_blocks; ++i) {
    if (!Dirty(dirty_map, i)) continue;
    if (Succeeded(WriteInPieces(ports, file, i * kChunkSize, block + i * kChunkSize, kChunkSize))) {
      ports.log->Print("RamDiskSaveImage - Save Part %d", static_cast<int>(i));
    }
  }
  uint64_t remainder = disk_size & kChunkOffsetMask;
  if (remainder != 0 && Dirty(dirty_map, full_blocks)) {
    uint64_t offset = full_blocks * kChunkSize;
    WriteInPieces(ports, file, offset, block + offset, remainder);
  }
}

}  // namespace

void SavePlainImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                    const uint8_t* block, uint64_t disk_size, const uint8_t* dirty_map) {
  LogTime(ports, "RamDiskSaveImage - Start - %.2d:%.2d:%.2d %.4d");
  ImageFile* file = nullptr;
  if (Succeeded(files.Open(path, path_chars, ImageFileSystem::Mode::kProbe, &file))) {
    file->Close();
    NtStatus status = files.Open(path, path_chars, ImageFileSystem::Mode::kOpenForWrite, &file);
    if (!Succeeded(status)) {
      ports.log->Print("[SaveData... ZwOpenFile == STATUS_SUCCESS failed with code:%08X",
                       static_cast<unsigned>(status));
    } else {
      SaveDirtyBlocks(ports, *file, block, disk_size, dirty_map);
      file->Close();
    }
  } else {
    NtStatus status = files.Open(path, path_chars, ImageFileSystem::Mode::kCreate, &file);
    if (!Succeeded(status)) {
      ports.log->Print("[SaveData...save whole image failed with code:%08X", static_cast<unsigned>(status));
    } else {
      WriteInPieces(ports, *file, 0, block, disk_size);
      file->Close();
      ports.log->Print("RamDiskSaveImage - save whole image");
    }
  }
  LogTime(ports, "RamDiskSaveImage - End - %.2d:%.2d:%.2d %.4d");
}

}  // namespace mv
