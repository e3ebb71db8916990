// The five colour attributes that the image-attribute library applies to every skin
// picture, shared with the maker's utility suite through the registry.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace gs {

// Passed to Kromalo.dll by address: five signed 32-bit integers in this order.
struct ImageAttr {
  int32_t contrast = 100;
  int32_t brightness = 100;
  int32_t saturation = 100;
  int32_t hue = 180;
  int32_t gamma = 100;
};
static_assert(sizeof(ImageAttr) == 20);
static_assert(offsetof(ImageAttr, contrast) == 0 && offsetof(ImageAttr, brightness) == 4 &&
              offsetof(ImageAttr, saturation) == 8 && offsetof(ImageAttr, hue) == 12 &&
              offsetof(ImageAttr, gamma) == 16);

// One field's name (the registry value), default and inclusive range.
struct ImageAttrField {
  const wchar_t* value_name;
  int32_t ImageAttr::*member;
  int32_t default_value;
  int32_t minimum;
  int32_t maximum;
};

// The fields in the order they are read.
inline constexpr ImageAttrField kImageAttrFields[] = {
    {L"Contrast", &ImageAttr::contrast, 100, 20, 400},
    {L"Brightness", &ImageAttr::brightness, 100, 0, 200},
    {L"Saturation", &ImageAttr::saturation, 100, 0, 300},
    {L"Hue", &ImageAttr::hue, 180, 0, 360},
    {L"Gamma", &ImageAttr::gamma, 100, 20, 400},
};

// HKEY_LOCAL_MACHINE key of the values.
inline constexpr const wchar_t* kImageAttrKey = L"SOFTWARE\\MORVANE\\TUNEDECK_II\\";

// A field outside its range takes its default.
ImageAttr CheckImageAttrRanges(ImageAttr attr);

// What reading the attributes needs from the registry.
class ImageAttrRegistry {
 public:
  virtual ~ImageAttrRegistry() = default;
  // Opens the key under HKEY_LOCAL_MACHINE for querying, reads one REG_DWORD value and
  // closes the key again. False when the key or a 32-bit value of that name is missing.
  virtual bool ReadDword(const wchar_t* key, const wchar_t* value_name, uint32_t& value) = 0;
};

// Defaults, then every value that can be read, then the range check.
ImageAttr ReadImageAttr(ImageAttrRegistry& registry);

#ifdef _WIN32
// The registry of the running system.
ImageAttrRegistry& SystemImageAttrRegistry();
#endif

}  // namespace gs
