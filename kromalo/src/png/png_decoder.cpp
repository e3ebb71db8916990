#include "png/png_decoder.h"

#include "png/chunks.h"
#include "png/inflate.h"
#include "png/pixels.h"
#include "png/unfilter.h"

namespace kromalo::png {
namespace {

// Bytes per pixel at bit depth 8, by colour type.
size_t PixelBytes(uint8_t colour_type) {
  switch (colour_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

size_t ScratchSize(const Header& header) {
  // Sides of at most 16384 and 4 bytes a pixel stay below 2^31 even with the filter bytes.
  return static_cast<size_t>(header.height) * (static_cast<size_t>(header.width) * PixelBytes(header.colour_type) + 1);
}

size_t LargestData(const Header& header) {
  // Stored blocks cost 5 bytes in 65535 and the zlib frame 6, so even incompressible rows
  // stay well inside an eighth more plus 4 KiB.
  const size_t needed = ScratchSize(header);
  return needed + needed / 8 + 4096;
}

namespace {

Outcome ReadAndBoundChunks(const uint8_t* file, size_t file_size, ImageChunks& chunks) {
  const Outcome read = ReadChunks(file, file_size, chunks);
  if (read != Outcome::kDecoded) return read;
  return chunks.data_size > LargestData(chunks.header) ? Outcome::kFailed : Outcome::kDecoded;
}

}  // namespace

Outcome Examine(const uint8_t* file, size_t file_size, Header& header) {
  ImageChunks chunks;
  const Outcome read = ReadAndBoundChunks(file, file_size, chunks);
  header = chunks.header;
  return read;
}

Outcome Decode(const uint8_t* file, size_t file_size, uint8_t* scratch, size_t scratch_size, uint8_t* bgra,
               size_t bgra_size) {
  ImageChunks chunks;
  const Outcome read = ReadAndBoundChunks(file, file_size, chunks);
  if (read != Outcome::kDecoded) return read;
  const Header& header = chunks.header;
  const size_t needed = ScratchSize(header);
  if (scratch == nullptr || bgra == nullptr || scratch_size < needed ||
      bgra_size != static_cast<size_t>(header.width) * header.height * 4) {
    return Outcome::kFailed;
  }
  DataChunks data(file, file_size, chunks.first_data);
  if (!InflateZlib(data.Pieces(), scratch, needed)) return Outcome::kFailed;
  if (!Unfilter(scratch, static_cast<size_t>(header.width) * PixelBytes(header.colour_type), header.height,
                PixelBytes(header.colour_type))) {
    return Outcome::kFailed;
  }
  return ConvertPixels(chunks, scratch, bgra) ? Outcome::kDecoded : Outcome::kFailed;
}

}  // namespace kromalo::png
