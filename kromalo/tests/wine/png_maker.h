// Writes PNG files inside the Wine tests, where no zlib is at hand: the rows go into stored
// (uncompressed) DEFLATE blocks, which every decoder reads.
#pragma once

#include <cstdint>
#include <vector>

namespace png_maker {

using Bytes = std::vector<uint8_t>;

inline uint32_t Crc(const uint8_t* data, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

inline void Put32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void Chunk(Bytes& file, const char* type, const Bytes& data) {
  Put32(file, static_cast<uint32_t>(data.size()));
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  Put32(file, Crc(file.data() + start, file.size() - start));
}

// empty_blocks empty stored blocks come first: valid, but far more data than the rows need.
inline Bytes StoredZlib(const Bytes& data, size_t empty_blocks = 0) {
  Bytes out = {0x78, 0x01};
  for (size_t i = 0; i < empty_blocks; ++i) out.insert(out.end(), {0, 0, 0, 0xff, 0xff});
  size_t at = 0;
  do {
    const size_t size = data.size() - at < 65535 ? data.size() - at : 65535;
    out.push_back(at + size == data.size() ? 1 : 0);
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(~size));
    out.push_back(static_cast<uint8_t>(~size >> 8));
    out.insert(out.end(), data.begin() + at, data.begin() + at + size);
    at += size;
  } while (at < data.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(out, b << 16 | a);
  return out;
}

struct Picture {
  uint32_t width = 0, height = 0;
  uint8_t depth = 8, colour_type = 6, interlace = 0;
  Bytes rows;  // the image data before compression: filter byte 0 and the samples of each row (of each pass)
  Bytes palette, transparency;
  size_t empty_blocks = 0;  // before the data, see StoredZlib
};

inline Bytes File(const Picture& picture) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  Put32(header, picture.width);
  Put32(header, picture.height);
  header.insert(header.end(), {picture.depth, picture.colour_type, 0, 0, picture.interlace});
  Chunk(file, "IHDR", header);
  if (!picture.palette.empty()) Chunk(file, "PLTE", picture.palette);
  if (!picture.transparency.empty()) Chunk(file, "tRNS", picture.transparency);
  Chunk(file, "IDAT", StoredZlib(picture.rows, picture.empty_blocks));
  Chunk(file, "IEND", Bytes());
  return file;
}

}  // namespace png_maker
