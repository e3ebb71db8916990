// A PNG decoder for the skin's pictures: plain C++, no Windows calls, every input byte
// untrusted. It reads what the skin uses (bit depth 8; grey, RGB, palette, grey with alpha,
// RGBA; not interlaced) and answers "not handled" for any other PNG, so that the caller can
// hand those to a general decoder.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kromalo::png {

enum class Outcome {
  kDecoded,     // the pixels are in the caller's buffer
  kNotHandled,  // a valid-looking PNG of a kind this decoder does not read
  kFailed,      // not a PNG, or a damaged one
};

// Sides above this are refused, so that no size computed from them can overflow.
constexpr uint32_t kLargestSide = 16384;

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bit_depth = 0;
  uint8_t colour_type = 0;
  uint8_t interlace = 0;
};

// Reads the signature and the IHDR chunk (CRC checked). kDecoded means the header is one
// this decoder reads; the sizes below are then valid for it.
Outcome ReadHeader(const uint8_t* file, size_t file_size, Header& header);

// Reads and checks every chunk of the file, as Decode does, without decoding: kDecoded
// means Decode will be tried on it, so the caller can size its buffers from the header
// only after the whole file has been checked.
Outcome Examine(const uint8_t* file, size_t file_size, Header& header);

// Bytes of working memory Decode needs for a header ReadHeader or Examine accepted: the
// inflated, filtered rows.
size_t ScratchSize(const Header& header);

// Compressed data far beyond what the rows need (a stream of empty blocks) is refused:
// no encoder writes it and inflating it would only cost time.
size_t LargestData(const Header& header);

// Decodes the whole file into bgra: top-down rows of width × 4 bytes, blue, green, red,
// alpha, colours premultiplied by alpha. bgra_size must be width × height × 4 and
// scratch_size at least ScratchSize(header). On anything but kDecoded the buffers hold
// no meaning.
Outcome Decode(const uint8_t* file, size_t file_size, uint8_t* scratch, size_t scratch_size, uint8_t* bgra,
               size_t bgra_size);

}  // namespace kromalo::png
