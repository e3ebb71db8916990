/*
 * Encodes and decodes the little-endian byte layout of a mount-point reparse buffer.
 * MountPointBuffer accepts only a drive-letter path. It lays the substitute name and the print
 * name one after the other in the path buffer, each followed by a zero character, and writes their
 * offsets and byte lengths into the header. MountPointTarget reads that layout back and checks
 * each length against the given size before reading. It then strips the prefix that the builder
 * adds.
 */
#include "junction/mount_point_buffer.h"

namespace junction {

namespace {

// Stores the low 16 bits of value, low byte first; the casts drop any higher bits.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}

// Each character becomes one 16-bit unit, so a wchar_t wider than 16 bits keeps only its low half.
void PutName(std::vector<uint8_t>& out, size_t at, const std::wstring& name) {
  for (wchar_t c : name) {
    Put16(out, at, static_cast<uint32_t>(c) & 0xFFFF);
    at += 2;
  }
}

uint32_t Get16(const uint8_t* data, size_t at) { return data[at] | (static_cast<uint32_t>(data[at + 1]) << 8); }

}  // namespace

std::vector<uint8_t> MountPointBuffer(const std::wstring& target) {
  const bool absolute = target.size() >= 3 && target[1] == L':' && target[2] == L'\\' &&
                        ((target[0] >= L'A' && target[0] <= L'Z') || (target[0] >= L'a' && target[0] <= L'z'));
  if (!absolute) return {};
  const std::wstring substitute = L"\\??\\" + target;
  const size_t substituteBytes = substitute.size() * 2;
  const size_t printBytes = target.size() * 2;
  const size_t pathBytes = substituteBytes + 2 + printBytes + 2;
  const size_t total = kMountPointPathBufferOffset + pathBytes;
  if (total > kMaxReparseBufferSize) return {};

  // Zero-filled, so the zero character after each name needs no write of its own.
  std::vector<uint8_t> out(total, 0);
  Put32(out, 0, kReparseTagMountPoint);
  // The data length excludes the 8-byte header: 44 - 8 = 36 in the example above.
  Put16(out, 4, static_cast<uint32_t>(total - kMountPointHeaderSize));
  Put16(out, 8, 0);
  Put16(out, 10, static_cast<uint32_t>(substituteBytes));
  // The print name starts just past the substitute name and its zero character.
  Put16(out, 12, static_cast<uint32_t>(substituteBytes + 2));
  Put16(out, 14, static_cast<uint32_t>(printBytes));
  PutName(out, kMountPointPathBufferOffset, substitute);
  PutName(out, kMountPointPathBufferOffset + substituteBytes + 2, target);
  return out;
}

std::wstring MountPointTarget(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kMountPointPathBufferOffset) return {};
  const uint32_t tag = Get16(data, 0) | (Get16(data, 2) << 16);
  if (tag != kReparseTagMountPoint) return {};
  // The names lie in the path buffer, which ends where the header's data length says.
  const size_t end = kMountPointHeaderSize + Get16(data, 4);
  if (end > size || end < kMountPointPathBufferOffset) return {};
  const size_t offset = Get16(data, 8);
  const size_t length = Get16(data, 10);
  // Offsets are relative to the path buffer; an odd length cannot hold whole 16-bit characters.
  if (length % 2 != 0 || kMountPointPathBufferOffset + offset + length > end) return {};
  std::wstring name;
  for (size_t at = kMountPointPathBufferOffset + offset; at < kMountPointPathBufferOffset + offset + length; at += 2) {
    name.push_back(static_cast<wchar_t>(Get16(data, at)));
  }
  const std::wstring prefix = L"\\??\\";
  // A name shorter than the prefix compares unequal here, so it is refused as well.
  if (name.compare(0, prefix.size(), prefix) != 0) return {};
  name.erase(0, prefix.size());
  while (name.size() > 3 && name.back() == L'\\') name.pop_back();
  return name;
}

}  // namespace junction
