// The Windows shell of Kromalo.dll: the file is read whole and our own PNG decoder writes
// premultiplied BGRA straight into a top-down DIB section; PNGs it does not read, and files
// it refuses, go to WIC as before. The portable attribute arithmetic then runs on the pixels.
#include <windows.h>
#include <wincodec.h>

#include "attributes.h"
#include "kromalo.h"
#include "png/png_decoder.h"

static_assert(sizeof(KromaloImageAttr) == 20, "five 32-bit values");

namespace {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
class ComReference {
 public:
  ComReference() = default;
  ComReference(const ComReference&) = delete;
  ComReference& operator=(const ComReference&) = delete;
  ~ComReference() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Interface* operator->() const { return pointer_; }
  Interface* Get() const { return pointer_; }
  Interface** Out() { return &pointer_; }
  void** OutVoid() { return reinterpret_cast<void**>(&pointer_); }
  Interface* Release() {
    Interface* pointer = pointer_;
    pointer_ = nullptr;
    return pointer;
  }
  void Reset(Interface* pointer) {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = pointer;
  }

 private:
  Interface* pointer_ = nullptr;
};

// COM for the length of one call, on whatever thread the caller uses.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  // A thread already in the multithreaded apartment can use COM as it is.
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  // The thread was in COM before this call, so COM stays up when the call ends.
  bool Outlives() const { return result_ == S_FALSE || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// One imaging factory for the process, made on the first load and used by later loads on
// the same thread while that thread stays in COM (the manager's window thread does, for its
// whole run): making a factory reads the registry every time. A load on another thread, or
// on a thread whose only COM is this call's own, makes and drops its own as before, since
// the last CoUninitialize of a thread may unload the codecs under a kept factory.
IWICImagingFactory* g_factory = nullptr;
DWORD g_factory_thread = 0;
// The module that implements the kept factory, held loaded for as long as the factory is
// kept: COM may unload its servers when the thread's COM ends, and the factory lives on.
HMODULE g_factory_module = nullptr;

bool MakeFactory(ComReference<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    factory.OutVoid()));
}

// The factory for this call: the kept one when COM outlives the call on this thread.
bool FactoryForCall(bool com_outlives_call, ComReference<IWICImagingFactory>& factory) {
  const DWORD thread = GetCurrentThreadId();
  if (com_outlives_call && g_factory != nullptr && g_factory_thread == thread) {
    g_factory->AddRef();
    factory.Reset(g_factory);
    return true;
  }
  if (!MakeFactory(factory)) return false;
  if (com_outlives_call && g_factory == nullptr) {
    HMODULE module = nullptr;
    // The object's first word is its table of methods, inside the implementing module.
    const auto* methods = *reinterpret_cast<void* const*>(factory.Get());
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(methods), &module)) {
      factory->AddRef();
      g_factory = factory.Get();
      g_factory_thread = thread;
      g_factory_module = module;
    }
  }
  return true;
}

// Pictures larger than this are refused rather than risk an overflowing size.
constexpr UINT kLargestSide = kromalo::png::kLargestSide;

// A new top-down 32-bit DIB section and its pixels; null when GDI cannot make it.
HBITMAP NewTopDownSection(UINT width, UINT height, void*& bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr && bits == nullptr) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  return bitmap;
}

// Skin files are a few KiB; a file above this is no skin picture and is left to WIC.
constexpr LONGLONG kLargestFile = 4ll << 20;

// A block from the process heap, freed when it goes out of scope.
class HeapBlock {
 public:
  HeapBlock() = default;
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  ~HeapBlock() {
    if (data_ != nullptr) HeapFree(GetProcessHeap(), 0, data_);
  }
  bool Allocate(size_t size) {
    data_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size));
    size_ = data_ != nullptr ? size : 0;
    return data_ != nullptr;
  }
  uint8_t* Get() const { return data_; }
  size_t Size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Reads the whole file into contents; false when it cannot be opened or read whole, or is
// empty or larger than kLargestFile.
bool ReadWholeFile(const wchar_t* path, HeapBlock& contents) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length = {};
  DWORD read = 0;
  const bool ok = GetFileSizeEx(file, &length) && length.QuadPart > 0 && length.QuadPart <= kLargestFile &&
                  contents.Allocate(static_cast<size_t>(length.QuadPart)) &&
                  ReadFile(file, contents.Get(), static_cast<DWORD>(length.QuadPart), &read, nullptr) &&
                  read == static_cast<DWORD>(length.QuadPart);
  CloseHandle(file);
  return ok;
}

// The picture through our own decoder, no COM involved; null when the decoder does not read
// this file (another kind of PNG, or one it refuses), which the caller then hands to WIC.
HBITMAP DecodeOwn(const wchar_t* path) {
  HeapBlock file;
  kromalo::png::Header header;
  // Every chunk is checked before the header's sides size any buffer.
  if (!ReadWholeFile(path, file) ||
      kromalo::png::Examine(file.Get(), file.Size(), header) != kromalo::png::Outcome::kDecoded) {
    return nullptr;
  }
  HeapBlock scratch;
  void* bits = nullptr;
  if (!scratch.Allocate(kromalo::png::ScratchSize(header))) return nullptr;
  HBITMAP bitmap = NewTopDownSection(header.width, header.height, bits);
  if (bitmap == nullptr) return nullptr;
  if (kromalo::png::Decode(file.Get(), file.Size(), scratch.Get(), scratch.Size(), static_cast<uint8_t*>(bits),
                           static_cast<size_t>(header.width) * header.height * 4) != kromalo::png::Outcome::kDecoded) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

// The PNG decoder on the file; false (and no decoder) when the file is no PNG or cannot be read.
bool OpenAsPng(IWICImagingFactory* factory, const wchar_t* path, ComReference<IWICBitmapDecoder>& decoder) {
  ComReference<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Out())) || FAILED(stream->InitializeFromFilename(path, GENERIC_READ))) {
    return false;
  }
  ComReference<IWICBitmapDecoder> png;
  if (FAILED(CoCreateInstance(CLSID_WICPngDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                              png.OutVoid())) ||
      FAILED(png->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand))) {
    return false;
  }
  decoder.Reset(png.Release());
  return true;
}

HBITMAP DecodePremultiplied(const wchar_t* path, bool com_outlives_call) {
  ComReference<IWICImagingFactory> factory;
  if (!FactoryForCall(com_outlives_call, factory)) return nullptr;
  // The skin is PNG: its decoder straight away spares the search through every installed
  // decoder (registry reads for each) that CreateDecoderFromFilename makes for each file.
  // Anything else still goes through that search.
  ComReference<IWICBitmapDecoder> decoder;
  if (!OpenAsPng(factory.Get(), path, decoder) &&
      FAILED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                decoder.Out()))) {
    return nullptr;
  }
  ComReference<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Out()))) return nullptr;
  ComReference<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Out()))) return nullptr;
  if (FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return nullptr;
  }
  UINT width = 0;
  UINT height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > kLargestSide ||
      height > kLargestSide) {
    return nullptr;
  }

  void* bits = nullptr;
  HBITMAP bitmap = NewTopDownSection(width, height, bits);
  if (bitmap == nullptr) return nullptr;
  const UINT stride = width * 4;
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

// The stored pixels of a 32-bit DIB section. The attributes work pixel by pixel, so the
// rows' orientation does not matter.
bool StoredPixels(HBITMAP bitmap, uint8_t*& first_row, int& width, int& height, ptrdiff_t& stride) {
  DIBSECTION section = {};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(section), &section) != sizeof(section)) return false;
  if (section.dsBm.bmBits == nullptr || section.dsBm.bmBitsPixel != 32) return false;
  first_row = static_cast<uint8_t*>(section.dsBm.bmBits);
  width = section.dsBm.bmWidth;
  height = section.dsBm.bmHeight;
  stride = section.dsBm.bmWidthBytes;
  return true;
}

// The picture through WIC, with COM for the length of the call.
HBITMAP DecodeThroughWic(const wchar_t* path) {
  ComScope com;
  if (!com.Usable()) return nullptr;
  return DecodePremultiplied(path, com.Outlives());
}

// Which decoders a load may use.
enum class Decoders {
  kOwnThenWic,  // the shipped load
  kWicOnly,     // the test build's
  kOwnOnly,     // the test build's
};

BOOL LoadFromFile(const wchar_t* path, HBITMAP* bitmap, const KromaloImageAttr* attributes, Decoders decoders) {
  if (bitmap == nullptr) return FALSE;
  *bitmap = nullptr;
  if (path == nullptr || path[0] == L'\0') return FALSE;
  HBITMAP decoded = decoders != Decoders::kWicOnly ? DecodeOwn(path) : nullptr;
  if (decoded == nullptr && decoders != Decoders::kOwnOnly) decoded = DecodeThroughWic(path);
  if (decoded == nullptr) return FALSE;
  if (!ChangeImageAttr(decoded, attributes)) {
    DeleteObject(decoded);
    return FALSE;
  }
  *bitmap = decoded;
  return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI ChangeImageAttr_LoadFromFile(const wchar_t* path, HBITMAP* bitmap,
                                                    const KromaloImageAttr* attributes) {
  return LoadFromFile(path, bitmap, attributes, Decoders::kOwnThenWic);
}

// The loads through WIC alone and through our decoder alone. Only the test build of the
// library exports them (its own .def file), so that the tests and the benchmark can set both
// decoders side by side and see which files our decoder reads itself.
extern "C" BOOL WINAPI Kromalo_LoadThroughWic(const wchar_t* path, HBITMAP* bitmap, const KromaloImageAttr* attributes) {
  return LoadFromFile(path, bitmap, attributes, Decoders::kWicOnly);
}

extern "C" BOOL WINAPI Kromalo_LoadThroughOwn(const wchar_t* path, HBITMAP* bitmap, const KromaloImageAttr* attributes) {
  return LoadFromFile(path, bitmap, attributes, Decoders::kOwnOnly);
}

extern "C" BOOL WINAPI ChangeImageAttr(HBITMAP bitmap, const KromaloImageAttr* attributes) {
  uint8_t* first_row = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;
  if (!StoredPixels(bitmap, first_row, width, height, stride)) return FALSE;
  // GDI may still be drawing into the section.
  GdiFlush();
  kromalo::ApplyAttributes(first_row, width, height, stride,
                           kromalo::CheckedAttributes(reinterpret_cast<const int32_t*>(attributes)));
  return TRUE;
}

// Drops the kept factory, called once before the DLL goes. It is released only on its own
// thread while that thread is still in COM; otherwise (a caller freeing the DLL at exit, after
// its COM ended) the factory and its module are left to the process's end.
extern "C" void WINAPI Kromalo_Destroy(void) {
  if (g_factory == nullptr) return;
  APTTYPE type = APTTYPE_CURRENT;
  APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
  if (g_factory_thread == GetCurrentThreadId() && SUCCEEDED(CoGetApartmentType(&type, &qualifier))) {
    g_factory->Release();
    FreeLibrary(g_factory_module);
  }
  g_factory = nullptr;
  g_factory_thread = 0;
  g_factory_module = nullptr;
}
