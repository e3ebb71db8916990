#include "png/chunks.h"

namespace kromalo::png {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Length, type and CRC around each chunk's data.
constexpr size_t kChunkFrame = 12;
constexpr uint32_t kLongestChunk = 0x7fffffff;

uint32_t BigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

constexpr uint32_t Type(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 | static_cast<uint8_t>(name[3]);
}
constexpr uint32_t kIhdr = Type("IHDR");
constexpr uint32_t kPlte = Type("PLTE");
constexpr uint32_t kIdat = Type("IDAT");
constexpr uint32_t kIend = Type("IEND");
constexpr uint32_t kTrns = Type("tRNS");

struct CrcTable {
  uint32_t entries[256];
  constexpr CrcTable() : entries() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
  }
};
constexpr CrcTable kCrcTable;

// One chunk, its frame inside the file checked.
struct Chunk {
  uint32_t type = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// The chunk at position; false when it does not fit in the file or (when asked to check it)
// its CRC is wrong.
bool ChunkAt(const uint8_t* file, size_t file_size, size_t position, Chunk& chunk, bool check_crc = true) {
  if (position > file_size || file_size - position < kChunkFrame) return false;
  const uint32_t size = BigEndian32(file + position);
  if (size > kLongestChunk || size > file_size - position - kChunkFrame) return false;
  chunk.type = BigEndian32(file + position + 4);
  chunk.data = file + position + 8;
  chunk.size = size;
  return !check_crc || Crc32(0, file + position + 4, size + 4) == BigEndian32(chunk.data + size);
}

bool IsCritical(uint32_t type) { return (type & 0x20000000u) == 0; }

// The IHDR fields. Sound combinations this decoder does not read are kNotHandled.
Outcome CheckHeader(const Chunk& chunk, Header& header) {
  if (chunk.type != kIhdr || chunk.size != 13) return Outcome::kFailed;
  header.width = BigEndian32(chunk.data);
  header.height = BigEndian32(chunk.data + 4);
  header.bit_depth = chunk.data[8];
  header.colour_type = chunk.data[9];
  header.interlace = chunk.data[12];
  if (header.width == 0 || header.height == 0 || header.width > kLongestChunk || header.height > kLongestChunk) {
    return Outcome::kFailed;
  }
  bool depth_allowed = false;
  switch (header.colour_type) {
    case 0:
      depth_allowed = header.bit_depth == 1 || header.bit_depth == 2 || header.bit_depth == 4 ||
                      header.bit_depth == 8 || header.bit_depth == 16;
      break;
    case 3:
      depth_allowed = header.bit_depth == 1 || header.bit_depth == 2 || header.bit_depth == 4 || header.bit_depth == 8;
      break;
    case 2:
    case 4:
    case 6:
      depth_allowed = header.bit_depth == 8 || header.bit_depth == 16;
      break;
    default:
      break;
  }
  // Compression and filter method 0 are the only ones defined.
  if (!depth_allowed || chunk.data[10] != 0 || chunk.data[11] != 0 || header.interlace > 1) return Outcome::kFailed;
  if (header.bit_depth != 8 || header.interlace != 0 || header.width > kLargestSide || header.height > kLargestSide) {
    return Outcome::kNotHandled;
  }
  return Outcome::kDecoded;
}

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = kCrcTable.entries[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

Outcome ReadHeader(const uint8_t* file, size_t file_size, Header& header) {
  if (file == nullptr || file_size < sizeof(kSignature)) return Outcome::kFailed;
  for (size_t i = 0; i < sizeof(kSignature); ++i) {
    if (file[i] != kSignature[i]) return Outcome::kFailed;
  }
  Chunk chunk;
  if (!ChunkAt(file, file_size, sizeof(kSignature), chunk)) return Outcome::kFailed;
  return CheckHeader(chunk, header);
}

Outcome ReadChunks(const uint8_t* file, size_t file_size, ImageChunks& chunks) {
  const Outcome header = ReadHeader(file, file_size, chunks.header);
  if (header != Outcome::kDecoded) return header;
  const uint8_t colour_type = chunks.header.colour_type;
  bool seen_data = false, data_ended = false;
  // Past the signature and IHDR.
  size_t position = sizeof(kSignature) + kChunkFrame + 13;
  for (;;) {
    Chunk chunk;
    if (!ChunkAt(file, file_size, position, chunk)) return Outcome::kFailed;
    const size_t here = position;
    position += kChunkFrame + chunk.size;
    if (chunk.type == kIdat) {
      // The image data must be one run of IDAT chunks.
      if (data_ended) return Outcome::kFailed;
      if (!seen_data) chunks.first_data = here;
      seen_data = true;
      // Chunks lie within the file, so the sum cannot overflow.
      chunks.data_size += chunk.size;
      continue;
    }
    if (seen_data) data_ended = true;
    if (chunk.type == kIend) {
      if (chunk.size != 0 || !seen_data || (colour_type == 3 && chunks.palette == nullptr)) return Outcome::kFailed;
      return Outcome::kDecoded;
    }
    if (chunk.type == kIhdr) return Outcome::kFailed;
    if (chunk.type == kPlte) {
      // One palette, before the data, none for grey; 1 to 256 whole entries.
      if (chunks.palette != nullptr || seen_data || colour_type == 0 || colour_type == 4 ||
          chunks.transparency != nullptr || chunk.size == 0 || chunk.size % 3 != 0 || chunk.size > 256 * 3) {
        return Outcome::kFailed;
      }
      chunks.palette = chunk.data;
      chunks.palette_entries = chunk.size / 3;
      continue;
    }
    if (chunk.type == kTrns) {
      if (chunks.transparency != nullptr || seen_data) return Outcome::kFailed;
      bool fits = false;
      if (colour_type == 0) fits = chunk.size == 2;
      if (colour_type == 2) fits = chunk.size == 6;
      // One alpha per palette entry at most, so the palette comes first.
      if (colour_type == 3) fits = chunks.palette != nullptr && chunk.size <= chunks.palette_entries;
      if (!fits) return Outcome::kFailed;
      chunks.transparency = chunk.data;
      chunks.transparency_size = chunk.size;
      continue;
    }
    // Other ancillary chunks (gamma, colour profiles, text, ...) do not change the plain
    // decode; an unknown critical chunk might.
    if (IsCritical(chunk.type)) return Outcome::kNotHandled;
  }
}

bool DataChunks::Next(void* context, const uint8_t*& piece, size_t& size) {
  auto* self = static_cast<DataChunks*>(context);
  Chunk chunk;
  // ReadChunks has checked the frames and CRCs; the run ends at the first other chunk.
  if (!ChunkAt(self->file_, self->file_size_, self->position_, chunk, false) || chunk.type != kIdat) return false;
  self->position_ += kChunkFrame + chunk.size;
  piece = chunk.data;
  size = chunk.size;
  return true;
}

}  // namespace kromalo::png
