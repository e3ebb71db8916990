/*
 * Implements the redo journal beside an image. A save calls JournalCreate, JournalAppend for each
 * change, JournalCommit, then JournalClose; together they lay down a header, the entries and a
 * checksummed commit record. At load, RecoverImage deletes a leftover temporary file, and
 * ReplayJournal scans the journal and applies it to the image only when committed; the journal is
 * then deleted. The checksum is a running FNV-1a over the header and every descriptor, not the
 * entry data, and ScanJournal recomputes it while walking the file. A malformed or cut-short
 * journal is treated as uncommitted, not as an error.
 */
#include "image/image_journal.h"

#include <string.h>

#include "image/chunked_image.h"
#include "image/write_in_pieces.h"
#include "ntfs/little_endian.h"

namespace mv {

using namespace status;

using ntfs::LoadLe32;
using ntfs::LoadLe64;
using ntfs::StoreLe32;
using ntfs::StoreLe64;

namespace {

constexpr uint8_t kMagic[8] = {'M', 'V', 'J', 'R', 'N', 'L', 0, 1};
constexpr uint32_t kVersion = 1;
// No entry is larger than a chunk plus change; anything claiming more is not ours.
constexpr uint64_t kLargestEntry = uint64_t{1} << 32;
// Replay copies entry data through one paged buffer of this size.
constexpr uint64_t kCopyPiece = uint64_t{1} << 20;

// One FNV-1a pass; passing the previous hash back in chains pieces, as the writer and the scan
// both do.
uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, uint64_t length) {
  for (uint64_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}
constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;

bool PathWithSuffix(const char16_t* path, uint32_t path_chars, const char16_t (&suffix)[5], SidePath* side) {
  side->chars = 0;
  // The suffix takes four characters and no terminator is stored, so a 296-character path gives
  // exactly 300 and 297 is refused; an empty path is refused too.
  if (path_chars == 0 || path_chars + 4 > kSidePathMaxChars) return false;
  memcpy(side->text, path, path_chars * sizeof(char16_t));
  // Only the four suffix characters are copied, not its terminator: `chars`, not a null, ends the
  // text.
  memcpy(side->text + path_chars, suffix, 4 * sizeof(char16_t));
  side->chars = path_chars + 4;
  return true;
}

void StoreHeader(uint8_t* header) {
  // Zeroing leaves the reserved fields zero, and the checksum covers them.
  memset(header, 0, sizeof(JournalHeader));
  memcpy(header + offsetof(JournalHeader, magic), kMagic, sizeof kMagic);
  StoreLe32(header + offsetof(JournalHeader, version), kVersion);
  StoreLe32(header + offsetof(JournalHeader, header_size), sizeof(JournalHeader));
}

void StoreDescriptor(uint8_t* bytes, uint32_t tag, uint64_t offset, uint64_t length) {
  StoreLe32(bytes + offsetof(JournalDescriptor, tag), tag);
  StoreLe32(bytes + offsetof(JournalDescriptor, reserved), 0);
  StoreLe64(bytes + offsetof(JournalDescriptor, offset), offset);
  StoreLe64(bytes + offsetof(JournalDescriptor, length), length);
}

// What a scan of the journal found.
struct Scan {
  bool committed;
  uint64_t entries;
};

// A read cut short means a save that stopped while writing the journal; any other failure
// to read it is reported, since then nothing is known.
NtStatus ScanJournal(ImageFile& file, Scan* scan) {
  scan->committed = false;
  scan->entries = 0;
  uint8_t header[sizeof(JournalHeader)];
  NtStatus status = ReadExactly(file, 0, header, sizeof header);
  if (status == kDiskCorruptError) return kSuccess;
  if (!Succeeded(status)) return status;
  if (memcmp(header, kMagic, sizeof kMagic) != 0 || LoadLe32(header + offsetof(JournalHeader, version)) != kVersion ||
      LoadLe32(header + offsetof(JournalHeader, header_size)) != sizeof(JournalHeader)) {
    return kSuccess;
  }
  uint64_t checksum = Fnv1a(kFnvBasis, header, sizeof header);
  uint64_t position = sizeof(JournalHeader);
  uint64_t entries = 0;
  uint64_t data_bytes = 0;
  for (;;) {
    uint8_t record[sizeof(JournalCommitRecord)];
    status = ReadExactly(file, position, record, sizeof(JournalDescriptor));
    if (status == kDiskCorruptError) return kSuccess;
    if (!Succeeded(status)) return status;
    const uint32_t tag = LoadLe32(record + offsetof(JournalDescriptor, tag));
    const uint64_t first = LoadLe64(record + offsetof(JournalDescriptor, offset));
    const uint64_t second = LoadLe64(record + offsetof(JournalDescriptor, length));
    if (tag == kJournalCommitTag) {
      status = ReadExactly(file, position + sizeof(JournalDescriptor), record + sizeof(JournalDescriptor), 8);
      if (status == kDiskCorruptError) return kSuccess;
      if (!Succeeded(status)) return status;
      checksum = Fnv1a(checksum, record, sizeof(JournalDescriptor));
      // Committed only when the commit's counts equal what the walk found and the checksum
      // matches; two entries of 100 and 50 bytes need counts 2 and 150.
      scan->committed = first == entries && second == data_bytes &&
                        LoadLe64(record + offsetof(JournalCommitRecord, checksum)) == checksum;
      scan->entries = entries;
      return kSuccess;
    }
    // Any other tag, an oversized entry, or an offset that would pass INT64_MAX ends the scan as
    // uncommitted.
    if (tag != kJournalEntryTag || second > kLargestEntry || first > static_cast<uint64_t>(INT64_MAX) - second ||
        position > static_cast<uint64_t>(INT64_MAX) - sizeof(JournalDescriptor) - second) {
      return kSuccess;
    }
    checksum = Fnv1a(checksum, record, sizeof(JournalDescriptor));
    ++entries;
    data_bytes += second;
    // The entry's data is skipped here, not read or checksummed.
    position += sizeof(JournalDescriptor) + second;
  }
}

// Walks again the first `entries` descriptors that ScanJournal accepted, copying each entry's data
// to its image offset in 1 MiB pieces; a 2.5 MiB entry takes pieces of 1, 1 and 0.5 MiB.
NtStatus ApplyEntries(const CorePorts& ports, ImageFile& journal, ImageFile& image, uint64_t entries) {
  auto* buffer = static_cast<uint8_t*>(ports.allocator->Allocate(Pool::kPaged, kCopyPiece));
  if (buffer == nullptr) return kInsufficientResources;
  NtStatus status = kSuccess;
  uint64_t position = sizeof(JournalHeader);
  for (uint64_t i = 0; i < entries && Succeeded(status); ++i) {
    uint8_t record[sizeof(JournalDescriptor)];
    status = ReadExactly(journal, position, record, sizeof record);
    if (!Succeeded(status)) break;
    const uint64_t offset = LoadLe64(record + offsetof(JournalDescriptor, offset));
    const uint64_t length = LoadLe64(record + offsetof(JournalDescriptor, length));
    position += sizeof record;
    for (uint64_t done = 0; done < length && Succeeded(status); done += kCopyPiece) {
      const uint64_t piece = length - done < kCopyPiece ? length - done : kCopyPiece;
      status = ReadExactly(journal, position + done, buffer, piece);
      if (Succeeded(status)) status = WriteInPieces(ports, image, offset + done, buffer, piece);
    }
    position += length;
  }
  ports.allocator->Free(buffer);
  // The image is flushed only after every copy succeeded, so kReplayed means the changes reached
  // the device.
  if (Succeeded(status)) status = image.Flush();
  return status;
}

}  // namespace

bool TemporaryPathOf(const char16_t* path, uint32_t path_chars, SidePath* side) {
  return PathWithSuffix(path, path_chars, u".new", side);
}

bool JournalPathOf(const char16_t* path, uint32_t path_chars, SidePath* side) {
  return PathWithSuffix(path, path_chars, u".jnl", side);
}

NtStatus JournalCreate(ImageFileSystem& files, const SidePath& journal, JournalWriter* writer) {
  // Zeroing starts the counts at zero and leaves `file` null when Open fails.
  memset(writer, 0, sizeof(*writer));
  NtStatus status = files.Open(journal.text, journal.chars, ImageFileSystem::Mode::kCreate, &writer->file);
  if (!Succeeded(status)) return status;
  uint8_t header[sizeof(JournalHeader)];
  StoreHeader(header);
  status = writer->file->Write(0, header, sizeof header);
  // `end` and the checksum are set even when the header write failed; the caller must check the
  // status.
  writer->end = sizeof header;
  writer->checksum = Fnv1a(kFnvBasis, header, sizeof header);
  return status;
}

NtStatus JournalAppend(const CorePorts& ports, JournalWriter& writer, uint64_t offset, const uint8_t* data,
                       uint64_t length) {
  // The same limit the scan applies, so every appended entry can be scanned back.
  if (length > kLargestEntry) return kInvalidParameter;
  uint8_t record[sizeof(JournalDescriptor)];
  StoreDescriptor(record, kJournalEntryTag, offset, length);
  NtStatus status = writer.file->Write(writer.end, record, sizeof record);
  if (!Succeeded(status)) return status;
  status = WriteInPieces(ports, *writer.file, writer.end + sizeof record, data, length);
  if (!Succeeded(status)) return status;
  // The writer advances only after both writes succeed, so after a failed append the next write
  // starts at the same `end` and covers the partial entry.
  writer.checksum = Fnv1a(writer.checksum, record, sizeof record);
  writer.end += sizeof record + length;
  ++writer.entries;
  writer.data_bytes += length;
  return kSuccess;
}

NtStatus JournalCommit(const CorePorts& ports, JournalWriter& writer) {
  // The entries are on the device before the record that makes them count.
  NtStatus status = writer.file->Flush();
  if (!Succeeded(status)) return status;
  uint8_t record[sizeof(JournalCommitRecord)];
  StoreDescriptor(record, kJournalCommitTag, writer.entries, writer.data_bytes);
  // Covers the header and every descriptor so far plus the commit's own counts, in the order
  // ScanJournal hashes them.
  StoreLe64(record + offsetof(JournalCommitRecord, checksum), Fnv1a(writer.checksum, record, sizeof(JournalDescriptor)));
  status = WriteInPieces(ports, *writer.file, writer.end, record, sizeof record);
  if (!Succeeded(status)) return status;
  // This second flush makes the commit durable before any change goes to the image.
  return writer.file->Flush();
}

void JournalClose(JournalWriter& writer) {
  // Nulling `file` makes a second JournalClose do nothing.
  if (writer.file != nullptr) writer.file->Close();
  writer.file = nullptr;
}

NtStatus ReplayJournal(const CorePorts& ports, ImageFileSystem& files, const SidePath& journal,
                       const char16_t* path, uint32_t path_chars, JournalOutcome* outcome) {
  *outcome = JournalOutcome::kNone;
  ImageFile* file = nullptr;
  NtStatus status = files.Open(journal.text, journal.chars, ImageFileSystem::Mode::kRead, &file);
  // No journal: the outcome stays kNone.
  if (FileNotFound(status)) return kSuccess;
  if (!Succeeded(status)) return status;
  Scan scan;
  status = ScanJournal(*file, &scan);
  // A read that fails during the scan leaves the outcome kNone and returns its status, so the
  // journal is kept.
  if (Succeeded(status) && !scan.committed) *outcome = JournalOutcome::kUncommitted;
  if (Succeeded(status) && scan.committed) {
    // Only into the image as it is: changes without the image they change would make a
    // file of those changes alone.
    ImageFile* image = nullptr;
    status = files.Open(path, path_chars, ImageFileSystem::Mode::kUpdate, &image);
    // With the image gone, the journal is reported as uncommitted so that RecoverImage deletes it.
    if (FileNotFound(status)) {
      *outcome = JournalOutcome::kUncommitted;
      file->Close();
      return kSuccess;
    }
    if (Succeeded(status)) {
      status = ApplyEntries(ports, *file, *image, scan.entries);
      image->Close();
    }
    // A failed open or replay leaves the outcome kNone and returns the status, keeping the journal
    // for the next load.
    if (Succeeded(status)) *outcome = JournalOutcome::kReplayed;
  }
  file->Close();
  return status;
}

NtStatus RecoverImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars) {
  SidePath temporary;
  SidePath journal;
  if (!TemporaryPathOf(path, path_chars, &temporary) || !JournalPathOf(path, path_chars, &journal)) {
    return kObjectNameInvalid;
  }
  // A temporary file is a whole save that never got renamed: the image is the one before it.
  NtStatus status = files.Delete(temporary.text, temporary.chars);
  // A temporary file that is not there is no error.
  if (!Succeeded(status) && !FileNotFound(status)) {
    ports.log->Print("RamDiskSaveImage - cannot delete an unfinished image, code:%08X", static_cast<unsigned>(status));
    return status;
  }
  JournalOutcome outcome;
  status = ReplayJournal(ports, files, journal, path, path_chars, &outcome);
  if (!Succeeded(status)) {
    ports.log->Print("RamDiskSaveImage - cannot replay the journal, code:%08X", static_cast<unsigned>(status));
    return status;
  }
  // With no journal, nothing is left to delete.
  if (outcome == JournalOutcome::kNone) return kSuccess;
  ports.log->Print(outcome == JournalOutcome::kReplayed ? "RamDiskSaveImage - journal replayed"
                                                         : "RamDiskSaveImage - unfinished journal discarded");
  // Reached only after a replay or a discard succeeded.
  status = files.Delete(journal.text, journal.chars);
  if (!Succeeded(status) && !FileNotFound(status)) {
    ports.log->Print("RamDiskSaveImage - cannot delete the journal, code:%08X", static_cast<unsigned>(status));
    return status;
  }
  return kSuccess;
}

}  // namespace mv
