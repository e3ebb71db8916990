#include "junction/mount_point_buffer.h"

namespace junction {

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}

void PutName(std::vector<uint8_t>& out, size_t at, const std::wstring& name) {
  for (wchar_t c : name) {
    Put16(out, at, static_cast<uint32_t>(c) & 0xFFFF);
    at += 2;
  }
}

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

  std::vector<uint8_t> out(total, 0);
  Put32(out, 0, kReparseTagMountPoint);
  Put16(out, 4, static_cast<uint32_t>(total - kMountPointHeaderSize));
  Put16(out, 8, 0);
  Put16(out, 10, static_cast<uint32_t>(substituteBytes));
  Put16(out, 12, static_cast<uint32_t>(substituteBytes + 2));
  Put16(out, 14, static_cast<uint32_t>(printBytes));
  PutName(out, kMountPointPathBufferOffset, substitute);
  PutName(out, kMountPointPathBufferOffset + substituteBytes + 2, target);
  return out;
}

}  // namespace junction
