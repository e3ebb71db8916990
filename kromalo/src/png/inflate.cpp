#include "png/inflate.h"

#include <string.h>

namespace kromalo::png {
namespace {

// Reads the stream's bits from the least significant end of each byte, as DEFLATE packs them.
class BitReader {
 public:
  explicit BitReader(CompressedPieces pieces) : pieces_(pieces) {}

  // Makes at least count bits (at most 32) available; false when the stream ends first.
  bool Fill(int count) {
    while (count_ < count) {
      if (left_ == 0 && !NextPiece()) return false;
      bits_ |= static_cast<uint64_t>(*data_++) << count_;
      --left_;
      count_ += 8;
    }
    return true;
  }
  // Makes up to count bits available, fewer only at the end of the stream.
  void FillUpTo(int count) {
    while (count_ < count && (left_ != 0 || NextPiece())) {
      bits_ |= static_cast<uint64_t>(*data_++) << count_;
      --left_;
      count_ += 8;
    }
  }
  int Available() const { return count_; }
  uint32_t Peek() const { return static_cast<uint32_t>(bits_); }
  void Drop(int count) {
    bits_ >>= count;
    count_ -= count;
  }
  // Reads count bits (at most 16) into value.
  bool Read(int count, uint32_t& value) {
    if (!Fill(count)) return false;
    value = static_cast<uint32_t>(bits_) & ((1u << count) - 1);
    Drop(count);
    return true;
  }
  void AlignToByte() { Drop(count_ % 8); }
  // After AlignToByte: the next whole byte.
  bool ReadByte(uint8_t& byte) {
    uint32_t value = 0;
    if (!Read(8, value)) return false;
    byte = static_cast<uint8_t>(value);
    return true;
  }
  // True when no byte at all is left after what has been read.
  bool AtEnd() {
    if (count_ != 0) return false;
    return left_ == 0 && !NextPiece();
  }

 private:
  bool NextPiece() {
    const uint8_t* piece = nullptr;
    size_t size = 0;
    // Empty pieces (an IDAT of length 0) are skipped.
    while (pieces_.next != nullptr && pieces_.next(pieces_.context, piece, size)) {
      if (size != 0) {
        data_ = piece;
        left_ = size;
        return true;
      }
    }
    return false;
  }

  CompressedPieces pieces_;
  const uint8_t* data_ = nullptr;
  size_t left_ = 0;
  uint64_t bits_ = 0;
  int count_ = 0;
};

constexpr int kLongestCode = 15;
constexpr int kFastBits = 10;
constexpr int kLiteralSymbols = 288;
constexpr int kDistanceSymbols = 32;

// A canonical Huffman code: code lengths counted and symbols listed in code order, plus a
// table on the next kFastBits bits for the short codes. A table entry is length << 9 | symbol,
// 0 where the code is longer (or absent).
struct HuffmanCode {
  uint16_t count[kLongestCode + 1];
  uint16_t symbol[kLiteralSymbols];
  uint16_t fast[1 << kFastBits];
};

// Which incomplete codes BuildCode accepts.
enum class Unused {
  kRefused,
  // A distance code may use no code at all (a block of literals only) or a single code of
  // one bit, with the other one-bit pattern unused.
  kDistanceCode,
};

// Builds the code from its lengths; false when the lengths ask for more codes than exist,
// or leave bit patterns unused where that is not allowed.
bool BuildCode(HuffmanCode& code, const uint8_t* lengths, int symbols, Unused unused = Unused::kRefused) {
  for (uint16_t& count : code.count) count = 0;
  for (int s = 0; s < symbols; ++s) ++code.count[lengths[s]];
  code.count[0] = 0;
  int left = 1;
  int used = 0;
  for (int length = 1; length <= kLongestCode; ++length) {
    left = left * 2 - code.count[length];
    used += code.count[length];
    if (left < 0) return false;
  }
  if (left > 0) {
    const bool allowed = unused == Unused::kDistanceCode && (used == 0 || (used == 1 && code.count[1] == 1));
    if (!allowed) return false;
  }
  uint16_t offset[kLongestCode + 2];
  uint32_t next_code[kLongestCode + 2];
  offset[1] = 0;
  next_code[1] = 0;
  for (int length = 1; length <= kLongestCode; ++length) {
    offset[length + 1] = static_cast<uint16_t>(offset[length] + code.count[length]);
    next_code[length + 1] = (next_code[length] + code.count[length]) << 1;
  }
  for (uint16_t& entry : code.fast) entry = 0;
  for (int s = 0; s < symbols; ++s) {
    const int length = lengths[s];
    if (length == 0) continue;
    code.symbol[offset[length]++] = static_cast<uint16_t>(s);
    const uint32_t value = next_code[length]++;
    if (length > kFastBits) continue;
    // The stream holds the code's bits most significant first, so the table is indexed by
    // the code reversed.
    uint32_t reversed = 0;
    for (int bit = 0; bit < length; ++bit) reversed |= ((value >> bit) & 1u) << (length - 1 - bit);
    for (uint32_t index = reversed; index < (1u << kFastBits); index += 1u << length) {
      code.fast[index] = static_cast<uint16_t>(length << 9 | s);
    }
  }
  return true;
}

// The next symbol of code, or -1 when the bits match no code or the stream ends.
int ReadSymbol(BitReader& in, const HuffmanCode& code) {
  in.FillUpTo(kLongestCode);
  const uint32_t bits = in.Peek();
  const uint16_t entry = code.fast[bits & ((1u << kFastBits) - 1)];
  if (entry != 0) {
    const int length = entry >> 9;
    if (length > in.Available()) return -1;
    in.Drop(length);
    return entry & 0x1ff;
  }
  // Longer codes, one bit at a time: the codes of each length are consecutive numbers.
  int value = 0, first = 0, index = 0;
  for (int length = 1; length <= kLongestCode && length <= in.Available(); ++length) {
    value |= static_cast<int>((bits >> (length - 1)) & 1u);
    const int count = code.count[length];
    if (value - first < count) {
      in.Drop(length);
      return code.symbol[index + value - first];
    }
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return -1;
}

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class Inflater {
 public:
  Inflater(CompressedPieces pieces, uint8_t* out, size_t out_size) : in_(pieces), out_(out), out_size_(out_size) {}

  bool Run() {
    if (!ReadZlibHeader()) return false;
    uint32_t last = 0;
    do {
      uint32_t type = 0;
      if (!in_.Read(1, last) || !in_.Read(2, type)) return false;
      bool ok = false;
      if (type == 0) {
        ok = StoredBlock();
      } else if (type == 1) {
        ok = FixedBlock();
      } else if (type == 2) {
        ok = DynamicBlock();
      }
      if (!ok) return false;
    } while (last == 0);
    if (written_ != out_size_) return false;
    in_.AlignToByte();
    uint32_t stored_adler = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t byte = 0;
      if (!in_.ReadByte(byte)) return false;
      stored_adler = stored_adler << 8 | byte;
    }
    return stored_adler == Adler32(1, out_, out_size_) && in_.AtEnd();
  }

 private:
  bool ReadZlibHeader() {
    uint32_t cmf = 0, flags = 0;
    if (!in_.Read(8, cmf) || !in_.Read(8, flags)) return false;
    // Deflate, a window of at most 32 KiB, the check bits, no preset dictionary.
    if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || (cmf << 8 | flags) % 31 != 0 || (flags & 0x20) != 0) return false;
    window_ = size_t{1} << ((cmf >> 4) + 8);
    return true;
  }

  bool StoredBlock() {
    in_.AlignToByte();
    uint32_t length = 0, complement = 0;
    if (!in_.Read(16, length) || !in_.Read(16, complement) || (length ^ 0xffff) != complement) return false;
    if (length > out_size_ - written_) return false;
    for (uint32_t i = 0; i < length; ++i) {
      if (!in_.ReadByte(out_[written_++])) return false;
    }
    return true;
  }

  // The fixed codes are built on the first fixed block only: a stream may hold any number
  // of (empty) fixed blocks.
  bool FixedBlock() {
    if (!fixed_built_) {
      uint8_t lengths[kLiteralSymbols];
      for (int s = 0; s < kLiteralSymbols; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
      uint8_t distance_lengths[kDistanceSymbols];
      for (uint8_t& length : distance_lengths) length = 5;
      if (!BuildCode(fixed_literals_, lengths, kLiteralSymbols) ||
          !BuildCode(fixed_distances_, distance_lengths, kDistanceSymbols)) {
        return false;
      }
      fixed_built_ = true;
    }
    return Codes(fixed_literals_, fixed_distances_);
  }

  bool DynamicBlock() {
    uint32_t literal_count = 0, distance_count = 0, length_code_count = 0;
    if (!in_.Read(5, literal_count) || !in_.Read(5, distance_count) || !in_.Read(4, length_code_count)) return false;
    literal_count += 257;
    distance_count += 1;
    length_code_count += 4;
    if (literal_count > 286 || distance_count > 30) return false;

    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t length_code_lengths[19] = {};
    for (uint32_t i = 0; i < length_code_count; ++i) {
      uint32_t length = 0;
      if (!in_.Read(3, length)) return false;
      length_code_lengths[kOrder[i]] = static_cast<uint8_t>(length);
    }
    if (!BuildCode(lengths_code_, length_code_lengths, 19)) return false;

    // The literal and distance lengths run on as one sequence; repeats may cross from one
    // to the other.
    uint8_t lengths[286 + 30] = {};
    const uint32_t total = literal_count + distance_count;
    uint32_t filled = 0;
    while (filled < total) {
      const int symbol = ReadSymbol(in_, lengths_code_);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[filled++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint32_t repeat = 0;
      uint8_t value = 0;
      if (symbol == 16) {
        if (filled == 0 || !in_.Read(2, repeat)) return false;
        value = lengths[filled - 1];
        repeat += 3;
      } else if (symbol == 17) {
        if (!in_.Read(3, repeat)) return false;
        repeat += 3;
      } else {
        if (!in_.Read(7, repeat)) return false;
        repeat += 11;
      }
      if (repeat > total - filled) return false;
      while (repeat-- > 0) lengths[filled++] = value;
    }
    // Without an end-of-block code the block could never end.
    if (lengths[256] == 0) return false;
    return BuildCode(literals_, lengths, static_cast<int>(literal_count)) &&
           BuildCode(distances_, lengths + literal_count, static_cast<int>(distance_count), Unused::kDistanceCode) &&
           Codes(literals_, distances_);
  }

  // The literals and back references of a Huffman block, up to its end-of-block code.
  bool Codes(const HuffmanCode& literals, const HuffmanCode& distances) {
    for (;;) {
      const int symbol = ReadSymbol(in_, literals);
      if (symbol < 0) return false;
      if (symbol < 256) {
        if (written_ == out_size_) return false;
        out_[written_++] = static_cast<uint8_t>(symbol);
        continue;
      }
      if (symbol == 256) return true;
      if (symbol > 285) return false;
      uint32_t extra = 0;
      if (!in_.Read(kLengthExtra[symbol - 257], extra)) return false;
      const size_t length = kLengthBase[symbol - 257] + extra;
      const int distance_symbol = ReadSymbol(in_, distances);
      if (distance_symbol < 0 || distance_symbol > 29) return false;
      if (!in_.Read(kDistanceExtra[distance_symbol], extra)) return false;
      const size_t distance = kDistanceBase[distance_symbol] + extra;
      if (distance > written_ || distance > window_ || length > out_size_ - written_) return false;
      // When the source overlaps what is being written, the bytes from the source on repeat
      // with a period of distance: copy as much as is already written, and the period grows.
      const uint8_t* from = out_ + written_ - distance;
      uint8_t* to = out_ + written_;
      size_t left = length;
      while (left > 0) {
        const size_t ready = static_cast<size_t>(to - from);
        const size_t piece = left < ready ? left : ready;
        memcpy(to, from, piece);
        to += piece;
        left -= piece;
      }
      written_ += length;
    }
  }

  BitReader in_;
  uint8_t* out_;
  size_t out_size_;
  size_t written_ = 0;
  size_t window_ = 0;
  HuffmanCode literals_;
  HuffmanCode distances_;
  HuffmanCode lengths_code_;
  HuffmanCode fixed_literals_;
  HuffmanCode fixed_distances_;
  bool fixed_built_ = false;
};

}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
  constexpr uint32_t kBase = 65521;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the modulo.
  constexpr size_t kRun = 5552;
  uint32_t a = adler & 0xffff, b = adler >> 16;
  while (size > 0) {
    const size_t run = size < kRun ? size : kRun;
    for (size_t i = 0; i < run; ++i) {
      a += data[i];
      b += a;
    }
    data += run;
    size -= run;
    a %= kBase;
    b %= kBase;
  }
  return b << 16 | a;
}

bool InflateZlib(CompressedPieces pieces, uint8_t* out, size_t out_size) {
  Inflater inflater(pieces, out, out_size);
  return inflater.Run();
}

}  // namespace kromalo::png
