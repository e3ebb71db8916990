// The zlib stream (RFC 1950) around DEFLATE data (RFC 1951), inflated into a buffer whose
// size the caller knows in advance.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kromalo::png {

// Hands out the compressed stream piece by piece (a PNG spreads it over IDAT chunks).
struct CompressedPieces {
  // Sets the next piece and answers true; false when the stream has no more bytes.
  bool (*next)(void* context, const uint8_t*& piece, size_t& size) = nullptr;
  void* context = nullptr;
};

// Inflates the whole stream into out. True only when the header is sound, every block
// decodes, the data fill out exactly, the Adler-32 matches and no byte follows the stream.
bool InflateZlib(CompressedPieces pieces, uint8_t* out, size_t out_size);

// The Adler-32 of data, continuing from adler (1 for a new sum).
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);

}  // namespace kromalo::png
