// The skin's PNG decoder: files made by the host's zlib decode to the expected premultiplied
// BGRA; damaged files fail, PNG kinds it does not read say so, and random damage never
// reads or writes out of bounds (the sanitizers watch).
#include "png/png_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "png/inflate.h"
#include "png_writer.h"

namespace {

using kromalo::png::Outcome;
using png_writer::Bytes;
using png_writer::Image;

// Outcome as text, so EXPECT_STREQ failures print a readable name.
const char* Name(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDecoded:
      return "decoded";
    case Outcome::kNotHandled:
      return "not handled";
    case Outcome::kFailed:
      return "failed";
  }
  return "?";
}

// Stays kFailed with empty bgra when ReadHeader already refuses the file.
struct Result {
  Outcome outcome = Outcome::kFailed;
  Bytes bgra;
};

// Follows a caller's order: read the header, size scratch with ScratchSize and bgra as width ×
// height × 4, then Decode. The 0xcd fill makes any pixel Decode skipped differ from the expected
// bytes.
Result DecodeFile(const Bytes& file) {
  Result result;
  kromalo::png::Header header;
  result.outcome = kromalo::png::ReadHeader(file.data(), file.size(), header);
  if (result.outcome != Outcome::kDecoded) return result;
  Bytes scratch(kromalo::png::ScratchSize(header));
  result.bgra.assign(static_cast<size_t>(header.width) * header.height * 4, 0xcd);
  result.outcome = kromalo::png::Decode(file.data(), file.size(), scratch.data(), scratch.size(), result.bgra.data(),
                                        result.bgra.size());
  return result;
}

// The same rounding as Premultiply in pixels.h.
uint8_t Premultiplied(int colour, int alpha) { return static_cast<uint8_t>((colour * alpha + 127) / 255); }

// What the decoder must give for an image: worked out here from the straight samples.
Bytes Expected(const Image& image) {
  Bytes out;
  const int channels = png_writer::Channels(image.colour_type);
  for (size_t i = 0; i < image.samples.size(); i += channels) {
    const uint8_t* s = &image.samples[i];
    int r = 0, g = 0, b = 0, a = 255;
    switch (image.colour_type) {
      case 0:
        r = g = b = s[0];
        // A grey tRNS key is a big-endian 16-bit sample. It matches an 8-bit sample only when its
        // high byte is 0 and its low byte equals the sample, so {1, 10} (266) matches nothing.
        if (!image.transparency.empty() && image.transparency[0] == 0 && image.transparency[1] == s[0]) a = 0;
        break;
      case 2:
        r = s[0], g = s[1], b = s[2];
        // The same rule per channel: bytes 1, 3, 5 are the low bytes and 0, 2, 4 the high bytes
        // that must be zero.
        if (!image.transparency.empty() && image.transparency[1] == r && image.transparency[3] == g &&
            image.transparency[5] == b && image.transparency[0] == 0 && image.transparency[2] == 0 &&
            image.transparency[4] == 0) {
          a = 0;
        }
        break;
      case 3:
        r = image.palette[s[0] * 3], g = image.palette[s[0] * 3 + 1], b = image.palette[s[0] * 3 + 2];
        // Palette indices past the end of tRNS stay opaque.
        if (s[0] < image.transparency.size()) a = image.transparency[s[0]];
        break;
      case 4:
        r = g = b = s[0];
        a = s[1];
        break;
      // Colour type 6, RGBA.
      default:
        r = s[0], g = s[1], b = s[2], a = s[3];
        break;
    }
    out.insert(out.end(), {Premultiplied(b, a), Premultiplied(g, a), Premultiplied(r, a), static_cast<uint8_t>(a)});
  }
  return out;
}

// An image with smooth runs (which compress into back references) and noise (literals).
Image MakeImage(uint8_t colour_type, uint32_t width, uint32_t height, uint32_t seed) {
  Image image;
  image.width = width;
  image.height = height;
  image.colour_type = colour_type;
  std::mt19937 random(seed);
  const int channels = png_writer::Channels(colour_type);
  const int palette_entries = 37;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Pixels fall into bands of five columns; a band is noise when (x / 5 + y) % 3 is 0. On
        // row 0, columns 0–4 and 15–19 are noise and 5–14 are smooth.
        const bool noisy = (x / 5 + y) % 3 == 0;
        // Smooth samples rise by 7 per column, 3 per row and 50 per channel, so neighbouring rows
        // repeat with an offset.
        int value = noisy ? static_cast<int>(random() & 0xff) : static_cast<int>((x * 7 + y * 3 + c * 50) & 0xff);
        // Keeps palette indices inside the 37 entries.
        if (colour_type == 3) value %= palette_entries;
        image.samples.push_back(static_cast<uint8_t>(value));
      }
    }
  }
  if (colour_type == 3) {
    // 37 random RGB entries. The alphas 0, 13, …, 247 cover only the first 20 entries.
    for (int i = 0; i < palette_entries * 3; ++i) image.palette.push_back(static_cast<uint8_t>(random()));
    // Fewer alphas than entries: the rest are opaque.
    for (int i = 0; i < 20; ++i) image.transparency.push_back(static_cast<uint8_t>(i * 13));
  }
  return image;
}

// 5 colour types × 6 filter sets × 3 levels: 90 files. Level 0 stores the rows, and levels 1 and 9
// compress them.
TEST(KromaloPng, RoundTripsEveryColourTypeFilterAndLevel) {
  const std::vector<std::vector<uint8_t>> filter_sets = {{0}, {1}, {2}, {3}, {4}, {4, 0, 3, 1, 2}};
  for (uint8_t colour_type : {0, 2, 3, 4, 6}) {
    const Image image = MakeImage(colour_type, 23, 9, colour_type);
    const Bytes expected = Expected(image);
    for (const auto& filters : filter_sets) {
      for (int level : {0, 1, 9}) {
        const Result result = DecodeFile(png_writer::Encode(image, filters, level));
        EXPECT_EQ(result.outcome, Outcome::kDecoded)
            << "colour type " << int(colour_type) << " filter " << int(filters[0]) << " level " << level;
        EXPECT_EQ(result.bgra, expected)
            << "colour type " << int(colour_type) << " filter " << int(filters[0]) << " level " << level;
      }
    }
  }
}

// Stored blocks hold at most 65535 bytes, and a large picture makes matches that reach far
// back and codes longer than the decoder's lookup table.
TEST(KromaloPng, RoundTripsALargePictureAcrossManyBlocksAndChunks) {
  // 300 × 97 RGBA: 97 rows of 1201 bytes make 116497 inflated bytes, more than one 65535-byte
  // stored block. The IDAT sizes range from one chunk of up to 1 MiB down to one byte per chunk.
  const Image image = MakeImage(6, 300, 97, 11);
  const Bytes expected = Expected(image);
  for (int level : {0, 1, 9}) {
    for (size_t idat_size : {size_t{1} << 20, size_t{8192}, size_t{1}}) {
      const Result result = DecodeFile(png_writer::Encode(image, {4, 1, 2, 3, 0}, level, Z_DEFAULT_STRATEGY, idat_size));
      EXPECT_EQ(result.outcome, Outcome::kDecoded) << "level " << level << " IDAT size " << idat_size;
      EXPECT_EQ(result.bgra, expected) << "level " << level << " IDAT size " << idat_size;
    }
  }
}

TEST(KromaloPng, ReadsFixedHuffmanBlocks) {
  const Image image = MakeImage(2, 40, 20, 3);
  // Z_FIXED makes zlib write fixed-Huffman blocks only.
  const Bytes file = png_writer::Encode(image, {1, 2}, 6, Z_FIXED);
  // The first block after the two-byte zlib header: bits 1 and 2 give its type, 1 for fixed.
  const size_t first_block = 8 + 25 + 21 + 8 + 2;
  ASSERT_EQ((file[first_block] >> 1) & 3, 1);
  const Result result = DecodeFile(file);
  EXPECT_EQ(result.outcome, Outcome::kDecoded);
  EXPECT_EQ(result.bgra, Expected(image));
}

// The grey key 10 clears pixels 0 and 2. The RGB key (1, 2, 3) clears the first pixel but not the
// second (1, 2, 4), which comes out as BGR 4, 2, 1.
TEST(KromaloPng, ColourKeysOfGreyAndRgbBecomeTransparent) {
  Image grey;
  grey.width = 3;
  grey.height = 1;
  grey.colour_type = 0;
  grey.samples = {10, 200, 10};
  grey.transparency = {0, 10};
  Image rgb;
  rgb.width = 2;
  rgb.height = 1;
  rgb.colour_type = 2;
  rgb.samples = {1, 2, 3, 1, 2, 4};
  rgb.transparency = {0, 1, 0, 2, 0, 3};
  // A 16-bit key above 255 matches no 8-bit sample.
  Image out_of_range = grey;
  out_of_range.transparency = {1, 10};
  const struct {
    const Image& image;
    Bytes expected;
  } cases[] = {
      {grey, {0, 0, 0, 0, 200, 200, 200, 255, 0, 0, 0, 0}},
      {rgb, {0, 0, 0, 0, 4, 2, 1, 255}},
      {out_of_range, {10, 10, 10, 255, 200, 200, 200, 255, 10, 10, 10, 255}},
  };
  for (const auto& c : cases) {
    const Result result = DecodeFile(png_writer::Encode(c.image, {0}, 9));
    EXPECT_EQ(result.outcome, Outcome::kDecoded);
    EXPECT_EQ(result.bgra, c.expected);
  }
}

// Hand-made DEFLATE streams, for what zlib never writes.
class BitWriter {
 public:
  // DEFLATE packs plain fields starting from the lowest bit, so value is written least significant
  // bit first.
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  // The fixed literal/length code: 0–143 are 8-bit codes from 0x30, 144–255 are 9-bit from 0x190,
  // 256–279 are 7-bit from 0, and 280–287 are 8-bit from 0xc0. End of block (256) is therefore
  // seven 0 bits.
  void FixedLiteral(int symbol) {
    if (symbol < 144) return Code(0x30 + symbol, 8);
    if (symbol < 256) return Code(0x190 + symbol - 144, 9);
    if (symbol < 280) return Code(symbol - 256, 7);
    Code(0xc0 + symbol - 280, 8);
  }
  // Pads a partly filled last byte with zero bits.
  Bytes Finish() {
    if (used_ != 0) bytes_.push_back(current_);
    used_ = 0;
    current_ = 0;
    return bytes_;
  }

 private:
  void Bit(uint32_t bit) {
    // Fills each byte from its lowest bit up, as DEFLATE reads it.
    current_ = static_cast<uint8_t>(current_ | bit << used_);
    if (++used_ == 8) {
      bytes_.push_back(current_);
      used_ = 0;
      current_ = 0;
    }
  }
  Bytes bytes_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// FCHECK is chosen so that cmf × 256 + flg is a multiple of 31, with FDICT and FLEVEL left 0. For
// 0x78, 30720 % 31 is 30, giving flg 1. When the remainder is 0, the formula yields 31, which is
// wrapped back to 0. The Adler-32 of the inflated bytes follows, appended by Put32.
Bytes ZlibAround(const Bytes& deflate, const Bytes& inflated, uint8_t cmf = 0x78) {
  Bytes stream = {cmf, 0};
  stream[1] = static_cast<uint8_t>(31 - (cmf * 256u) % 31);
  if (stream[1] == 31) stream[1] = 0;
  stream.insert(stream.end(), deflate.begin(), deflate.end());
  png_writer::Put32(stream, kromalo::png::Adler32(1, inflated.data(), inflated.size()));
  return stream;
}

Bytes FileWithStream(const Bytes& stream, uint32_t width, uint32_t height, uint8_t colour_type) {
  Bytes file = png_writer::Signature();
  png_writer::AddChunk(file, "IHDR", png_writer::Ihdr(width, height, 8, colour_type));
  png_writer::AddChunk(file, "IDAT", stream);
  png_writer::AddChunk(file, "IEND", Bytes());
  return file;
}

// One grey row of 8 pixels, filter 0: the literal 0 and 9, then a back reference of
// length and distance given, then literals to fill the rest.
Bytes GreyRowWithReference(int length_symbol, int distance_symbol, uint8_t cmf, Bytes& inflated) {
  BitWriter bits;
  // BFINAL 1, then BTYPE 1 for fixed codes.
  bits.Bits(1, 1);
  bits.Bits(1, 2);
  bits.FixedLiteral(0);
  bits.FixedLiteral(9);
  bits.FixedLiteral(length_symbol);  // 257: length 3
  // In a fixed block every distance code is 5 bits and equals its symbol.
  bits.Code(static_cast<uint32_t>(distance_symbol), 5);
  inflated = {0, 9};
  const size_t distance = distance_symbol + 1;  // symbols 0..3 carry no extra bits
  // Copies byte by byte, so an overlapping copy repeats bytes it has just produced. When the
  // distance exceeds the bytes written, nothing can be copied; 0 is pushed and such a stream is
  // expected to fail.
  for (int i = 0; i < 3; ++i) inflated.push_back(distance <= inflated.size() ? inflated[inflated.size() - distance] : 0);
  // Nine bytes: the filter byte and eight grey pixels.
  while (inflated.size() < 9) {
    bits.FixedLiteral(7);
    inflated.push_back(7);
  }
  // End of block.
  bits.FixedLiteral(256);
  return ZlibAround(bits.Finish(), inflated, cmf);
}

TEST(KromaloPng, BackReferencesOverlapButNeverReachBeforeTheStartOrTheWindow) {
  Bytes inflated;
  const Result overlapping = DecodeFile(FileWithStream(GreyRowWithReference(257, 0, 0x78, inflated), 8, 1, 0));
  ASSERT_EQ(overlapping.outcome, Outcome::kDecoded);
  // The distance-1 copy repeats the 9 three times.
  EXPECT_EQ(inflated, (Bytes{0, 9, 9, 9, 9, 7, 7, 7, 7}));
  // bgra[4x] is pixel x's blue, which equals its grey. inflated[0] is the filter byte, hence the +
  // 1.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(overlapping.bgra[4 * x], inflated[1 + x]) << x;

  // Distance 3 from 2 bytes written.
  EXPECT_EQ(DecodeFile(FileWithStream(GreyRowWithReference(257, 2, 0x78, inflated), 8, 1, 0)).outcome,
            Outcome::kFailed);
}

TEST(KromaloPng, AWindowSmallerThanADistanceFails) {
  // A 256-byte window (CINFO 0): a reference 257 bytes back is out of it, 256 is not.
  Bytes row(300);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 31 + 1);
  row[0] = 0;  // filter byte
  for (int distance : {256, 257}) {
    BitWriter bits;
    bits.Bits(1, 1);
    bits.Bits(1, 2);
    Bytes inflated(row.begin(), row.begin() + 297);
    for (uint8_t byte : inflated) bits.FixedLiteral(byte);
    bits.FixedLiteral(257);  // length 3
    // Distance symbol 16 covers 257..384 with 7 extra bits; symbol 15 is 193..256 with 6.
    if (distance == 256) {
      // Symbol 15 has base 193, and 63 in its six extra bits gives 256.
      bits.Code(15, 5);
      bits.Bits(256 - 193, 6);
    } else {
      bits.Code(16, 5);
      // Symbol 16 has base 257, and 0 in its seven extra bits keeps 257.
      bits.Bits(0, 7);
    }
    // For distance 257 the copy starts at index 297 − 257 = 40.
    for (int i = 0; i < 3; ++i) inflated.push_back(inflated[inflated.size() - distance]);
    bits.FixedLiteral(256);
    // CMF 0x08 is method 8 with CINFO 0. Width 299 plus the filter byte makes the 300 bytes Decode
    // expects.
    const Bytes file = FileWithStream(ZlibAround(bits.Finish(), inflated, 0x08), 299, 1, 0);
    EXPECT_EQ(DecodeFile(file).outcome, distance == 256 ? Outcome::kDecoded : Outcome::kFailed) << distance;
  }
}

// The grey pixels of a one-row picture whose inflated row is given (filter 0, or 4, which on
// the first row adds the byte on the left as filter 1 does).
Bytes GreyRow(const Bytes& inflated) {
  Bytes out;
  int left = 0;
  for (size_t i = 1; i < inflated.size(); ++i) {
    // On the first row, Paeth's above and above-left are zero, so its predictor always picks left,
    // exactly as Sub does.
    const int value = inflated[0] == 4 ? (inflated[i] + left) & 0xff : inflated[i];
    left = value;
    out.insert(out.end(), {uint8_t(value), uint8_t(value), uint8_t(value), 255});
  }
  return out;
}

// Canonical codes from code lengths, as an encoder assigns them.
std::vector<uint32_t> CanonicalCodes(const Bytes& lengths) {
  uint32_t count[16] = {};
  for (uint8_t length : lengths) ++count[length];
  // Symbols of length 0 get no code and must not shift the codes of length 1.
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    // The first code of each length is the previous first code plus the count of the previous
    // length, shifted left. Lengths {2, 1, 3, 3} give 1 → 0, 2 → 2 (10), 3 → 6 and 7 (110, 111).
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// A symbol of the literal/length code (or, with distance set, of the distance code) and its
// extra bits.
struct Symbol {
  // Indexes the literal/length code, or the distance code when distance is set. The extra bits
  // follow the code, lowest bit first.
  int symbol;
  bool distance = false;
  uint32_t extra = 0;
  int extra_bits = 0;
};

// One final dynamic block: its header fields as stored, the code-length code's lengths (by
// symbol), the code-length sequence (symbol, repeat bits), then the data coded with the
// literal and distance lengths given (not necessarily the ones the sequence describes).
struct Dynamic {
  // The stored fields are the counts less 257 and less 1.
  uint32_t hlit_field = 1;  // 258 literal/length codes
  uint32_t hdist_field = 11;  // 12 distance codes
  // Indexed by code-length symbol 0–18, not in stored order.
  Bytes cl_lengths;
  // Each pair holds a code-length symbol and the value of its repeat bits (ignored for 0–15).
  std::vector<std::pair<int, uint32_t>> sequence;
  Bytes literal_lengths;
  Bytes distance_lengths;
  std::vector<Symbol> data;
};

Bytes WriteDynamic(const Dynamic& block) {
  // The order in which DEFLATE stores the 19 code-length code lengths.
  static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  BitWriter bits;
  bits.Bits(1, 1);
  // BFINAL 1, BTYPE 2 (dynamic).
  bits.Bits(2, 2);
  bits.Bits(block.hlit_field, 5);
  bits.Bits(block.hdist_field, 5);
  bits.Bits(15, 4);  // all 19 code-length code lengths
  for (int symbol : kOrder) bits.Bits(block.cl_lengths[symbol], 3);
  const std::vector<uint32_t> cl_codes = CanonicalCodes(block.cl_lengths);
  for (const auto& [symbol, repeat] : block.sequence) {
    bits.Code(cl_codes[symbol], block.cl_lengths[symbol]);
    // The repeat fields: 16 repeats the previous length 3–6 times (2 bits), 17 writes 3–10 zeros
    // (3 bits), 18 writes 11–138 zeros (7 bits).
    if (symbol == 16) bits.Bits(repeat, 2);
    if (symbol == 17) bits.Bits(repeat, 3);
    if (symbol == 18) bits.Bits(repeat, 7);
  }
  const std::vector<uint32_t> literal_codes = CanonicalCodes(block.literal_lengths);
  const std::vector<uint32_t> distance_codes = CanonicalCodes(block.distance_lengths);
  // The data is coded with literal_lengths and distance_lengths even when the header describes
  // other codes, so a changed header only alters what the decoder builds.
  for (const Symbol& s : block.data) {
    if (s.distance) {
      bits.Code(distance_codes[s.symbol], block.distance_lengths[s.symbol]);
    } else {
      bits.Code(literal_codes[s.symbol], block.literal_lengths[s.symbol]);
    }
    bits.Bits(s.extra, s.extra_bits);
  }
  return bits.Finish();
}

// The sound block the edge cases vary: literals 4, 97, 98, end of block and length 3 (code
// 257); a one-bit distance code for distance 1 and eleven unused distance codes. Its data:
// filter 4, 'a', 'b', three copies of 'b', 'a'.
Dynamic SoundDynamic() {
  Dynamic block;
  block.cl_lengths.assign(19, 0);
  // Two lengths of 2, two of 3 and four of 4 give a Kraft sum of 1/2 + 1/4 + 1/4 = 1, a complete
  // code.
  block.cl_lengths[18] = 2, block.cl_lengths[2] = 2, block.cl_lengths[3] = 3, block.cl_lengths[1] = 3;
  block.cl_lengths[16] = 4, block.cl_lengths[17] = 4, block.cl_lengths[0] = 4, block.cl_lengths[4] = 4;
  block.sequence = {{17, 1},     // 4 zeros: 0..3
                    {2, 0},      // 4
                    {18, 81},    // 92 zeros: 5..96
                    {2, 0},      // 97
                    {2, 0},      // 98
                    {18, 127},   // 138 zeros: 99..236
                    {18, 8},     // 19 zeros: 237..255
                    {3, 0},      // 256
                    {3, 0},      // 257
                    {1, 0},      // distance 0
                    {18, 0}};    // 11 zeros: distances 1..11
  block.literal_lengths.assign(258, 0);
  // Three 2-bit and two 3-bit codes sum to 3/4 + 2/8 = 1.
  block.literal_lengths[4] = 2, block.literal_lengths[97] = 2, block.literal_lengths[98] = 2;
  block.literal_lengths[256] = 3, block.literal_lengths[257] = 3;
  block.distance_lengths.assign(12, 0);
  // A single one-bit distance code, the one incomplete code DEFLATE permits.
  block.distance_lengths[0] = 1;
  // Filter 4, 'a', 'b', then length 3 at distance 1 (three more 'b'), then 'a' and end of block:
  // 4, 97, 98, 98, 98, 98, 97.
  block.data = {{4}, {97}, {98}, {257}, {0, true}, {97}, {256}};
  return block;
}

template <typename Change>
Dynamic Changed(Change change) {
  // Every changed block differs from the sound one only by the edit, so a refusal can come from
  // nothing else.
  Dynamic block = SoundDynamic();
  change(block);
  return block;
}

// One fixed block: filter 0, the literal 5, then the symbols given (a length code with its
// extra bits, then a distance code of 5 bits, or a lone literal/length code), then the end.
Bytes WriteFixed(std::initializer_list<Symbol> symbols, bool leading_literal = true) {
  BitWriter bits;
  bits.Bits(1, 1);
  bits.Bits(1, 2);
  // Without the leading literals, the first symbol is a reference with no byte before it.
  if (leading_literal) {
    bits.FixedLiteral(0);
    bits.FixedLiteral(5);
  }
  for (const Symbol& s : symbols) {
    if (s.distance) {
      bits.Code(static_cast<uint32_t>(s.symbol), 5);
    } else {
      bits.FixedLiteral(s.symbol);
    }
    bits.Bits(s.extra, s.extra_bits);
  }
  bits.FixedLiteral(256);
  return bits.Finish();
}

// The symbols and header fields zlib never writes, each in a stream that is otherwise sound,
// so that only the refusal itself can fail it.
TEST(KromaloPng, HuffmanEdgeCasesAreReadOrRefusedAsDeflateDefines) {
  const Bytes sound_row = {4, 97, 98, 98, 98, 98, 97};
  // The fixed block's filter byte 0 and leading literal 5, plus count − 1 copied fives. Length 3
  // gives 4 fives; length code 284 with 30 extra bits gives 227 + 30 = 257 copies, so 258 fives.
  auto row_of_fives = [](size_t count) {
    Bytes row = {0};
    row.insert(row.end(), count, 5);
    return row;
  };
  // ZlibAround is given each case's expected row, so the frame and Adler-32 are right and only the
  // Huffman data can fail. Repeat code 16 has no previous length when it comes first. The final 18
  // with repeat 1 writes 12 zeros where 11 remain. Up to 286 literal/length and 30 distance codes
  // are allowed.
  const struct {
    const char* name;
    Bytes deflate;
    Bytes inflated;
    Outcome outcome;
  } cases[] = {
      {"sound dynamic block", WriteDynamic(SoundDynamic()), sound_row, Outcome::kDecoded},
      {"over-subscribed code-length code", WriteDynamic(Changed([](Dynamic& b) { b.cl_lengths[4] = 3; })), sound_row,
       Outcome::kFailed},
      {"incomplete code-length code", WriteDynamic(Changed([](Dynamic& b) { b.cl_lengths[4] = 0; })), sound_row,
       Outcome::kFailed},
      {"repeat code 16 first",
       WriteDynamic(Changed([](Dynamic& b) { b.sequence[0] = {16, 1}; })), sound_row, Outcome::kFailed},
      {"repeat code 18 past the count",
       WriteDynamic(Changed([](Dynamic& b) { b.sequence.back() = {18, 1}; })), sound_row, Outcome::kFailed},
      {"HLIT 287", WriteDynamic(Changed([](Dynamic& b) { b.hlit_field = 30; })), sound_row, Outcome::kFailed},
      {"HLIT 288", WriteDynamic(Changed([](Dynamic& b) { b.hlit_field = 31; })), sound_row, Outcome::kFailed},
      {"HDIST 31", WriteDynamic(Changed([](Dynamic& b) { b.hdist_field = 30; })), sound_row, Outcome::kFailed},
      {"HDIST 32", WriteDynamic(Changed([](Dynamic& b) { b.hdist_field = 31; })), sound_row, Outcome::kFailed},
      {"no end-of-block code", WriteDynamic(Changed([](Dynamic& b) {
         // 256 gone, 257 takes its place in the Kraft sum: the code stays complete.
         b.sequence[7] = {0, 0};
         // Symbol 257 takes the 2-bit length that 256 gave up, so the sum stays 4 × 1/4.
         b.sequence[8] = {2, 0};
         b.literal_lengths[256] = 0, b.literal_lengths[257] = 2;
         // Drops the trailing end-of-block symbol; the row is complete but the block never ends.
         b.data.pop_back();
       })),
       sound_row, Outcome::kFailed},
      {"incomplete literal/length code", WriteDynamic(Changed([](Dynamic& b) {
         // With 257 at 4 bits the sum is 3/4 + 1/8 + 1/16 = 15/16, incomplete.
         b.sequence[8] = {4, 0};
         b.literal_lengths[257] = 4;
       })),
       sound_row, Outcome::kFailed},
      {"no distance code, literals only", WriteDynamic(Changed([](Dynamic& b) {
         // Without distance codes the three copied 'b' are written as literals instead.
         b.sequence[9] = {0, 0};
         b.distance_lengths[0] = 0;
         b.data = {{4}, {97}, {98}, {98}, {98}, {98}, {97}, {256}};
       })),
       sound_row, Outcome::kDecoded},
      {"two one-bit distance codes", WriteDynamic(Changed([](Dynamic& b) {
         // Two one-bit distance codes form a complete code; the edit adds 10 zeros so the 12
         // distance lengths are still all given.
         b.sequence.back() = {1, 0};
         b.sequence.push_back({17, 7});  // 10 zeros
         b.distance_lengths[1] = 1;
       })),
       sound_row, Outcome::kDecoded},
      {"one two-bit distance code", WriteDynamic(Changed([](Dynamic& b) {
         // One two-bit code sums to 1/4. Only a lone one-bit distance code may be incomplete.
         b.sequence[9] = {2, 0};
         b.distance_lengths[0] = 2;
       })),
       sound_row, Outcome::kFailed},
      {"two two-bit distance codes", WriteDynamic(Changed([](Dynamic& b) {
         // Two two-bit codes sum to 1/2, still incomplete.
         b.sequence[9] = {2, 0};
         b.sequence.back() = {2, 0};
         b.sequence.push_back({17, 7});
         b.distance_lengths[0] = 2, b.distance_lengths[1] = 2;
       })),
       sound_row, Outcome::kFailed},
      {"length 3, distance 1 as reference", WriteFixed({{257}, {0, true}}), row_of_fives(4), Outcome::kDecoded},
      {"length code 284 with extra bits 30: 257", WriteFixed({{284, false, 30, 5}, {0, true}}), row_of_fives(258),
       Outcome::kDecoded},
      {"length code 284 with extra bits 31: 258", WriteFixed({{284, false, 31, 5}, {0, true}}), row_of_fives(259),
       Outcome::kDecoded},
      {"length code 285: 258", WriteFixed({{285}, {0, true}}), row_of_fives(259), Outcome::kDecoded},
      {"length code 286", WriteFixed({{286}, {0, true}}), row_of_fives(4), Outcome::kFailed},
      {"length code 287", WriteFixed({{287}, {0, true}}), row_of_fives(4), Outcome::kFailed},
      {"distance code 30", WriteFixed({{257}, {30, true}}), row_of_fives(4), Outcome::kFailed},
      {"distance code 31", WriteFixed({{257}, {31, true}}), row_of_fives(4), Outcome::kFailed},
      {"reference before the first byte", WriteFixed({{257}, {0, true}}, false), Bytes{0, 0, 0}, Outcome::kFailed},
  };
  for (const auto& c : cases) {
    // A single grey row whose width is the inflated size less the filter byte.
    const Bytes file = FileWithStream(ZlibAround(c.deflate, c.inflated), uint32_t(c.inflated.size() - 1), 1, 0);
    const Result result = DecodeFile(file);
    EXPECT_STREQ(Name(result.outcome), Name(c.outcome)) << c.name;
    if (c.outcome == Outcome::kDecoded) {
      EXPECT_EQ(result.bgra, GreyRow(c.inflated)) << c.name;
    }
  }
}

// A zlib stream of the given empty stored blocks before one final stored block of the data.
Bytes StoredBlocks(const Bytes& inflated, size_t empty_blocks, size_t piece) {
  Bytes deflate;
  // An empty stored block: header byte 0 (not final, type 0), LEN 0 and NLEN 0xffff, 5 bytes each.
  for (size_t i = 0; i < empty_blocks; ++i) deflate.insert(deflate.end(), {0, 0, 0, 0xff, 0xff});
  for (size_t at = 0; at < inflated.size(); at += piece) {
    const size_t size = std::min(piece, inflated.size() - at);
    // Only the last piece carries BFINAL.
    deflate.push_back(at + size == inflated.size() ? 1 : 0);
    // LEN and its complement NLEN, both little-endian; size 5 gives 05 00 fa ff.
    deflate.insert(deflate.end(), {uint8_t(size), uint8_t(size >> 8), uint8_t(~size), uint8_t(~size >> 8)});
    deflate.insert(deflate.end(), inflated.begin() + at, inflated.begin() + at + size);
  }
  return ZlibAround(deflate, inflated);
}

// Empty blocks cost nothing to write and time to read: compressed data far beyond what the
// rows need is refused before inflating, while honest worst cases still decode.
TEST(KromaloPng, CompressedDataFarAboveTheRowsSizeIsRefused) {
  // 100 rows of 39 grey bytes: 4000 bytes inflated, the bound 4000 + 500 + 4096.
  const uint32_t width = 39, height = 100;
  Bytes inflated;
  std::mt19937 random(7);
  for (uint32_t y = 0; y < height; ++y) {
    inflated.push_back(0);
    for (uint32_t x = 0; x < width; ++x) inflated.push_back(static_cast<uint8_t>(random()));
  }
  kromalo::png::Header header;
  header.width = width, header.height = height, header.colour_type = 0, header.bit_depth = 8;
  // ScratchSize is 100 × 40 = 4000, and 4000 + 4000 / 8 + 4096 = 8596.
  ASSERT_EQ(kromalo::png::LargestData(header), 8596u);
  // 6 bytes of zlib frame and 5 per block: 918 blocks of 4 or 5 bytes reach the bound exactly.
  const Bytes at_bound = StoredBlocks(inflated, 0, 5);
  // 4000 bytes in 5-byte pieces: 800 data blocks.
  const size_t blocks = (4000 + 4) / 5;
  // (8596 − 6 − 4000) / 5 = 918 block headers in all, less the 800 data blocks, leaves 118 empty
  // ones.
  const size_t filler = (8596 - 6 - 4000) / 5 - blocks;
  const Bytes edge = StoredBlocks(inflated, filler, 5);
  // Exactly at the bound, which LargestData allows since only data above it is refused.
  ASSERT_EQ(edge.size(), 8596u);
  // A megabyte of empty fixed blocks (10 bits each) before a stored block of the rows.
  BitWriter empty_fixed;
  // Each empty fixed block is 3 header bits and the 7-bit end code. 838860 of them take 8388600
  // bits, exactly 1048575 bytes, so the following stored block's header starts on a byte.
  for (int i = 0; i < (8 << 20) / 10; ++i) {
    empty_fixed.Bits(0, 1);
    empty_fixed.Bits(1, 2);
    empty_fixed.FixedLiteral(256);
  }
  // The zlib header, written by hand; StoredBlocks supplies the final block and the Adler-32.
  Bytes many_empty = {0x78, 0x01};
  const Bytes empty_bits = empty_fixed.Finish();
  many_empty.insert(many_empty.end(), empty_bits.begin(), empty_bits.end());
  const Bytes stored_rows = StoredBlocks(inflated, 0, 65535);
  // Skips the two header bytes of stored_rows and keeps its single block and trailer.
  many_empty.insert(many_empty.end(), stored_rows.begin() + 2, stored_rows.end());
  const struct {
    const char* name;
    Bytes stream;
    Outcome outcome;
  } cases[] = {
      {"stored blocks of 5 bytes", at_bound, Outcome::kDecoded},
      {"empty stored blocks up to the bound", edge, Outcome::kDecoded},
      {"one empty stored block more", StoredBlocks(inflated, filler + 1, 5), Outcome::kFailed},
      {"a megabyte of empty fixed blocks", many_empty, Outcome::kFailed},
  };
  const Bytes expected_pixels = [&] {
    Bytes pixels;
    for (size_t i = 0; i < inflated.size(); ++i) {
      // Every row's first byte is its filter byte.
      if (i % (width + 1) == 0) continue;
      pixels.insert(pixels.end(), {inflated[i], inflated[i], inflated[i], 255});
    }
    return pixels;
  }();
  for (const auto& c : cases) {
    // Across IDAT chunks, as the bound counts them all.
    Bytes file = png_writer::Signature();
    png_writer::AddChunk(file, "IHDR", png_writer::Ihdr(width, height, 8, 0));
    // 3000-byte IDAT chunks, so the bound must count the data of every chunk together.
    for (size_t at = 0; at < c.stream.size(); at += 3000) {
      png_writer::AddChunk(file, "IDAT", Bytes(c.stream.begin() + at, c.stream.begin() + std::min(at + 3000, c.stream.size())));
    }
    png_writer::AddChunk(file, "IEND", Bytes());
    kromalo::png::Header examined;
    // Examine must give the same answer as Decode, before any buffer is sized.
    EXPECT_STREQ(Name(kromalo::png::Examine(file.data(), file.size(), examined)), Name(c.outcome)) << c.name;
    const Result result = DecodeFile(file);
    EXPECT_STREQ(Name(result.outcome), Name(c.outcome)) << c.name;
    if (c.outcome == Outcome::kDecoded) {
      EXPECT_EQ(result.bgra, expected_pixels) << c.name;
    }
  }
}

// Replaces the chunk data of the first chunk of the given type, with a fresh CRC.
Bytes ReplaceChunk(const Bytes& file, const char* type, const Bytes& data) {
  // The 8-byte signature is copied as it is.
  Bytes out(file.begin(), file.begin() + 8);
  size_t at = 8;
  bool replaced = false;
  // Each chunk has 12 bytes of framing: a 4-byte big-endian length, a 4-byte type and a 4-byte CRC
  // around its data.
  while (at + 12 <= file.size()) {
    const uint32_t size = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    const std::string name(file.begin() + at + 4, file.begin() + at + 8);
    Bytes chunk(file.begin() + at + 8, file.begin() + at + 8 + size);
    if (!replaced && name == type) {
      chunk = data;
      replaced = true;
    }
    // AddChunk writes every chunk anew, the unchanged ones included.
    png_writer::AddChunk(out, name.c_str(), chunk);
    at += 12 + size;
  }
  return out;
}

// Inserts a chunk before the first chunk of the given type.
Bytes InsertChunk(const Bytes& file, const char* before, const char* type, const Bytes& data) {
  Bytes out(file.begin(), file.begin() + 8);
  size_t at = 8;
  bool inserted = false;
  while (at + 12 <= file.size()) {
    const uint32_t size = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    if (!inserted && std::string(file.begin() + at + 4, file.begin() + at + 8) == before) {
      png_writer::AddChunk(out, type, data);
      inserted = true;
    }
    // Chunks other than the inserted one keep their bytes and CRCs.
    out.insert(out.end(), file.begin() + at, file.begin() + at + 12 + size);
    at += 12 + size;
  }
  return out;
}

Bytes RemoveChunk(const Bytes& file, const char* type) {
  Bytes out(file.begin(), file.begin() + 8);
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t size = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    // Every chunk of that type is dropped, not just the first.
    if (std::string(file.begin() + at + 4, file.begin() + at + 8) != type) {
      out.insert(out.end(), file.begin() + at, file.begin() + at + 12 + size);
    }
    at += 12 + size;
  }
  return out;
}

// A zlib stream with its first byte and flags replaced and the check bits made right again.
Bytes WithZlibHeader(Bytes stream, uint8_t cmf, uint8_t flags) {
  stream[0] = cmf;
  // Keeps the FLEVEL and FDICT bits and clears FCHECK.
  flags &= 0xe0;
  // For cmf 0x78 and flags 0x80, 30848 % 31 is 3, giving 0x80 + 28. The outer % 31 turns a
  // remainder of 0 into 0.
  stream[1] = static_cast<uint8_t>(flags + (31 - (cmf * 256u + flags) % 31) % 31);
  return stream;
}

// Any set bit of mask changes the byte, so the result always differs from file.
Bytes Flipped(Bytes file, size_t at, uint8_t mask) {
  file[at] ^= mask;
  return file;
}

TEST(KromaloPng, MalformedFilesFailAndOtherKindsAreNotHandled) {
  const Image rgba = MakeImage(6, 5, 4, 1);
  const Bytes valid = png_writer::Encode(rgba, {4, 1}, 9);
  ASSERT_EQ(DecodeFile(valid).outcome, Outcome::kDecoded);
  const Image palette = MakeImage(3, 5, 4, 2);
  const Bytes valid_palette = png_writer::Encode(palette, {0}, 9);
  ASSERT_EQ(DecodeFile(valid_palette).outcome, Outcome::kDecoded);

  // 4 rows of a filter byte and 5 × 4 RGBA bytes: 84 bytes.
  const size_t raw_size = 4 * (1 + 5 * 4);
  const Bytes filtered = png_writer::Filter(rgba.samples, 5 * 4, 4, {0});
  auto with_stream = [&](const Bytes& stream) { return ReplaceChunk(valid, "IDAT", stream); };
  Bytes bad_adler = png_writer::Compress(filtered, 9);
  bad_adler.back() ^= 1;
  Bytes bad_filter = filtered;
  // 84 / 2 / 21 × 21 is 42, the filter byte of the third row.
  bad_filter[raw_size / 2 / 21 * 21] = 5;
  Bytes short_data(filtered.begin(), filtered.end() - 1);
  Bytes long_data = filtered;
  long_data.push_back(0);
  Bytes trailing = png_writer::Compress(filtered, 9);
  trailing.push_back(0);
  Bytes stored = png_writer::Compress(filtered, 0);
  Bytes bad_stored_length = stored;
  // Bytes 0–1 are the zlib header and 2 the block header, so 3–4 are LEN and 5–6 NLEN.
  bad_stored_length[5] ^= 0xff;  // NLEN no longer the complement of LEN
  Bytes block_type_3 = png_writer::Compress(filtered, 0);
  // Sets both BTYPE bits of the first block, giving type 3.
  block_type_3[2] |= 6;
  Bytes palette_index_out = palette.samples;
  palette_index_out[7] = 37;  // one past the last entry

  // 8 signature bytes, 8 of length and type, and 13 of data: byte 29 is IHDR's first CRC byte.
  Bytes ihdr_bad_crc = Flipped(valid, 29, 1);
  Bytes idat_bad_crc = valid;
  idat_bad_crc[valid.size() - 12 - 1] ^= 0x80;  // last CRC byte of IDAT
  Bytes text_bad_crc = Flipped(valid, 8 + 25 + 8 + 2, 1);  // inside tEXt: ancillary, still checked

  // A file that breaks the PNG rules fails; a valid one of a kind this decoder skips, such as
  // 16-bit, depth 1, interlaced, oversized or with an unknown critical chunk, is not handled.
  const struct {
    const char* name;
    Bytes file;
    Outcome outcome;
  } cases[] = {
      {"empty", Bytes(), Outcome::kFailed},
      {"bad signature", Flipped(valid, 1, 0x20), Outcome::kFailed},
      {"IHDR CRC", ihdr_bad_crc, Outcome::kFailed},
      {"IDAT CRC", idat_bad_crc, Outcome::kFailed},
      {"ancillary chunk CRC", text_bad_crc, Outcome::kFailed},
      {"IEND CRC", Flipped(valid, valid.size() - 1, 1), Outcome::kFailed},
      {"width 0", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(0, 4, 8, 6)), Outcome::kFailed},
      {"height 0", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 0, 8, 6)), Outcome::kFailed},
      {"width 2^31", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(0x80000000u, 4, 8, 6)), Outcome::kFailed},
      {"width above the limit", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(16385, 4, 8, 6)), Outcome::kNotHandled},
      {"height above the limit", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 16385, 8, 6)), Outcome::kNotHandled},
      {"colour type 5", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 4, 8, 5)), Outcome::kFailed},
      {"depth 7", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 4, 7, 6)), Outcome::kFailed},
      {"RGB at depth 4", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 4, 4, 2)), Outcome::kFailed},
      {"palette at depth 16", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 4, 16, 3)), Outcome::kFailed},
      {"interlace 2", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 4, 8, 6, 2)), Outcome::kFailed},
      {"compression method 1", ReplaceChunk(valid, "IHDR", Flipped(png_writer::Ihdr(5, 4, 8, 6), 10, 1)), Outcome::kFailed},
      {"filter method 1", ReplaceChunk(valid, "IHDR", Flipped(png_writer::Ihdr(5, 4, 8, 6), 11, 1)), Outcome::kFailed},
      {"IHDR too long", ReplaceChunk(valid, "IHDR", [] { Bytes b = png_writer::Ihdr(5, 4, 8, 6); b.push_back(0); return b; }()),
       Outcome::kFailed},
      {"16-bit", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 4, 16, 6)), Outcome::kNotHandled},
      {"grey at depth 1", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 4, 1, 0)), Outcome::kNotHandled},
      {"palette at depth 4", ReplaceChunk(valid_palette, "IHDR", png_writer::Ihdr(5, 4, 4, 3)), Outcome::kNotHandled},
      {"interlaced", ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 4, 8, 6, 1)), Outcome::kNotHandled},
      {"unknown critical chunk", InsertChunk(valid, "IDAT", "ZZZZ", Bytes{1}), Outcome::kNotHandled},
      {"unknown ancillary chunk", InsertChunk(valid, "IDAT", "zzZz", Bytes{1}), Outcome::kDecoded},
      {"second IHDR", InsertChunk(valid, "IDAT", "IHDR", png_writer::Ihdr(5, 4, 8, 6)), Outcome::kFailed},
      {"no IEND", Bytes(valid.begin(), valid.end() - 12), Outcome::kFailed},
      {"bytes after IEND", [&] { Bytes b = valid; b.push_back(1); return b; }(), Outcome::kDecoded},
      {"empty IDAT ending the run", InsertChunk(valid, "IEND", "IDAT", Bytes{}), Outcome::kDecoded},
      {"IDAT split by another chunk",
       InsertChunk(InsertChunk(valid, "IEND", "tIME", Bytes(7)), "IEND", "IDAT", Bytes{}), Outcome::kFailed},
      {"no IDAT", RemoveChunk(valid, "IDAT"), Outcome::kFailed},
      {"zlib sound header rewritten", with_stream(WithZlibHeader(png_writer::Compress(filtered, 9), 0x78, 0x80)),
       Outcome::kDecoded},
      {"zlib method 7", with_stream(WithZlibHeader(png_writer::Compress(filtered, 9), 0x77, 0)), Outcome::kFailed},
      {"zlib check bits", with_stream(Flipped(png_writer::Compress(filtered, 9), 1, 1)), Outcome::kFailed},
      {"zlib preset dictionary", with_stream(WithZlibHeader(png_writer::Compress(filtered, 9), 0x78, 0x20)),
       Outcome::kFailed},
      {"zlib window 64 KiB", with_stream(WithZlibHeader(png_writer::Compress(filtered, 9), 0x88, 0)), Outcome::kFailed},
      {"bad Adler-32", with_stream(bad_adler), Outcome::kFailed},
      {"too little data", with_stream(png_writer::Compress(short_data, 9)), Outcome::kFailed},
      {"too much data", with_stream(png_writer::Compress(long_data, 9)), Outcome::kFailed},
      {"too much data, stored", with_stream(png_writer::Compress(long_data, 0)), Outcome::kFailed},
      {"bytes after the stream", with_stream(trailing), Outcome::kFailed},
      {"stored length not matching its complement", with_stream(bad_stored_length), Outcome::kFailed},
      {"block type 3", with_stream(block_type_3), Outcome::kFailed},
      {"empty stream", with_stream(Bytes{}), Outcome::kFailed},
      {"bad filter type", with_stream(png_writer::Compress(bad_filter, 9)), Outcome::kFailed},
      {"palette index out of range",
       ReplaceChunk(valid_palette, "IDAT", png_writer::Compress(png_writer::Filter(palette_index_out, 5, 1, {0}), 9)),
       Outcome::kFailed},
      {"tRNS longer than the palette", ReplaceChunk(valid_palette, "tRNS", Bytes(38, 0x80)), Outcome::kFailed},
      {"tRNS before PLTE", InsertChunk(RemoveChunk(valid_palette, "tRNS"), "PLTE", "tRNS", Bytes{1}), Outcome::kFailed},
      {"second tRNS", InsertChunk(valid_palette, "IDAT", "tRNS", Bytes{1}), Outcome::kFailed},
      {"palette missing", RemoveChunk(valid_palette, "PLTE"), Outcome::kFailed},
      {"empty palette", ReplaceChunk(RemoveChunk(valid_palette, "tRNS"), "PLTE", Bytes()), Outcome::kFailed},
      {"PLTE after IDAT", InsertChunk(RemoveChunk(RemoveChunk(valid_palette, "tRNS"), "PLTE"), "IEND", "PLTE",
                                      palette.palette),
       Outcome::kFailed},
      {"palette of 257 entries", ReplaceChunk(valid_palette, "PLTE", Bytes(257 * 3)), Outcome::kFailed},
      {"palette not whole entries", ReplaceChunk(valid_palette, "PLTE", Bytes(37 * 3 + 1)), Outcome::kFailed},
      {"tRNS on RGBA", InsertChunk(valid, "IDAT", "tRNS", Bytes(6)), Outcome::kFailed},
      {"grey tRNS of 6 bytes", InsertChunk(ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 4, 8, 0)), "IDAT", "tRNS", Bytes(6)),
       Outcome::kFailed},
      {"PLTE in a grey picture", InsertChunk(ReplaceChunk(valid, "IHDR", png_writer::Ihdr(5, 4, 8, 0)), "IDAT", "PLTE", Bytes(3)),
       Outcome::kFailed},
      {"chunk length past the file", Flipped(valid, 8 + 25 + 0, 0x10), Outcome::kFailed},
  };
  // Each case is checked by name, so a failure reports both outcomes and the case name.
  for (const auto& c : cases) {
    EXPECT_STREQ(Name(DecodeFile(c.file).outcome), Name(c.outcome)) << c.name;
  }
}

TEST(KromaloPng, EveryTruncationFails) {
  const Bytes valid = png_writer::Encode(MakeImage(3, 6, 3, 5), {2}, 9);
  // Every prefix, including the empty file and the bare signature, must fail.
  for (size_t length = 0; length < valid.size(); ++length) {
    const Bytes truncated(valid.begin(), valid.begin() + length);
    EXPECT_EQ(DecodeFile(truncated).outcome, Outcome::kFailed) << "first " << length << " bytes";
  }
}

TEST(KromaloPng, RefusesBuffersOfTheWrongSize) {
  const Image image = MakeImage(6, 4, 3, 9);
  const Bytes file = png_writer::Encode(image, {0}, 9);
  kromalo::png::Header header;
  ASSERT_EQ(kromalo::png::ReadHeader(file.data(), file.size(), header), Outcome::kDecoded);
  EXPECT_EQ(header.width, 4u);
  EXPECT_EQ(header.height, 3u);
  // 3 rows × (1 + 4 × 4) = 51 bytes.
  EXPECT_EQ(kromalo::png::ScratchSize(header), 3u * (1 + 4 * 4));
  Bytes scratch(kromalo::png::ScratchSize(header));
  Bytes bgra(4 * 3 * 4);
  // A scratch buffer one byte short is refused.
  EXPECT_EQ(kromalo::png::Decode(file.data(), file.size(), scratch.data(), scratch.size() - 1, bgra.data(), bgra.size()),
            Outcome::kFailed);
  // bgra must be exactly width × height × 4, so one pixel fewer is refused.
  EXPECT_EQ(kromalo::png::Decode(file.data(), file.size(), scratch.data(), scratch.size(), bgra.data(), bgra.size() - 4),
            Outcome::kFailed);
  EXPECT_EQ(kromalo::png::Decode(file.data(), file.size(), scratch.data(), scratch.size(), bgra.data(), bgra.size()),
            Outcome::kDecoded);
}

// Chunk frame, type and CRC of every chunk, in place, after the data was damaged.
Bytes WithFreshCrcs(Bytes file) {
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t size = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    // A damaged length reaching past the file stops the walk, leaving the later CRCs as they are.
    if (size > file.size() - at - 12) break;
    // zlib's crc32 over the type and the data, stored big-endian after the data.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + at + 4, size + 4));
    for (int i = 0; i < 4; ++i) file[at + 8 + size + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + size;
  }
  return file;
}

// Random damage, with the CRCs left wrong and made right again (so that the damage reaches
// the inflater, the filters and the palette). The sanitizers report any stray access.
TEST(KromaloPng, RandomDamageNeverCrashes) {
  std::vector<Bytes> originals;
  // Four files varying colour type, filters, compression level and fixed blocks.
  originals.push_back(png_writer::Encode(MakeImage(6, 9, 7, 21), {4, 1, 3}, 9));
  originals.push_back(png_writer::Encode(MakeImage(3, 12, 5, 22), {2, 0}, 1));
  originals.push_back(png_writer::Encode(MakeImage(2, 7, 6, 23), {3}, 6, Z_FIXED));
  originals.push_back(png_writer::Encode(MakeImage(4, 8, 4, 24), {1}, 0));
  std::mt19937 random(2026);
  int decoded = 0, failed = 0, stale_crc_decoded = 0;
  for (int round = 0; round < 4000; ++round) {
    const Bytes& original = originals[round % originals.size()];
    Bytes file = original;
    const int flips = 1 + static_cast<int>(random() % 4);
    // XOR with 1–255 always changes the chosen byte after the signature. Two flips on one byte may
    // still restore it.
    for (int i = 0; i < flips; ++i) file[8 + random() % (file.size() - 8)] ^= static_cast<uint8_t>(1 + random() % 255);
    // Every fourth round keeps the old CRCs, so the chunk check itself is exercised.
    const bool stale_crcs = round % 4 == 0;
    if (!stale_crcs) file = WithFreshCrcs(file);
    const Outcome outcome = DecodeFile(file).outcome;
    decoded += outcome == Outcome::kDecoded;
    failed += outcome == Outcome::kFailed;
    // Every byte after the signature lies in a chunk, so a changed file whose CRCs were left
    // as they were must fail (flips may cancel out on one byte).
    if (stale_crcs && file != original && outcome != Outcome::kFailed) ++stale_crc_decoded;
  }
  // Damage with stale CRCs must never be accepted.
  EXPECT_EQ(stale_crc_decoded, 0);
  // Most damage must be caught; some lands in pixel values and decodes.
  EXPECT_GT(failed, 1000);
  // At least one damaged file must still decode, showing the damage reached pixel data.
  EXPECT_GT(decoded, 0);
}

}  // namespace
