// Times the skin's pictures through Kromalo.dll's own PNG decoder and through WIC alone.
//   kromalo_decode_bench.exe BUILD_ROOT MANIFEST ROUNDS
// BUILD_ROOT is the tree whose bin\Kromalo.dll (the shipped path) and
// kromalo\Kromalo_seam.dll (its Kromalo_LoadThroughWic export) are measured; MANIFEST lists
// the skin files, the first field of each line a path relative to BUILD_ROOT. Like the
// manager, the thread stays in a COM apartment for the whole run, so that the WIC path uses
// its kept imaging factory. The paths alternate their order from round to round; the first
// round (the WIC factory and codecs loading) is printed apart from the rest.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kromalo.h"
#include "bench_clock.h"

namespace {

// Milliseconds.
double Now() { return SecondsNow() * 1000.0; }

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Milliseconds for one pass over every file; negative when a file did not load.
double Pass(ChangeImageAttrLoadFromFileFunction load, const std::vector<std::wstring>& files) {
  const double start = Now();
  for (const std::wstring& file : files) {
    HBITMAP bitmap = nullptr;
    if (!load(file.c_str(), &bitmap, nullptr)) return -1.0;
    DeleteObject(bitmap);
  }
  return Now() - start;
}

// The parts of the own path that are Windows calls rather than decoding, timed alone: reading
// each file whole, and making and deleting a DIB section of its size.
double ReadPass(const std::vector<std::wstring>& files, std::vector<std::pair<LONG, LONG>>* sizes) {
  const double start = Now();
  for (const std::wstring& path : files) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1.0;
    LARGE_INTEGER length = {};
    std::vector<unsigned char> bytes;
    DWORD read = 0;
    const bool ok = GetFileSizeEx(file, &length) && length.QuadPart >= 24 &&
                    (bytes.resize(static_cast<size_t>(length.QuadPart)),
                     ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
    CloseHandle(file);
    if (!ok) return -1.0;
    if (sizes != nullptr) {
      auto big_endian = [&](size_t at) {
        return static_cast<LONG>(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
      };
      sizes->emplace_back(big_endian(16), big_endian(20));
    }
  }
  return Now() - start;
}

double SectionPass(const std::vector<std::pair<LONG, LONG>>& sizes) {
  const double start = Now();
  for (const auto& size : sizes) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.first;
    info.bmiHeader.biHeight = -size.second;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return -1.0;
    static_cast<unsigned char*>(bits)[0] = 1;
    DeleteObject(bitmap);
  }
  return Now() - start;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kromalo_decode_bench BUILD_ROOT MANIFEST ROUNDS\n");
    return 2;
  }
  const std::string root = argv[1];
  const int rounds = std::atoi(argv[3]);
  std::vector<std::wstring> files;
  std::ifstream manifest(argv[2]);
  std::string line;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string path;
    if (fields >> path) files.push_back(Widen(root + "\\" + path));
  }
  if (files.empty() || rounds < 2) {
    std::fprintf(stderr, "no files in %s, or fewer than 2 rounds\n", argv[2]);
    return 2;
  }

  HMODULE shipped = LoadLibraryW(Widen(root + "\\bin\\Kromalo.dll").c_str());
  HMODULE seam = LoadLibraryW(Widen(root + "\\kromalo\\Kromalo_seam.dll").c_str());
  if (shipped == nullptr || seam == nullptr) {
    std::fprintf(stderr, "cannot load bin\\Kromalo.dll or kromalo\\Kromalo_seam.dll under %s\n", root.c_str());
    return 1;
  }
  auto own = reinterpret_cast<ChangeImageAttrLoadFromFileFunction>(
      reinterpret_cast<void*>(GetProcAddress(shipped, "ChangeImageAttr_LoadFromFile")));
  auto wic = reinterpret_cast<ChangeImageAttrLoadFromFileFunction>(
      reinterpret_cast<void*>(GetProcAddress(seam, "Kromalo_LoadThroughWic")));
  if (own == nullptr || wic == nullptr) {
    std::fprintf(stderr, "an export is missing\n");
    return 1;
  }

  std::vector<std::pair<LONG, LONG>> sizes;
  if (ReadPass(files, &sizes) < 0) {
    std::fprintf(stderr, "a file could not be read\n");
    return 1;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  std::vector<double> own_times, wic_times, read_times, section_times;
  double own_first = 0, wic_first = 0;
  for (int round = 0; round < rounds; ++round) {
    double own_ms = 0, wic_ms = 0;
    if (round % 2 == 0) {
      own_ms = Pass(own, files);
      wic_ms = Pass(wic, files);
    } else {
      wic_ms = Pass(wic, files);
      own_ms = Pass(own, files);
    }
    if (own_ms < 0 || wic_ms < 0) {
      std::fprintf(stderr, "a file did not load\n");
      return 1;
    }
    if (round == 0) {
      own_first = own_ms;
      wic_first = wic_ms;
      continue;
    }
    own_times.push_back(own_ms);
    wic_times.push_back(wic_ms);
    read_times.push_back(ReadPass(files, nullptr));
    section_times.push_back(SectionPass(sizes));
  }
  reinterpret_cast<KromaloDestroyFunction>(reinterpret_cast<void*>(GetProcAddress(seam, "Kromalo_Destroy")))();
  CoUninitialize();

  const double n = static_cast<double>(files.size());
  const double own_best = *std::min_element(own_times.begin(), own_times.end());
  const double wic_best = *std::min_element(wic_times.begin(), wic_times.end());
  const double own_median = Median(own_times), wic_median = Median(wic_times);
  std::printf("%zu files, %d rounds after the first\n", files.size(), rounds - 1);
  std::printf("%-14s %12s %12s %12s\n", "ms per file", "own decoder", "WIC", "own / WIC");
  std::printf("%-14s %12.3f %12.3f %11.3fx\n", "first round", own_first / n, wic_first / n, own_first / wic_first);
  std::printf("%-14s %12.3f %12.3f %11.3fx\n", "best round", own_best / n, wic_best / n, own_best / wic_best);
  std::printf("%-14s %12.3f %12.3f %11.3fx\n", "median round", own_median / n, wic_median / n, own_median / wic_median);
  std::printf("of the own path's median, reading the file: %.3f ms per file, the DIB section: %.3f ms per file\n",
              Median(read_times) / n, Median(section_times) / n);
  return 0;
}
