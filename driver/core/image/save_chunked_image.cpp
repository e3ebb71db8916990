/*
 * Writes a disk held as a chunk table into a chunked image: a header, the chunk bytes at numbered
 * places, and a slot table giving each chunk's place or kSlotAbsent. SaveChunkedImage rejects
 * tables with too many chunks and runs RecoverImage first. For a whole snapshot, WholeFiller
 * builds a new image through the temporary file. Otherwise the existing slot table is read and
 * ChangesFiller sends only the snapshot's chunks through the journal. Both fillers take chunks in
 * SnapshotNextBlock order and end every begun block, so a writer waiting on it can go on.
 */
#include <string.h>

#include "image/chunked_image.h"
#include "image/image_journal.h"
#include "image/image_save.h"
#include "image/save_steps.h"
#include "ntfs/little_endian.h"

namespace mv {

using namespace status;

namespace {

// Size of the zeroed buffer PutZeros allocates; longer lengths take several Puts, e.g. 3 MiB + 5
// bytes takes four, the last of 5 bytes.
constexpr uint64_t kZeroPiece = uint64_t{1} << 20;

// A new image: the header, each chunk present at the instant at the next place (in the
// order the save takes them), then the slot table that names the places.
class WholeFiller final : public SaveFiller {
 public:
  WholeFiller(const CorePorts& ports, SaveSnapshot& snapshot, const ChunkTable& table, uint64_t* entries)
      : ports_(ports), snapshot_(snapshot), table_(table), entries_(entries) {}

  // Places follow the order the snapshot hands chunks out, which puts a block the writer waits for
  // first, so place order need not match chunk order.
  NtStatus Fill(SaveSink& sink) override {
    uint8_t header[kChunkedHeaderSize];
    StoreChunkedHeader(table_, header);
    NtStatus status = sink.Put(0, header, sizeof header);
    if (!Succeeded(status)) return status;
    // Chunks absent at the instant keep kSlotAbsent and take no place.
    for (uint64_t i = 0; i < table_.chunk_count; ++i) entries_[i] = kSlotAbsent;
    uint64_t next_place = 0;
    for (uint64_t chunk = SnapshotNextBlock(snapshot_); chunk != kNoBlock; chunk = SnapshotNextBlock(snapshot_)) {
      const uint8_t* bytes = SnapshotBeginBlock(snapshot_, chunk);
      if (bytes != nullptr) {
        // The Put status is checked only after SnapshotEndBlock, so the block is ended even when
        // the write fails.
        status = sink.Put(PlaceOffset(table_.chunk_count, next_place), bytes, ChunkLength(table_, chunk));
        entries_[chunk] = next_place++;
      }
      SnapshotEndBlock(snapshot_, chunk);
      if (!Succeeded(status)) return status;
    }
    // The slot table goes out in batches from a small buffer on the stack.
    constexpr uint64_t kBatch = 64;
    uint8_t batch[kBatch * kSlotEntrySize];
    for (uint64_t i = 0; i < table_.chunk_count; i += kBatch) {
      // The last batch may be short: 130 chunks go out as 64, 64 and 2 entries.
      const uint64_t count = table_.chunk_count - i < kBatch ? table_.chunk_count - i : kBatch;
      for (uint64_t k = 0; k < count; ++k) ntfs::StoreLe64(batch + k * kSlotEntrySize, entries_[i + k]);
      // Entries i .. i + count - 1 are written as one run starting at entry i's offset,
      // kSlotEntrySize bytes apart.
      status = sink.Put(SlotEntryOffset(i), batch, count * kSlotEntrySize);
      if (!Succeeded(status)) return status;
    }
    return kSuccess;
  }

 private:
  const CorePorts& ports_;
  SaveSnapshot& snapshot_;
  const ChunkTable& table_;
  // Owned by the caller and at least chunk_count long; Fill overwrites every entry.
  uint64_t* entries_;
};

// The dirty chunks of the instant into the existing image: a stored chunk in its place, a
// new one at the next free place with its slot entry. A stored chunk that is absent now
// (its bytes read as zeros) gets zeros in its place, so the places stay 0 .. used - 1.
class ChangesFiller final : public SaveFiller {
 public:
  ChangesFiller(const CorePorts& ports, SaveSnapshot& snapshot, const ChunkTable& table, SlotTable& slots)
      : ports_(ports), snapshot_(snapshot), table_(table), slots_(slots) {}

  NtStatus Fill(SaveSink& sink) override {
    for (uint64_t chunk = SnapshotNextBlock(snapshot_); chunk != kNoBlock; chunk = SnapshotNextBlock(snapshot_)) {
      const uint8_t* bytes = SnapshotBeginBlock(snapshot_, chunk);
      NtStatus status = Put(sink, chunk, bytes);
      SnapshotEndBlock(snapshot_, chunk);
      if (!Succeeded(status)) return status;
    }
    return kSuccess;
  }

 private:
  // Absent now and never stored: nothing to write. Absent now but stored: zeros over its place.
  // Present: written at its stored place, or at the next free place followed by its slot entry.
  NtStatus Put(SaveSink& sink, uint64_t chunk, const uint8_t* bytes) {
    const uint64_t length = ChunkLength(table_, chunk);
    uint64_t place = slots_.entries[chunk];
    if (bytes == nullptr) return place == kSlotAbsent ? kSuccess : PutZeros(sink, place, length);
    const bool new_place = place == kSlotAbsent;
    if (new_place) place = slots_.used;
    NtStatus status = sink.Put(PlaceOffset(table_.chunk_count, place), bytes, length);
    // A chunk that already has a place keeps its slot entry unchanged.
    if (!Succeeded(status) || !new_place) return status;
    uint8_t entry[kSlotEntrySize];
    ntfs::StoreLe64(entry, place);
    status = sink.Put(SlotEntryOffset(chunk), entry, sizeof entry);
    // The in-memory table advances only after both Puts succeed. Example: used 5, chunk 9 new, so
    // place 5, entry 9 = 5, used becomes 6.
    if (Succeeded(status)) slots_.entries[chunk] = slots_.used++;
    return status;
  }

  NtStatus PutZeros(SaveSink& sink, uint64_t place, uint64_t length) {
    auto* zeros = static_cast<uint8_t*>(ports_.allocator->Allocate(Pool::kPaged, kZeroPiece));
    if (zeros == nullptr) return kInsufficientResources;
    memset(zeros, 0, kZeroPiece);
    NtStatus status = kSuccess;
    // Stops at the first failing piece; the buffer is freed on every path below.
    for (uint64_t done = 0; done < length && Succeeded(status); done += kZeroPiece) {
      const uint64_t piece = length - done < kZeroPiece ? length - done : kZeroPiece;
      status = sink.Put(PlaceOffset(table_.chunk_count, place) + done, zeros, piece);
    }
    ports_.allocator->Free(zeros);
    return status;
  }

  const CorePorts& ports_;
  SaveSnapshot& snapshot_;
  const ChunkTable& table_;
  SlotTable& slots_;
};

NtStatus SaveWhole(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                   SaveSnapshot& snapshot, const ChunkTable& table) {
  // At least one entry, so an empty table still gets a non-zero allocation.
  const uint64_t count = table.chunk_count == 0 ? 1 : table.chunk_count;
  auto* entries = static_cast<uint64_t*>(ports.allocator->Allocate(Pool::kPaged, count * sizeof(uint64_t)));
  if (entries == nullptr) return kInsufficientResources;
  WholeFiller filler(ports, snapshot, table, entries);
  NtStatus status = SaveThroughTemporary(ports, files, path, path_chars, filler);
  ports.allocator->Free(entries);
  return status;
}

// Reads the image's slot table and closes the file before the journal is written.
NtStatus SaveChanges(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                     SaveSnapshot& snapshot, const ChunkTable& table) {
  ImageFile* file = nullptr;
  NtStatus status = files.Open(path, path_chars, ImageFileSystem::Mode::kRead, &file);
  if (!Succeeded(status)) return status;
  SlotTable slots;
  status = SlotTableRead(*ports.allocator, *file, table, &slots);
  file->Close();
  // SaveImageNow answers kDiskCorruptError from a partial save with a whole save.
  if (status == kDiskCorruptError) {
    ports.trace->Print("Memvault: SaveChunkedImage: image does not describe the disk; it must be written whole.");
  }
  if (!Succeeded(status)) return status;
  ChangesFiller filler(ports, snapshot, table, slots);
  status = SaveThroughJournal(ports, files, path, path_chars, filler);
  SlotTableFree(*ports.allocator, slots);
  return status;
}

}  // namespace

// Callers pass only snapshots whose memory has a chunk table.
NtStatus SaveChunkedImage(const CorePorts& ports, ImageFileSystem& files, const char16_t* path, uint32_t path_chars,
                          SaveSnapshot& snapshot) {
  const ChunkTable& table = *snapshot.memory->chunks;
  NtStatus status = kSuccess;
  // Too many chunks: kInvalidParameter, and no file is touched.
  if (table.chunk_count > kMaxImageChunks) {
    ports.trace->Print("Memvault: SaveChunkedImage: %llu chunks do not fit an image file.",
                       static_cast<unsigned long long>(table.chunk_count));
    status = kInvalidParameter;
  }
  if (Succeeded(status)) status = RecoverImage(ports, files, path, path_chars);
  if (Succeeded(status)) {
    if (snapshot.whole) {
      status = SaveWhole(ports, files, path, path_chars, snapshot, table);
    } else if (SnapshotNextBlock(snapshot) != kNoBlock) {
      status = SaveChanges(ports, files, path, path_chars, snapshot, table);
    }
  }
  if (!Succeeded(status)) {
    ports.log->Print("RamDiskSaveImage - save failed with code:%08X", static_cast<unsigned>(status));
  }
  return status;
}

}  // namespace mv
