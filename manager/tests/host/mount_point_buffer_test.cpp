#include "junction/mount_point_buffer.h"

#include <gtest/gtest.h>

namespace {

// Reads a 16-bit little-endian field; each of the header's offsets and lengths is this size.
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

std::wstring NameAt(const std::vector<uint8_t>& b, size_t offset, size_t bytes) {
  std::wstring name;
  // Each two-byte UTF-16 unit becomes one wchar_t, so bytes is a byte count and must be even.
  for (size_t i = 0; i < bytes; i += 2) name.push_back(static_cast<wchar_t>(Le16(b, offset + i)));
  return name;
}

TEST(MountPointBuffer, HoldsSubstituteAndPrintNameEachEndedByZero) {
  const std::wstring target = L"R:\\MemvaultRamdisk\\7Q2K0ZPA";
  const std::vector<uint8_t> b = junction::MountPointBuffer(target);
  // For "C:\" (3 characters) this gives a 14-byte substitute name and a 6-byte print name, so the
  // whole buffer is 16 + 14 + 2 + 6 + 2 = 40 bytes.
  const size_t substitute = (4 + target.size()) * 2;
  const size_t print = target.size() * 2;
  ASSERT_EQ(b.size(), 16 + substitute + 2 + print + 2);
  EXPECT_EQ(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24), 0xA0000003u);
  // The data length counts everything after the first 8 bytes (tag, this length and a reserved
  // field): 32 for the 40-byte example.
  EXPECT_EQ(Le16(b, 4), b.size() - 8);
  EXPECT_EQ(Le16(b, 6), 0u);
  EXPECT_EQ(Le16(b, 8), 0u);
  EXPECT_EQ(Le16(b, 10), substitute);
  // The print name starts 2 bytes after the substitute name ends, skipping its zero terminator,
  // which neither length includes.
  EXPECT_EQ(Le16(b, 12), substitute + 2);
  EXPECT_EQ(Le16(b, 14), print);
  // Offsets count from byte 16, where the names begin.
  EXPECT_EQ(NameAt(b, 16 + Le16(b, 8), Le16(b, 10)), L"\\??\\" + target);
  EXPECT_EQ(NameAt(b, 16 + Le16(b, 12), Le16(b, 14)), target);
  EXPECT_EQ(Le16(b, 16 + substitute), 0u);
  EXPECT_EQ(Le16(b, b.size() - 2), 0u);
}

TEST(MountPointBuffer, CharactersBeyondOneByteAreStoredWhole) {
  const std::vector<uint8_t> b = junction::MountPointBuffer(L"r:\\\u0416");
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(NameAt(b, 16, Le16(b, 10)), L"\\??\\r:\\\u0416");
}

TEST(MountPointBuffer, RefusesRelativeTargetsAndTargetsBeyondTheRequestSize) {
  for (const std::wstring& target : {std::wstring(L""), std::wstring(L"R:"), std::wstring(L"R:folder"),
                                     std::wstring(L"\\\\server\\share"), std::wstring(L"1:\\x"),
                                     L"R:\\" + std::wstring(4100, L'a')}) {
    // Refused are the empty target, a drive without a backslash, a drive-relative path, a share
    // path, a digit in place of the letter and a target that is too long. With 3 + 4080 characters
    // the request is 16 + 8174 + 2 + 8166 + 2 = 16360 bytes and is accepted; with 3 + 4100
    // characters it would be 16440 bytes.
    EXPECT_TRUE(junction::MountPointBuffer(target).empty()) << target.size();
  }
  EXPECT_FALSE(junction::MountPointBuffer(L"R:\\" + std::wstring(4080, L'a')).empty());
}

TEST(MountPointTarget, ReadsBackTheTargetOfABuiltRequest) {
  for (const std::wstring& target : {std::wstring(L"R:\\MemvaultRamdisk\\7Q2K0ZPA"), std::wstring(L"C:\\"),
                                     std::wstring(L"r:\\\u0416")}) {
    const std::vector<uint8_t> b = junction::MountPointBuffer(target);
    EXPECT_EQ(junction::MountPointTarget(b.data(), b.size()), target);
  }
  // A trailing backslash after a folder does not survive the round trip, while the root form "C:\"
  // above comes back unchanged.
  std::vector<uint8_t> slash = junction::MountPointBuffer(L"R:\\Folder\\");
  EXPECT_EQ(junction::MountPointTarget(slash.data(), slash.size()), L"R:\\Folder");
}

TEST(MountPointTarget, RefusesDataThatIsNoMountPointOrWhoseNameLiesOutside) {
  const std::vector<uint8_t> good = junction::MountPointBuffer(L"R:\\MemvaultRamdisk\\7Q2K0ZPA");
  struct Case {
    const char* name;
    size_t at;      // byte to change, or SIZE_MAX to cut the data
    uint8_t value;  // its new value, or the length to cut to
  };
  // Each case corrupts one byte of a good request or cuts it short. With this 27-character target
  // the substitute name spans bytes 16 to 77, so a cut at 40 lands inside it, and 0xF0 as an
  // offset or length points past the 136-byte buffer. Byte 18 is the first '?' of the prefix, and
  // a length of 0x2F is no whole number of two-byte units.
  const Case cases[] = {
      {"symbolic link tag", 0, 0x0C}, {"data length beyond the data", 4, 0xFF}, {"name offset beyond", 8, 0xF0},
      {"name longer than the buffer", 10, 0xF0}, {"odd name length", 10, 0x2F}, {"no \\??\\ prefix", 16 + 2, 'X'},
      {"cut inside the header", SIZE_MAX, 15}, {"cut inside the name", SIZE_MAX, 40},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    if (c.at == SIZE_MAX) {
      b.resize(c.value);
    } else {
      b[c.at] = c.value;
    }
    EXPECT_EQ(junction::MountPointTarget(b.data(), b.size()), L"") << c.name;
  }
  // A null pointer with zero size is refused like any other short data.
  EXPECT_EQ(junction::MountPointTarget(nullptr, 0), L"");
}

}  // namespace
