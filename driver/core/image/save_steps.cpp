/*
 * Carries a save's bytes to disk in one of two ways. FileSink sends each Put to the file through
 * WriteInPieces; JournalSink appends it to the journal. SaveThroughTemporary fills a new file,
 * flushes, closes and renames it over the image, and deletes it on any failure. SaveThroughJournal
 * fills and commits the journal, replays it into the image and deletes it. A journal that fails
 * before commit is deleted; a committed one that fails to replay is left for the next load or
 * save.
 */
#include "image/save_steps.h"

#include "image/image_journal.h"
#include "image/write_in_pieces.h"

namespace mv {

using namespace status;

namespace {

class FileSink final : public SaveSink {
 public:
  FileSink(const CorePorts& ports, ImageFile& file) : ports_(ports), file_(file) {}
  NtStatus Put(uint64_t offset, const uint8_t* data, uint64_t length) override {
    // A failing piece does not stop the rest of the range from being written; the first failure is
    // returned.
    return WriteInPieces(ports_, file_, offset, data, length);
  }

 private:
  const CorePorts& ports_;
  ImageFile& file_;
};

class JournalSink final : public SaveSink {
 public:
  JournalSink(const CorePorts& ports, JournalWriter& writer) : ports_(ports), writer_(writer) {}
  NtStatus Put(uint64_t offset, const uint8_t* data, uint64_t length) override {
    return JournalAppend(ports_, writer_, offset, data, length);
  }

 private:
  const CorePorts& ports_;
  JournalWriter& writer_;
};

}  // namespace

// The format takes four integers: hour, minute, second, millisecond.
void LogSaveTime(const CorePorts& ports, const char* format) {
  TimeOfDay now = ports.clock->LocalTimeOfDay();
  ports.log->Print(format, now.hour, now.minute, now.second, now.millisecond);
}

NtStatus SaveThroughTemporary(const CorePorts& ports, ImageFileSystem& files, const char16_t* path,
                              uint32_t path_chars, SaveFiller& filler) {
  SidePath temporary;
  // No temporary name can be formed from this path.
  if (!TemporaryPathOf(path, path_chars, &temporary)) return kObjectNameInvalid;
  ImageFile* file = nullptr;
  NtStatus status = files.Open(temporary.text, temporary.chars, ImageFileSystem::Mode::kCreate, &file);
  if (!Succeeded(status)) {
    ports.log->Print("[SaveData...save whole image failed with code:%08X", static_cast<unsigned>(status));
    return status;
  }
  FileSink sink(ports, *file);
  status = filler.Fill(sink);
  // The file is flushed before the rename, and only after a full fill.
  if (Succeeded(status)) status = file->Flush();
  // Closed on every path, before rename or delete.
  file->Close();
  if (Succeeded(status)) status = files.Rename(temporary.text, temporary.chars, path, path_chars);
  if (!Succeeded(status)) {
    // Covers a failed fill, flush or rename; a temporary that is already gone is not reported.
    const NtStatus deleted = files.Delete(temporary.text, temporary.chars);
    if (!Succeeded(deleted) && !FileNotFound(deleted)) {
      ports.trace->Print("Memvault: cannot delete an unfinished image (%08X).", static_cast<unsigned>(deleted));
    }
    return status;
  }
  ports.log->Print("RamDiskSaveImage - save whole image");
  return kSuccess;
}

NtStatus SaveThroughJournal(const CorePorts& ports, ImageFileSystem& files, const char16_t* path,
                            uint32_t path_chars, SaveFiller& filler) {
  SidePath journal;
  if (!JournalPathOf(path, path_chars, &journal)) return kObjectNameInvalid;
  JournalWriter writer;
  NtStatus status = JournalCreate(files, journal, &writer);
  if (!Succeeded(status)) {
    ports.log->Print("[SaveData... ZwOpenFile == STATUS_SUCCESS failed with code:%08X", static_cast<unsigned>(status));
    JournalClose(writer);
    files.Delete(journal.text, journal.chars);
    return status;
  }
  JournalSink sink(ports, writer);
  status = filler.Fill(sink);
  // Only a fully filled journal is committed.
  if (Succeeded(status)) status = JournalCommit(ports, writer);
  JournalClose(writer);
  if (!Succeeded(status)) {
    // Never committed: the image is as it was, and the journal is of no use.
    files.Delete(journal.text, journal.chars);
    return status;
  }
  JournalOutcome outcome;
  status = ReplayJournal(ports, files, journal, path, path_chars, &outcome);
  // A successful replay that did not report kReplayed becomes kDiskCorruptError, which
  // SaveImageNow answers with a whole save.
  if (Succeeded(status) && outcome != JournalOutcome::kReplayed) status = kDiskCorruptError;
  if (!Succeeded(status)) {
    // The committed journal stays: the next load or save applies it.
    ports.log->Print("RamDiskSaveImage - journal not applied, code:%08X", static_cast<unsigned>(status));
    return status;
  }
  const NtStatus deleted = files.Delete(journal.text, journal.chars);
  if (!Succeeded(deleted)) {
    // Harmless as long as it stays the image's last journal: replaying it again gives the
    // same image, and every later save replaces or recovers it first.
    ports.trace->Print("Memvault: cannot delete an applied journal (%08X).", static_cast<unsigned>(deleted));
  }
  return kSuccess;
}

}  // namespace mv
