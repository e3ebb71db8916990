/*
 * Saves a plain image, whose bytes are the disk's bytes with block i at offset i × kChunkSize. A
 * whole save goes through the temporary file. A partial save goes through the journal, only when
 * the image exists and some block is dirty. A missing image gives kObjectNameNotFound, which
 * SaveImageNow turns into a whole save.
 */
#include "image/image_journal.h"
#include "image/image_save.h"
#include "image/save_steps.h"

namespace mv {

using namespace status;

namespace {

// Every block of the snapshot at its own offset: the plain image is the disk's bytes.
class PlainFiller final : public SaveFiller {
 public:
  PlainFiller(const CorePorts& ports, SaveSnapshot& snapshot) : ports_(ports), snapshot_(snapshot) {}

  NtStatus Fill(SaveSink& sink) override {
    for (uint64_t block = SnapshotNextBlock(snapshot_); block != kNoBlock; block = SnapshotNextBlock(snapshot_)) {
      const uint8_t* bytes = SnapshotBeginBlock(snapshot_, block);
      // Plain memory has no absent blocks, so a nullptr here is an internal error; the block is
      // still ended before returning.
      NtStatus status = bytes == nullptr ? kDriverInternalError
                                         : sink.Put(block * kChunkSize, bytes, SnapshotBlockLength(snapshot_, block));
      SnapshotEndBlock(snapshot_, block);
      if (!Succeeded(status)) return status;
      // Each block is logged only on partial saves.
      if (!snapshot_.whole) ports_.log->Print("RamDiskSaveImage - Save Part %d", static_cast<int>(block));
    }
    return kSuccess;
  }

 private:
  const CorePorts& ports_;
  SaveSnapshot& snapshot_;
};

// Only "not found" means not there: a file held by another program is still the image.
bool FileExists(ImageFileSystem& files, const char16_t* path, uint32_t path_chars) {
  ImageFile* file = nullptr;
  const NtStatus status = files.Open(path, path_chars, ImageFileSystem::Mode::kRead, &file);
  if (Succeeded(status)) file->Close();
  // Any open failure other than "not found" counts as the file being there.
  return !FileNotFound(status);
}

}  // namespace

bool SaveMustBeWhole(ImageFileSystem& files, const char16_t* path, uint32_t path_chars, bool file_matches_memory) {
  // Whole when memory no longer matches the file, or no file exists.
  return !file_matches_memory || !FileExists(files, path, path_chars);
}

NtStatus SavePlainImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                        SaveSnapshot& snapshot) {
  LogSaveTime(ports, "RamDiskSaveImage - Start - %.2d:%.2d:%.2d %.4d");
  NtStatus status = RecoverImage(ports, files, path, path_chars);
  if (Succeeded(status)) {
    PlainFiller filler(ports, snapshot);
    if (snapshot.whole) {
      status = SaveThroughTemporary(ports, files, path, path_chars, filler);
    } else if (!FileExists(files, path, path_chars)) {
      status = kObjectNameNotFound;
    } else if (SnapshotNextBlock(snapshot) != kNoBlock) {
      status = SaveThroughJournal(ports, files, path, path_chars, filler);
    }
  }
  if (!Succeeded(status)) {
    ports.log->Print("RamDiskSaveImage - save failed with code:%08X", static_cast<unsigned>(status));
  }
  // The end time is logged on every path, success or failure.
  LogSaveTime(ports, "RamDiskSaveImage - End - %.2d:%.2d:%.2d %.4d");
  return status;
}

}  // namespace mv
