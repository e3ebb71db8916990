/*
 * Tests that WriteInPieces cuts a long write into pieces of at most 0xFFFFFFFF bytes at
 * consecutive offsets and source pointers, and that a failing piece returns its status and logs
 * one line while the later pieces are still written. CountingFile only records each call, so the
 * source can be address space that is never read.
 */
#include "image/write_in_pieces.h"

#include <sys/mman.h>

#include "image_test_support.h"

namespace mv {
namespace {

using namespace image_test;
using namespace status;

// Records the writes it is given without touching their bytes, so lengths above 4 GiB
// can be tried without the memory behind them. Writes at listed offsets fail.
class CountingFile final : public ImageFile {
 public:
  NtStatus Read(uint64_t, void*, uint32_t, uint32_t* bytes_read) override {
    *bytes_read = 0;
    return kEndOfFile;
  }
  NtStatus Write(uint64_t offset, const void* buffer, uint32_t length) override {
    writes.push_back({offset, length, static_cast<const uint8_t*>(buffer)});
    // The call is recorded before the offset check, so a failing write still shows up in the list.
    return std::find(failing.begin(), failing.end(), offset) != failing.end() ? kAccessDenied : kSuccess;
  }
  NtStatus Flush() override { return kSuccess; }
  void Close() override {}

  struct Call {
    uint64_t offset;
    uint32_t length;
    const uint8_t* data;
  };
  std::vector<Call> writes;
  std::vector<uint64_t> failing;
};

TEST(WriteInPieces, CutsAtFourGiBAndWritesOnAfterAFailingPiece) {
  struct Case {
    uint64_t length;
    std::vector<uint32_t> pieces;
  };
  // 4 GiB is one byte past what a uint32_t length holds, giving 0xFFFFFFFF then 1; 0x200000010 is
  // 2 × 0xFFFFFFFF plus 0x12.
  const Case cases[] = {
      {0, {}},
      {4096, {4096}},
      {0xFFFFFFFF, {0xFFFFFFFF}},
      {0x100000000, {0xFFFFFFFF, 1}},
      {0x200000010, {0xFFFFFFFF, 0xFFFFFFFF, 0x12}},
  };
  // Address space for the longest case, never touched: the file only notes pointers.
  const uint64_t reserved = 0x200000010;
  // PROT_NONE with MAP_NORESERVE takes no memory, and any read of these bytes would fault.
  void* space = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(MAP_FAILED, space);
  const auto* base = static_cast<const uint8_t*>(space);
  for (const Case& c : cases) {
    for (bool fail_first : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.length << (fail_first ? " failing" : ""));
      HostPorts host;
      CountingFile file;
      const uint64_t offset = 512;
      if (fail_first) file.failing.push_back(offset);
      NtStatus status = WriteInPieces(host.ports, file, offset, base, c.length);
      // The piece count is the same whether or not the first piece fails, because writing goes on
      // past it.
      ASSERT_EQ(c.pieces.size(), file.writes.size());
      uint64_t done = 0;
      for (size_t i = 0; i < c.pieces.size(); ++i) {
        EXPECT_EQ(c.pieces[i], file.writes[i].length);
        EXPECT_EQ(offset + done, file.writes[i].offset);
        EXPECT_EQ(done, static_cast<uint64_t>(file.writes[i].data - base));
        done += file.writes[i].length;
      }
      // A zero length makes no write, so there is nothing to fail and nothing is logged.
      bool failed = fail_first && c.length > 0;
      EXPECT_EQ(failed ? kAccessDenied : kSuccess, status);
      EXPECT_EQ(failed ? std::vector<std::string>{"ZwWriteFileOver4G - ZwWriteFile failed with code:C0000022"}
                       : std::vector<std::string>{},
                host.log.lines());
    }
  }
  munmap(space, reserved);
}

}  // namespace
}  // namespace mv
