// The PNG file's chunk structure: signature, chunk lengths and CRCs, the order of the
// critical chunks, and what the decoder takes from them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "png/inflate.h"
#include "png/png_decoder.h"

namespace kromalo::png {

// The CRC-32 of PNG chunks (the polynomial of ISO 3309), continuing from crc (0 for a new one).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

// What the chunks hold for the pixels. Pointers point into the file.
struct ImageChunks {
  Header header;
  const uint8_t* palette = nullptr;  // PLTE: red, green, blue per entry
  uint32_t palette_entries = 0;
  const uint8_t* transparency = nullptr;  // tRNS as stored
  uint32_t transparency_size = 0;
  size_t first_data = 0;  // offset of the first IDAT chunk's length field
  size_t data_size = 0;   // the IDAT chunks' data, all together
};

// Checks every chunk of the file up to IEND and gathers what the pixels need.
Outcome ReadChunks(const uint8_t* file, size_t file_size, ImageChunks& chunks);

// The compressed stream of the consecutive IDAT chunks from chunks.first_data on.
class DataChunks {
 public:
  DataChunks(const uint8_t* file, size_t file_size, size_t first_data)
      : file_(file), file_size_(file_size), position_(first_data) {}
  CompressedPieces Pieces() { return CompressedPieces{&DataChunks::Next, this}; }

 private:
  static bool Next(void* context, const uint8_t*& piece, size_t& size);

  const uint8_t* file_;
  size_t file_size_;
  size_t position_;
};

}  // namespace kromalo::png
