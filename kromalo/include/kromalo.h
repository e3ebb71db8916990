// Kromalo.dll: reads a PNG skin picture and applies the image attributes shared with the
// maker's utility suite (contrast, brightness, saturation, hue, gamma).
//
// Callers load it at run time and look the functions up by these plain names; on i686 they
// are stdcall.
#pragma once

#include <stdint.h>
#include <windows.h>

extern "C" {

// Five signed 32-bit values in this order; a value outside its range counts as neutral.
//   Contrast   20..400, neutral 100      Hue    0..360, neutral 180
//   Brightness  0..200, neutral 100      Gamma 20..400, neutral 100
//   Saturation  0..300, neutral 100
struct KromaloImageAttr {
  int32_t contrast;
  int32_t brightness;
  int32_t saturation;
  int32_t hue;
  int32_t gamma;
};

// Decodes the PNG file (RGBA, RGB, grey, palette), applies the attributes (none when
// attributes is null) and stores in *bitmap a new top-down 32-bit DIB section with
// premultiplied alpha, which the caller owns and deletes with DeleteObject. On failure
// *bitmap is null and the answer FALSE.
BOOL WINAPI ChangeImageAttr_LoadFromFile(const wchar_t* path, HBITMAP* bitmap, const KromaloImageAttr* attributes);

// Applies the attributes in place to a 32-bit DIB section with premultiplied alpha.
BOOL WINAPI ChangeImageAttr(HBITMAP bitmap, const KromaloImageAttr* attributes);

// Releases what the library holds; called once before the library is freed.
void WINAPI Kromalo_Destroy(void);

typedef BOOL(WINAPI* ChangeImageAttrLoadFromFileFunction)(const wchar_t*, HBITMAP*, const KromaloImageAttr*);
typedef BOOL(WINAPI* ChangeImageAttrFunction)(HBITMAP, const KromaloImageAttr*);
typedef void(WINAPI* KromaloDestroyFunction)(void);

}  // extern "C"
