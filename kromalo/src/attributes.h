// The colour attributes of Kromalo.dll as plain arithmetic on premultiplied BGRA pixels,
// so that the host tests it and the DLL is only the decoder around it.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kromalo {

struct Attributes {
  int32_t contrast = 100;
  int32_t brightness = 100;
  int32_t saturation = 100;
  int32_t hue = 180;
  int32_t gamma = 100;
};

// The five values from the caller's record (null: all neutral); a value outside its range
// becomes neutral.
Attributes CheckedAttributes(const int32_t* five_values);

bool IsNeutral(const Attributes& attributes);

// Applies, in this order: contrast (distance from mid-grey × contrast / 100), brightness
// (+ (brightness − 100) % of white), saturation (distance from the pixel's luma
// × saturation / 100), hue (rotation by hue − 180 degrees on the colour wheel) and gamma
// (each straight colour c / 255 raised to 100 / gamma). Every step works on the
// premultiplied colour: the linear ones scale with alpha, and gamma is applied to c / alpha.
// Colours stay within 0..alpha after every step; alpha is never changed. A neutral
// attribute is skipped, so neutral attributes leave every byte as it was.
void ApplyAttributes(uint8_t* top_row, int width, int height, ptrdiff_t stride, const Attributes& attributes);

}  // namespace kromalo
