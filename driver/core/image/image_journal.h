// The files beside an image that make a save crash-safe.
//
// A save that replaces the whole image writes "<image>.new", flushes it and renames it over
// the image. A save that changes an image in place first writes every change into the redo
// journal "<image>.jnl", flushes it, writes its commit record and flushes again; only then
// are the changes applied to the image, which is flushed before the journal goes. A crash
// therefore leaves the old image with an uncommitted journal (discarded at the next load)
// or a committed journal (replayed at the next load, which gives the new image), and never
// a mix. The image format itself is unchanged.
//
// Journal layout, little-endian: a 32-byte header, entries (a 24-byte descriptor followed by
// the bytes that go to the image at its offset), then a 32-byte commit record whose
// checksum covers the header, every descriptor and the commit's own counts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/core_ports.h"
#include "port/image_file.h"

namespace mv {

struct JournalHeader {
  uint8_t magic[8];  // "MVJRNL", 0, 1
  uint32_t version;  // 1
  uint32_t header_size;
  uint64_t reserved[2];
};
static_assert(offsetof(JournalHeader, magic) == 0);
static_assert(offsetof(JournalHeader, version) == 8);
static_assert(offsetof(JournalHeader, header_size) == 12);
static_assert(sizeof(JournalHeader) == 32);

struct JournalDescriptor {
  uint32_t tag;  // kJournalEntryTag or kJournalCommitTag
  uint32_t reserved;
  uint64_t offset;  // entry: where the bytes go in the image; commit: entry count
  uint64_t length;  // entry: how many bytes follow; commit: their sum
};
static_assert(offsetof(JournalDescriptor, tag) == 0);
static_assert(offsetof(JournalDescriptor, offset) == 8);
static_assert(offsetof(JournalDescriptor, length) == 16);
static_assert(sizeof(JournalDescriptor) == 24);

struct JournalCommitRecord {
  JournalDescriptor counts;
  uint64_t checksum;
};
static_assert(offsetof(JournalCommitRecord, checksum) == 24);
static_assert(sizeof(JournalCommitRecord) == 32);

constexpr uint32_t kJournalEntryTag = 0x52544E45;   // "ENTR"
constexpr uint32_t kJournalCommitTag = 0x454E4F44;  // "DONE"

// "<image>.new" / "<image>.jnl" beside an image path.
constexpr uint32_t kSidePathMaxChars = 300;
struct SidePath {
  char16_t text[kSidePathMaxChars];
  uint32_t chars;
};
bool TemporaryPathOf(const char16_t* path, uint32_t path_chars, SidePath* side);
bool JournalPathOf(const char16_t* path, uint32_t path_chars, SidePath* side);

struct JournalWriter {
  ImageFile* file;
  uint64_t end;
  uint64_t entries;
  uint64_t data_bytes;
  uint64_t checksum;
};

// Creates the journal anew (an old one is overwritten) and writes its header.
NtStatus JournalCreate(ImageFileSystem& files, const SidePath& journal, JournalWriter* writer);
// One change: `length` bytes for the image at `offset`.
NtStatus JournalAppend(const CorePorts& ports, JournalWriter& writer, uint64_t offset, const uint8_t* data,
                       uint64_t length);
// Flushes the entries, writes the commit record and flushes it.
NtStatus JournalCommit(const CorePorts& ports, JournalWriter& writer);
void JournalClose(JournalWriter& writer);

enum class JournalOutcome : uint8_t {
  kNone,         // no journal
  kUncommitted,  // a save that never committed (or whose image is gone): the journal goes
  kReplayed,     // a committed journal was applied to the image and flushed
};

// Applies a committed journal to the image at `path` (open-if) and flushes it; leaves the
// journal where it is. A journal that cannot be read (other than cut short) gives the
// read's status and changes nothing.
NtStatus ReplayJournal(const CorePorts& ports, ImageFileSystem& files, const SidePath& journal,
                       const char16_t* path, uint32_t path_chars, JournalOutcome* outcome);

// Makes the image at `path` whole again after an interrupted save: replays a committed
// journal, then deletes the journal and any temporary file. Succeeds only when neither is
// left, so a save that follows can never have an old journal replayed over its work.
NtStatus RecoverImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars);

}  // namespace mv
