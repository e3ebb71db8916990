// The two crash-safe ways a save reaches an image file, shared by both image formats: a
// new file under the temporary name that replaces the image, or the journal.
#pragma once

#include <stdint.h>

#include "port/core_ports.h"
#include "port/image_file.h"

namespace mv {

// Where a save puts the bytes of the image: the new file, or the journal.
class SaveSink {
 public:
  virtual NtStatus Put(uint64_t offset, const uint8_t* data, uint64_t length) = 0;

 protected:
  ~SaveSink() = default;
};

// Produces a save's bytes into a sink; stops at the first failure and returns it.
class SaveFiller {
 public:
  virtual NtStatus Fill(SaveSink& sink) = 0;

 protected:
  ~SaveFiller() = default;
};

// The filler writes a whole image into "<image>.new", which is flushed and renamed over the
// image; after a failure the temporary file goes and the image stays as it was.
NtStatus SaveThroughTemporary(const CorePorts& ports, ImageFileSystem& files, const char16_t* path,
                              uint32_t path_chars, SaveFiller& filler);

// The filler's changes go into the journal, which is committed, replayed into the image
// and deleted. A failure before the commit leaves the image as it was; after it, a
// committed journal that the next load (or save) replays.
NtStatus SaveThroughJournal(const CorePorts& ports, ImageFileSystem& files, const char16_t* path,
                            uint32_t path_chars, SaveFiller& filler);

void LogSaveTime(const CorePorts& ports, const char* format);

}  // namespace mv
