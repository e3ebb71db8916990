// mvimage: builds the volume a RAM disk would get into an image file, and reads back the
// boot sector facts of an image.
//
//   mvimage format FILE SIZE [--dynamic] [--layout]
//   mvimage layout FILE
//
// Exit codes: 0 done, 1 the format or a file operation failed, 2 bad command line.
#include <inttypes.h>
#include <stdio.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "heap_allocator.h"
#include "host_ports.h"
#include "memory/disk_memory.h"
#include "ntfs/format.h"
#include "ntfs/little_endian.h"
#include "image_writer.h"
#include "size_argument.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage() {
  fprintf(stderr,
          "usage: mvimage format FILE SIZE [--dynamic] [--layout]\n"
          "       mvimage layout FILE\n"
          "SIZE is a number of bytes, or a whole number followed by KiB, MiB, GiB or TiB.\n"
          "--dynamic builds the volume in 16 MiB chunks taken on first use, as a dynamic disk;\n"
          "--layout prints where the volume's metadata went.\n");
  return kExitUsage;
}

void PrintLayout(const mv::FormatLayout& layout) {
  printf("sectors: %" PRIu64 "\n", layout.sector_count);
  printf("cluster size: %" PRIu32 "\n", layout.cluster_size);
  printf("clusters: %" PRIu64 "\n", layout.cluster_count);
  printf("mft lcn: %" PRIu64 "\n", layout.mft_lcn);
  printf("mft bitmap lcn: %" PRIu64 "\n", layout.mft_bitmap_lcn);
  printf("mirror lcn: %" PRIu64 "\n", layout.mirror_lcn);
  printf("log file lcn: %" PRIu64 "\n", layout.logfile_lcn);
  printf("log file size: %" PRIu64 "\n", layout.logfile_size);
  printf("mft zone end: %" PRIu64 "\n", layout.mft_zone_end);
  printf("serial: %016" PRIX64 "\n", layout.serial_number);
}

// The size is parsed first. Sizes above INT64_MAX are refused because the size is handed on as
// int64_t.
int Format(const std::string& path, std::string_view size_text, bool dynamic, bool print_layout) {
  std::optional<uint64_t> size = mvimage::ParseSize(size_text);
  if (!size || *size > static_cast<uint64_t>(INT64_MAX)) {
    fprintf(stderr, "mvimage: invalid size '%.*s'\n", static_cast<int>(size_text.size()), size_text.data());
    return kExitUsage;
  }
  mv::HeapAllocator allocator;
  mv::StreamLog log(stderr, "mvimage: ");
  // Trace output has no stream, while log messages go to stderr with the tool's prefix.
  mv::StreamLog trace(nullptr, "");
  mv::SystemClock clock;
  mv::SystemRandom random;
  mv::CorePorts ports{&allocator, &log, &trace, &clock, &random};

  // The fields are block, chunks and size. Exactly one of the two memory forms is created below,
  // chosen by --dynamic.
  mv::DiskMemory memory{nullptr, nullptr, *size};
  if (dynamic) {
    memory.chunks = mv::ChunkTableCreate(allocator, *size);
  } else {
    memory.block = mv::ContiguousBlockCreate(allocator, *size);
  }
  // Both pointers still null means the chosen allocation failed.
  if (memory.chunks == nullptr && memory.block == nullptr) {
    fprintf(stderr, "mvimage: cannot get %" PRIu64 " bytes of memory for the disk\n", *size);
    return kExitFailed;
  }
  mv::FormatLayout layout{};
  mv::FormatParameters parameters =
      mv::DriverFormatParameters(memory.block, memory.chunks, static_cast<int64_t>(*size));
  int status = 0;
  // The layout is filled by the format and printed only after the image has been written
  // successfully.
  if (!mv::FormatVolume(parameters, ports, &layout)) {
    fprintf(stderr, "mvimage: the volume could not be formatted\n");
    status = kExitFailed;
  } else {
    std::string error;
    if (!mvimage::WriteSparseImage(path, memory, &error)) {
      fprintf(stderr, "mvimage: %s\n", error.c_str());
      status = kExitFailed;
    } else if (print_layout) {
      PrintLayout(layout);
    }
  }
  // The disk memory is freed on both the success and the failure paths once it has been allocated.
  mv::DiskMemoryFree(allocator, memory);
  return status;
}

int Layout(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> sector(512);
  // Only the first 512 bytes are read, and a shorter file fails here.
  if (!file.read(reinterpret_cast<char*>(sector.data()), static_cast<std::streamsize>(sector.size()))) {
    fprintf(stderr, "mvimage: cannot read the boot sector of %s\n", path.c_str());
    return kExitFailed;
  }
  // The 8 bytes at offset 3 of an NTFS boot sector hold its "NTFS" identifier padded with spaces.
  if (std::string_view(reinterpret_cast<const char*>(sector.data() + 3), 8) != "NTFS    ") {
    fprintf(stderr, "mvimage: %s holds no NTFS boot sector\n", path.c_str());
    return kExitFailed;
  }
  using mv::ntfs::LoadLe16;
  using mv::ntfs::LoadLe64;
  // The offsets follow the NTFS boot sector layout, with multi-byte fields stored little-endian.
  printf("bytes per sector: %u\n", LoadLe16(sector.data() + 0x0B));
  printf("sectors per cluster: %u\n", sector[0x0D]);
  printf("sectors: %" PRIu64 "\n", LoadLe64(sector.data() + 0x28));
  printf("mft lcn: %" PRIu64 "\n", LoadLe64(sector.data() + 0x30));
  printf("mirror lcn: %" PRIu64 "\n", LoadLe64(sector.data() + 0x38));
  // These two fields are signed: a negative value -n means 2^n bytes rather than a count of
  // clusters, for example -10 means 1024 bytes.
  printf("clusters per mft record: %d\n", static_cast<int8_t>(sector[0x40]));
  printf("clusters per index record: %d\n", static_cast<int8_t>(sector[0x44]));
  printf("serial: %016" PRIX64 "\n", LoadLe64(sector.data() + 0x48));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // "layout" takes exactly one file. "format" needs FILE and SIZE, followed by its options in any
  // order, and any other word prints the usage.
  if (args.size() == 2 && args[0] == "layout") return Layout(std::string(args[1]));
  if (args.size() < 3 || args[0] != "format") return Usage();
  bool dynamic = false;
  bool print_layout = false;
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--dynamic") {
      dynamic = true;
    } else if (args[i] == "--layout") {
      print_layout = true;
    } else {
      return Usage();
    }
  }
  return Format(std::string(args[1]), args[2], dynamic, print_layout);
}
