#include <sys/stat.h>

#include "image/image_load.h"
#include "image_test_support.h"

namespace mv {
namespace {

using namespace image_test;
using namespace status;
using Mode = ImageFileSystem::Mode;

TEST(PosixImageFiles, Utf16PathsBecomeUtf8OrAreRefused) {
  struct Case {
    std::u16string path;
    bool ok;
    std::string utf8;
  };
  const Case cases[] = {
      {u"C:\\x.img", true, "C:\\x.img"},
      {u"\u00e9\u0416\u4e2d", true, "\xc3\xa9\xd0\x96\xe4\xb8\xad"},
      {u"\U0001F600", true, "\xf0\x9f\x98\x80"},
      {std::u16string(1, char16_t{0xD83D}), false, ""},         // high surrogate alone
      {std::u16string(1, char16_t{0xDE00}) + u"a", false, ""},  // low surrogate first
      {std::u16string(u"a\0b", 3), false, ""},                  // embedded NUL
  };
  for (const Case& c : cases) {
    std::string utf8 = "stale";
    EXPECT_EQ(c.ok, Utf16PathToUtf8(c.path.data(), c.path.size(), &utf8)) << c.utf8;
    if (c.ok) {
      EXPECT_EQ(c.utf8, utf8);
    }
  }
}

TEST(PosixImageFiles, ModesBehaveLikeTheKernelsOpenDispositions) {
  TempFolder folder;
  std::u16string name = Utf16(folder.File("image-")) + u"\u00e9.img";
  HostImageFileSystem files;
  ImageFile* file = nullptr;
  EXPECT_EQ(kObjectNameNotFound, files.Open(name.data(), name.size(), Mode::kProbe, &file));
  EXPECT_EQ(nullptr, file);

  ASSERT_EQ(kSuccess, files.Open(name.data(), name.size(), Mode::kOpenForWrite, &file));
  const char text[] = "0123456789";
  EXPECT_EQ(kSuccess, file->Write(4, text, 10));
  file->Close();

  ASSERT_EQ(kSuccess, files.Open(name.data(), name.size(), Mode::kProbe, &file));
  char back[16] = {};
  uint32_t got = 0;
  EXPECT_EQ(kSuccess, file->Read(0, back, sizeof back, &got));
  EXPECT_EQ(14u, got);
  EXPECT_EQ(0, memcmp(back + 4, text, 10));
  EXPECT_EQ(kEndOfFile, file->Read(14, back, sizeof back, &got));
  EXPECT_EQ(0u, got);
  file->Close();

  ASSERT_EQ(kSuccess, files.Open(name.data(), name.size(), Mode::kCreate, &file));
  EXPECT_EQ(kEndOfFile, file->Read(0, back, sizeof back, &got)) << "create empties the file";
  file->Close();

  EXPECT_EQ(kSuccess, files.Delete(name.data(), name.size()));
  EXPECT_EQ(kObjectNameNotFound, files.Delete(name.data(), name.size()));
  std::u16string bad(1, char16_t{0xD800});
  EXPECT_EQ(kInvalidParameter, files.Open(bad.data(), bad.size(), Mode::kCreate, &file));
}

// Windows refuses a transfer on a handle opened without the cache unless its offset and
// length are whole sectors and its buffer is aligned; files of such modes here do too.
TEST(PosixImageFiles, UncachedFilesRefuseWhatWindowsRefuses) {
  TempFolder folder;
  std::u16string name = Utf16(folder.File("uncached.img"));
  HostImageFileSystem files;
  files.SetUncached(Mode::kCreate, true);
  ImageFile* file = nullptr;
  ASSERT_EQ(kSuccess, files.Open(name.data(), name.size(), Mode::kCreate, &file));
  alignas(4096) static uint8_t buffer[3 * 4096];
  struct Case {
    const char* what;
    uint64_t offset;
    uint32_t buffer_offset;
    uint32_t length;
    NtStatus expected;
  };
  const Case cases[] = {
      {"whole sectors", 4096, 0, 8192, kSuccess},
      {"a chunked image's header", 0, 0, 32, kInvalidParameter},
      {"a slot entry", 32 + 8, 0, 8, kInvalidParameter},
      {"unaligned offset", 512, 0, 4096, kInvalidParameter},
      {"a partial last piece", 0, 0, 4096 + 512, kInvalidParameter},
      {"unaligned buffer", 0, 8, 4096, kInvalidParameter},
      {"512-aligned buffer", 0, 512, 4096, kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, file->Write(c.offset, buffer + c.buffer_offset, c.length));
    uint32_t got = 0;
    NtStatus read = file->Read(c.offset, buffer + c.buffer_offset, c.length, &got);
    EXPECT_EQ(c.expected == kSuccess, Succeeded(read));
  }
  file->Close();
  // The kernel opens every mode with the cache, so the image code may use any offset.
  for (Mode mode : {Mode::kProbe, Mode::kOpenForWrite, Mode::kCreate, Mode::kRead}) {
    EXPECT_FALSE(OpensUncached(mode));
  }
}

// Why images are opened with the cache: a chunked image's header and slot table sit at
// offsets no sector boundary meets, so a load through an uncached handle fails, as it did
// on Windows; through the handle the kernel opens, the same image loads.
TEST(PosixImageFiles, AChunkedImageLoadsOnlyThroughACachedHandle) {
  TempFolder folder;
  HostPorts host;
  const std::u16string name = Utf16(folder.File("ValtorDisk5.img"));
  {
    TableHolder disk(host.allocator, 20 * kMiB);
    disk.Fill(1, 0x21);
    DiskMemory memory{nullptr, &*disk, disk->size};
    HostImageFileSystem files;
    ASSERT_EQ(kSuccess, SaveDisk(host.ports, files, name, memory, nullptr, false));
  }
  for (bool uncached : {true, false}) {
    SCOPED_TRACE(uncached ? "uncached" : "as the kernel opens it");
    HostImageFileSystem files;
    files.SetUncached(Mode::kRead, uncached);
    ImageFile* file = nullptr;
    ASSERT_EQ(kSuccess, files.Open(name.data(), name.size(), Mode::kRead, &file));
    TableHolder loaded(host.allocator, 20 * kMiB);
    uint8_t progress = 0;
    EXPECT_EQ(uncached ? kInvalidParameter : kSuccess, LoadChunkedImage(host.ports, *file, 5, &progress, *loaded));
    file->Close();
    EXPECT_EQ(uncached ? std::vector<uint64_t>{} : std::vector<uint64_t>{1}, loaded.Present());
  }
}

TEST(PosixImageFiles, RenameReplacesTheTargetAndReadModeCannotWrite) {
  TempFolder folder;
  std::u16string from = Utf16(folder.File("a.img.new"));
  std::u16string to = Utf16(folder.File("a.img"));
  WriteWholeFile(folder.File("a.img.new"), Pattern(100, 1));
  WriteWholeFile(folder.File("a.img"), Pattern(300, 2));
  HostImageFileSystem files;
  EXPECT_EQ(kSuccess, files.Rename(from.data(), from.size(), to.data(), to.size()));
  EXPECT_TRUE(ReadWholeFile(folder.File("a.img")) == Pattern(100, 1));
  EXPECT_FALSE(std::filesystem::exists(folder.File("a.img.new")));
  EXPECT_EQ(kObjectNameNotFound, files.Rename(from.data(), from.size(), to.data(), to.size()));

  ImageFile* file = nullptr;
  ASSERT_EQ(kSuccess, files.Open(to.data(), to.size(), Mode::kRead, &file));
  EXPECT_FALSE(Succeeded(file->Write(0, "x", 1)));
  EXPECT_EQ(kSuccess, file->Flush());
  file->Close();
  EXPECT_EQ(kObjectNameNotFound, files.Open(from.data(), from.size(), Mode::kRead, &file));
}

TEST(ImageFileChecks, OnlyAPlainFileWithOneNameIsAccepted) {
  struct Case {
    uint64_t links;
    bool reparse;
    NtStatus expected;
  };
  const Case cases[] = {
      {1, false, kSuccess},
      {0, false, kSuccess},  // a file already marked for deletion has no name left
      {2, false, kTooManyLinks},
      {1, true, kReparsePointNotResolved},
      {3, true, kReparsePointNotResolved},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, CheckOpenedImageFile(c.links, c.reparse)) << c.links << " links, reparse " << c.reparse;
  }
}

// Files the image code makes or writes end up for their owner alone, whatever the umask
// or an older file's permissions were.
TEST(PosixImageFiles, FilesMadeOrWrittenAreForTheirOwnerOnly) {
  TempFolder folder;
  const mode_t old_umask = umask(0);
  struct Case {
    Mode mode;
    bool exists_before;
    mode_t expected;
  };
  const Case cases[] = {
      {Mode::kCreate, false, 0600},       {Mode::kCreate, true, 0600}, {Mode::kOpenForWrite, false, 0600},
      {Mode::kOpenForWrite, true, 0600},  {Mode::kUpdate, true, 0600},
      {Mode::kRead, true, 0644},  // loading changes nothing
  };
  HostImageFileSystem files;
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = folder.File("mode" + std::to_string(index++) + ".img");
    if (c.exists_before) {
      WriteWholeFile(name, Pattern(10, 1));
      chmod(name.c_str(), 0644);
    }
    const std::u16string path = Utf16(name);
    ImageFile* file = nullptr;
    ASSERT_EQ(kSuccess, files.Open(path.data(), path.size(), c.mode, &file)) << name;
    file->Close();
    struct stat info {};
    ASSERT_EQ(0, stat(name.c_str(), &info));
    EXPECT_EQ(c.expected, info.st_mode & 0777) << name;
  }
  umask(old_umask);
}

// Puts a hard or symbolic link to `target` at `name`, as someone planting it there would.
void PlantLink(const std::string& target, const std::string& name, bool hard) {
  std::filesystem::remove(name);
  if (hard) {
    std::filesystem::create_hard_link(target, name);
  } else {
    std::filesystem::create_symlink(target, name);
  }
}

// A link planted where an image, journal or new image is looked for never lets the image
// code read, write, delete or rename the file it points to.
TEST(PosixImageFiles, LinksInPlaceOfAnImageAreRefusedAndTheirTargetsUntouched) {
  TempFolder folder;
  HostImageFileSystem files;
  const Bytes secret = Pattern(4096, 7);
  const std::string target = folder.File("secret");
  const std::u16string other = Utf16(folder.File("other.img"));
  for (const bool hard : {false, true}) {
    for (const Mode mode : {Mode::kProbe, Mode::kRead, Mode::kUpdate, Mode::kOpenForWrite}) {
      WriteWholeFile(target, secret);
      const std::string name = folder.File("link.img");
      PlantLink(target, name, hard);
      const std::u16string path = Utf16(name);
      ImageFile* file = nullptr;
      EXPECT_EQ(hard ? kTooManyLinks : kReparsePointNotResolved, files.Open(path.data(), path.size(), mode, &file))
          << "hard " << hard << " mode " << static_cast<int>(mode);
      EXPECT_EQ(nullptr, file);
      EXPECT_EQ(hard ? kTooManyLinks : kReparsePointNotResolved, files.Delete(path.data(), path.size()));
      EXPECT_EQ(hard ? kTooManyLinks : kReparsePointNotResolved,
                files.Rename(path.data(), path.size(), other.data(), other.size()));
      EXPECT_TRUE(std::filesystem::is_symlink(name) || std::filesystem::exists(name)) << "the link stays";
      EXPECT_FALSE(std::filesystem::exists(folder.File("other.img")));
      EXPECT_TRUE(ReadWholeFile(target) == secret);
    }
  }
}

// A new image or journal takes the place of whatever name is there, and only the name: the
// file a link pointed to keeps its bytes.
TEST(PosixImageFiles, CreateReplacesALinkNotTheFileItPointsTo) {
  TempFolder folder;
  HostImageFileSystem files;
  const Bytes secret = Pattern(4096, 9);
  const std::string target = folder.File("secret");
  for (const bool hard : {false, true}) {
    WriteWholeFile(target, secret);
    const std::string name = folder.File("a.img.new");
    PlantLink(target, name, hard);
    const std::u16string path = Utf16(name);
    ImageFile* file = nullptr;
    ASSERT_EQ(kSuccess, files.Open(path.data(), path.size(), Mode::kCreate, &file));
    EXPECT_EQ(kSuccess, file->Write(0, "new", 3));
    file->Close();
    EXPECT_FALSE(std::filesystem::is_symlink(name));
    EXPECT_EQ(1u, std::filesystem::hard_link_count(name));
    EXPECT_EQ(3u, std::filesystem::file_size(name));
    EXPECT_TRUE(ReadWholeFile(target) == secret) << "hard " << hard;
    // The file made is an image file like any other: deleted through the checked path.
    EXPECT_EQ(kSuccess, files.Delete(path.data(), path.size()));
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

}  // namespace
}  // namespace mv
