// Builds PNG files for the decoder's tests: filtered rows compressed by the host's zlib (or
// a stream given as is), chunks framed with their CRCs.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace png_writer {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void AddChunk(Bytes& file, const char* type, const Bytes& data) {
  Put32(file, static_cast<uint32_t>(data.size()));
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  Put32(file, static_cast<uint32_t>(crc32(0, file.data() + start, static_cast<uInt>(file.size() - start))));
}

inline Bytes Signature() { return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}; }

inline Bytes Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour_type, uint8_t interlace = 0) {
  Bytes data;
  Put32(data, width);
  Put32(data, height);
  data.push_back(depth);
  data.push_back(colour_type);
  data.push_back(0);
  data.push_back(0);
  data.push_back(interlace);
  return data;
}

inline int Channels(uint8_t colour_type) {
  static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
  return channels[colour_type];
}

inline int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Filters raw rows (row_bytes each) with the given filter per row (filters[y % size]).
inline Bytes Filter(const Bytes& raw, size_t row_bytes, size_t pixel_bytes, const std::vector<uint8_t>& filters) {
  Bytes out;
  const size_t height = raw.size() / row_bytes;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t filter = filters[y % filters.size()];
    out.push_back(filter);
    for (size_t i = 0; i < row_bytes; ++i) {
      const int x = raw[y * row_bytes + i];
      const int a = i >= pixel_bytes ? raw[y * row_bytes + i - pixel_bytes] : 0;
      const int b = y > 0 ? raw[(y - 1) * row_bytes + i] : 0;
      const int c = y > 0 && i >= pixel_bytes ? raw[(y - 1) * row_bytes + i - pixel_bytes] : 0;
      int predicted = 0;
      switch (filter) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: break;
      }
      out.push_back(static_cast<uint8_t>(x - predicted));
    }
  }
  return out;
}

// A zlib stream of data at level (0 stores), with the given strategy (Z_FIXED: fixed codes only).
inline Bytes Compress(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream stream = {};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) std::abort();
  Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct Image {
  uint32_t width = 0, height = 0;
  uint8_t colour_type = 6;
  Bytes samples;  // unfiltered, row after row
  Bytes palette;  // PLTE data
  Bytes transparency;  // tRNS data
};

// A whole file: the image's rows filtered, compressed at level and split into IDAT chunks of
// at most idat_size bytes.
inline Bytes Encode(const Image& image, const std::vector<uint8_t>& filters, int level,
                    int strategy = Z_DEFAULT_STRATEGY, size_t idat_size = 1 << 20) {
  const size_t pixel_bytes = Channels(image.colour_type);
  const Bytes filtered = Filter(image.samples, image.width * pixel_bytes, pixel_bytes, filters);
  const Bytes stream = Compress(filtered, level, strategy);
  Bytes file = Signature();
  AddChunk(file, "IHDR", Ihdr(image.width, image.height, 8, image.colour_type));
  AddChunk(file, "tEXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
  if (!image.palette.empty()) AddChunk(file, "PLTE", image.palette);
  if (!image.transparency.empty()) AddChunk(file, "tRNS", image.transparency);
  for (size_t at = 0; at < stream.size(); at += idat_size) {
    const size_t end = at + idat_size < stream.size() ? at + idat_size : stream.size();
    AddChunk(file, "IDAT", Bytes(stream.begin() + at, stream.begin() + end));
  }
  AddChunk(file, "IEND", Bytes());
  return file;
}

}  // namespace png_writer
