/*
 * Checks the caller's five values and applies them to premultiplied BGRA pixels. CheckedAttributes
 * and IsNeutral both walk kRanges through member pointers. ApplyAttributes turns each attribute
 * into a float factor once. It then runs every visible pixel through the non-neutral steps in
 * float, clamping to 0..alpha, and rounds back to bytes. RotateHue works on one pixel's Colour.
 */
#include "attributes.h"

#include <math.h>

namespace kromalo {
namespace {

struct Range {
  int32_t Attributes::*member;
  int32_t neutral;
  int32_t minimum;
  int32_t maximum;
};

// CheckedAttributes reads the caller's values by position, so this order must stay contrast,
// brightness, saturation, hue, gamma.
constexpr Range kRanges[] = {
    {&Attributes::contrast, 100, 20, 400}, {&Attributes::brightness, 100, 0, 200},
    {&Attributes::saturation, 100, 0, 300}, {&Attributes::hue, 180, 0, 360},
    {&Attributes::gamma, 100, 20, 400},
};

inline float Clamp(float value, float high) { return value < 0.0f ? 0.0f : (value > high ? high : value); }

// Blue, green, red of one premultiplied pixel.
struct Colour {
  float c[3];
};

// Rotates in the hexagonal model by a number of sixths of a turn. For example, hue 240 gives 1
// sixth: pure red has hue 0 and moves to 1, where middle = chroma + low = high, so red becomes
// yellow.
void RotateHue(Colour& colour, float sixths) {
  float& b = colour.c[0];
  float& g = colour.c[1];
  float& r = colour.c[2];
  const float high = fmaxf(r, fmaxf(g, b));
  const float low = fminf(r, fminf(g, b));
  const float chroma = high - low;
  // Grey has no hue and stays as it is.
  if (chroma <= 0.0f) return;
  float hue;
  if (high == r) {
    hue = (g - b) / chroma;
  } else if (high == g) {
    hue = (b - r) / chroma + 2.0f;
  } else {
    hue = (r - g) / chroma + 4.0f;
  }
  hue = fmodf(hue + sixths, 6.0f);
  // fmodf keeps the dividend's sign, so a negative shift (hue below 180) needs wrapping into 0..6.
  if (hue < 0.0f) hue += 6.0f;
  // Same largest and smallest channel, so the rotation keeps the pixel's value and chroma.
  const float middle = chroma * (1.0f - fabsf(fmodf(hue, 2.0f) - 1.0f)) + low;
  switch (static_cast<int>(hue)) {
    case 0: r = high, g = middle, b = low; break;
    case 1: r = middle, g = high, b = low; break;
    case 2: r = low, g = high, b = middle; break;
    case 3: r = low, g = middle, b = high; break;
    case 4: r = middle, g = low, b = high; break;
    default: r = high, g = low, b = middle; break;
  }
}

}  // namespace

Attributes CheckedAttributes(const int32_t* five_values) {
  Attributes attributes;
  // A null record leaves the member defaults, which are all neutral.
  if (five_values == nullptr) return attributes;
  for (int i = 0; i < 5; ++i) {
    const Range& range = kRanges[i];
    const int32_t value = five_values[i];
    attributes.*range.member = value < range.minimum || value > range.maximum ? range.neutral : value;
  }
  return attributes;
}

bool IsNeutral(const Attributes& attributes) {
  for (const Range& range : kRanges) {
    if (attributes.*range.member != range.neutral) return false;
  }
  return true;
}

void ApplyAttributes(uint8_t* top_row, int width, int height, ptrdiff_t stride, const Attributes& attributes) {
  if (top_row == nullptr || width <= 0 || height <= 0 || IsNeutral(attributes)) return;
  const float contrast = static_cast<float>(attributes.contrast) / 100.0f;
  const float brightness = static_cast<float>(attributes.brightness - 100) / 100.0f;
  const float saturation = static_cast<float>(attributes.saturation) / 100.0f;
  const float hue_sixths = static_cast<float>(attributes.hue - 180) / 60.0f;
  // Gamma 200 gives exponent 0.5, which lightens; gamma 50 gives 2, which darkens.
  const float gamma_exponent = 100.0f / static_cast<float>(attributes.gamma);

  for (int y = 0; y < height; ++y) {
    uint8_t* pixel = top_row + y * stride;
    for (int x = 0; x < width; ++x, pixel += 4) {
      const float alpha = pixel[3];
      // Fully transparent pixels are skipped, which also keeps the gamma step from dividing by
      // zero.
      if (alpha == 0.0f) continue;
      Colour colour{{static_cast<float>(pixel[0]), static_cast<float>(pixel[1]), static_cast<float>(pixel[2])}};
      if (attributes.contrast != 100) {
        const float middle = alpha * 0.5f;
        for (float& c : colour.c) c = Clamp((c - middle) * contrast + middle, alpha);
      }
      if (attributes.brightness != 100) {
        // With brightness 150 and alpha 255, this adds 0.5 × 255 = 127.5 before clamping.
        for (float& c : colour.c) c = Clamp(c + brightness * alpha, alpha);
      }
      if (attributes.saturation != 100) {
        // The weights are applied to blue, green and red, since pixels are stored in that order.
        const float luma = 0.114f * colour.c[0] + 0.587f * colour.c[1] + 0.299f * colour.c[2];
        for (float& c : colour.c) c = Clamp(luma + (c - luma) * saturation, alpha);
      }
      if (attributes.hue != 180) RotateHue(colour, hue_sixths);
      if (attributes.gamma != 100) {
        // Unpremultiplies, raises and remultiplies. With c 64, alpha 255 and exponent 0.5:
        // (64/255)^0.5 ≈ 0.501, which gives about 127.8.
        for (float& c : colour.c) c = Clamp(alpha * powf(c / alpha, gamma_exponent), alpha);
      }
      // Values already lie in 0..alpha, so adding 0.5 rounds to the nearest byte without overflow.
      for (int channel = 0; channel < 3; ++channel) pixel[channel] = static_cast<uint8_t>(colour.c[channel] + 0.5f);
    }
  }
}

}  // namespace kromalo
