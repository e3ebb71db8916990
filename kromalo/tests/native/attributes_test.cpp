/*
 * Checks ApplyAttributes and CheckedAttributes on small BGRA buffers. Out-of-range input gives
 * neutral attributes, range ends are kept, and neutral attributes leave a padded, bottom-up buffer
 * byte for byte. Each attribute moves sample pixels to within one step of hand-worked values. A
 * combination applies contrast, brightness, saturation, hue, then gamma. Premultiplied pixels
 * follow their opaque twins scaled by alpha, and fully transparent pixels stay zero. Apply runs
 * one pixel through a 1 × 1 buffer; With builds an Attributes with one member set.
 */
#include "attributes.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

using kromalo::Attributes;
using Bgra = std::array<uint8_t, 4>;

// One pixel: width 1, height 1, stride 4, changed in place on the copy.
Bgra Apply(Bgra pixel, const Attributes& attributes) {
  kromalo::ApplyAttributes(pixel.data(), 1, 1, 4, attributes);
  return pixel;
}

// Sets a single member through a pointer to member; the other members keep their
// default-constructed values.
Attributes With(int32_t Attributes::*member, int32_t value) {
  Attributes attributes;
  attributes.*member = value;
  return attributes;
}

// Uses the same rounding as Premultiply in pixels.h, so expected values match the decoder's
// premultiplied output.
Bgra Premultiplied(Bgra straight) {
  return Bgra{static_cast<uint8_t>((straight[0] * straight[3] + 127) / 255),
              static_cast<uint8_t>((straight[1] * straight[3] + 127) / 255),
              static_cast<uint8_t>((straight[2] * straight[3] + 127) / 255), straight[3]};
}

TEST(KromaloAttributes, OutOfRangeValuesAreNeutral) {
  // The five values are contrast, brightness, saturation, hue, gamma. Every value in both rows
  // lies outside its range, e.g. 19 under contrast's lowest 20 and 361 over hue's highest 360.
  const int32_t values[][5] = {
      {19, 201, 301, -1, 401},
      {401, -1, -1, 361, 19},
  };
  for (const auto& five : values) EXPECT_TRUE(kromalo::IsNeutral(kromalo::CheckedAttributes(five)));
  // The range ends themselves are accepted unchanged.
  const int32_t ends[5] = {20, 200, 0, 360, 400};
  const Attributes kept = kromalo::CheckedAttributes(ends);
  EXPECT_EQ(kept.contrast, 20);
  EXPECT_EQ(kept.brightness, 200);
  EXPECT_EQ(kept.saturation, 0);
  EXPECT_EQ(kept.hue, 360);
  EXPECT_EQ(kept.gamma, 400);
  EXPECT_TRUE(kromalo::IsNeutral(kromalo::CheckedAttributes(nullptr)));
}

TEST(KromaloAttributes, NeutralAttributesGiveBackEveryByte) {
  // Any bytes at all, premultiplied or not, in a bottom-up buffer with padding.
  std::mt19937 random(7);
  // 37 pixels make 148 bytes, plus 8 bytes of padding, for a row stride of 156. The data pointer
  // starts at the last row and the stride is negative, so rows run upward in memory.
  const int width = 37, height = 11;
  const ptrdiff_t row = width * 4 + 8;
  std::vector<uint8_t> buffer(static_cast<size_t>(row) * height);
  for (uint8_t& byte : buffer) byte = static_cast<uint8_t>(random());
  const std::vector<uint8_t> before = buffer;
  // The neutral setting: 100 for contrast, brightness, saturation and gamma, and 180 for hue (no
  // rotation).
  const int32_t neutral[5] = {100, 100, 100, 180, 100};
  kromalo::ApplyAttributes(buffer.data() + (height - 1) * row, width, height, -row,
                           kromalo::CheckedAttributes(neutral));
  EXPECT_EQ(buffer, before);
}

// Colour may be off by one step for rounding; alpha must match exactly. Worked cases: brightness
// 120 adds 20% of 255 (51), so 60 becomes 111. Gamma 400 raises 60/255 to the power 0.25, giving
// about 0.697 × 255 ≈ 178. Hue 0 and 360 both turn by 180 degrees, so red becomes cyan.
TEST(KromaloAttributes, EachAttributeMovesColoursItsWayAndReachesItsEnds) {
  // Opaque pixels as blue, green, red, alpha.
  const Bgra grey{60, 60, 60, 255};
  const Bgra light{200, 200, 200, 255};
  const Bgra red{0, 0, 255, 255};
  const Bgra muted{100, 120, 180, 255};
  struct Case {
    const char* what;
    int32_t Attributes::*member;
    int32_t value;
    Bgra in, out;
  } cases[] = {
      // Contrast: distance from mid-grey (127.5) × value / 100.
      {"contrast up", &Attributes::contrast, 200, grey, {0, 0, 0, 255}},          // 127.5 − 2 × 67.5 < 0
      {"contrast up, light", &Attributes::contrast, 150, light, {236, 236, 236, 255}},  // 127.5 + 1.5 × 72.5
      {"contrast down", &Attributes::contrast, 50, grey, {94, 94, 94, 255}},       // 127.5 − 33.75
      {"contrast lowest", &Attributes::contrast, 20, light, {142, 142, 142, 255}},  // 127.5 + 14.5
      {"contrast highest", &Attributes::contrast, 400, light, {255, 255, 255, 255}},
      // Brightness: + (value − 100) % of white.
      {"brightness up", &Attributes::brightness, 120, grey, {111, 111, 111, 255}},
      {"brightness down", &Attributes::brightness, 80, grey, {9, 9, 9, 255}},
      {"brightness lowest", &Attributes::brightness, 0, light, {0, 0, 0, 255}},
      {"brightness highest", &Attributes::brightness, 200, grey, {255, 255, 255, 255}},
      // Saturation: 0 is the pixel's luma, higher moves away from it.
      {"saturation lowest", &Attributes::saturation, 0, red, {76, 76, 76, 255}},
      {"saturation lowest, muted", &Attributes::saturation, 0, muted, {136, 136, 136, 255}},
      {"saturation up", &Attributes::saturation, 200, muted, {64, 104, 224, 255}},
      {"saturation highest", &Attributes::saturation, 300, muted, {28, 88, 255, 255}},
      // Hue: rotation by value − 180 degrees; red → green → blue is the positive way.
      {"hue +120", &Attributes::hue, 300, red, {0, 255, 0, 255}},
      {"hue -120", &Attributes::hue, 60, red, {255, 0, 0, 255}},
      {"hue +60", &Attributes::hue, 240, red, {0, 255, 255, 255}},
      {"hue lowest", &Attributes::hue, 0, red, {255, 255, 0, 255}},
      {"hue highest", &Attributes::hue, 360, red, {255, 255, 0, 255}},
      {"hue of grey", &Attributes::hue, 250, grey, grey},
      // Gamma: c / 255 raised to 100 / value; above 100 lightens the middle.
      {"gamma up", &Attributes::gamma, 200, grey, {124, 124, 124, 255}},     // √(60/255) × 255
      {"gamma down", &Attributes::gamma, 50, light, {157, 157, 157, 255}},   // (200/255)² × 255
      {"gamma highest", &Attributes::gamma, 400, grey, {178, 178, 178, 255}},
      {"gamma lowest", &Attributes::gamma, 20, light, {76, 76, 76, 255}},     // (200/255)^5 × 255
      {"gamma keeps black and white", &Attributes::gamma, 300, Bgra{0, 255, 0, 255}, Bgra{0, 255, 0, 255}},
  };
  // Each case changes one attribute from the default-constructed Attributes.
  for (const Case& c : cases) {
    const Bgra out = Apply(c.in, With(c.member, c.value));
    for (int channel = 0; channel < 4; ++channel) {
      EXPECT_NEAR(out[channel], c.out[channel], channel == 3 ? 0 : 1) << c.what << ", channel " << channel;
    }
  }
}

TEST(KromaloAttributes, AppliedInOrderContrastBrightnessSaturationHueGamma) {
  // Brightness after contrast: mid-grey stays mid-grey under contrast, then brightens.
  Attributes both;
  both.contrast = 300;
  both.brightness = 110;
  // grey 128 → 127.5 + 3 × 0.5 = 129 → 129 + 25.5 = 154.5; the other order would give
  // 127.5 + 3 × 26 = 205.5.
  EXPECT_NEAR(Apply({128, 128, 128, 255}, both)[0], 155, 1);

  // Saturation before hue: a desaturated pixel has no hue left to turn.
  Attributes grey_then_turn;
  grey_then_turn.saturation = 0;
  grey_then_turn.hue = 300;
  // Pure red: saturation 0 makes it grey, so the 120-degree hue turn that follows has nothing to
  // move.
  const Bgra out = Apply({0, 0, 255, 255}, grey_then_turn);
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[1], out[2]);
}

TEST(KromaloAttributes, PremultipliedInPremultipliedOut) {
  // A half-transparent pixel changes as its opaque twin does, scaled by its alpha, and no
  // colour ever exceeds the alpha.
  const Bgra straight_pixels[] = {{60, 60, 60, 0}, {200, 200, 200, 0}, {0, 0, 255, 0}, {100, 120, 180, 0}};
  const uint8_t alphas[] = {255, 128, 64, 1};
  struct Setting {
    int32_t Attributes::*member;
    int32_t value;
  } settings[] = {{&Attributes::contrast, 170}, {&Attributes::brightness, 140}, {&Attributes::brightness, 30},
                  {&Attributes::saturation, 250}, {&Attributes::hue, 75}, {&Attributes::gamma, 250},
                  {&Attributes::gamma, 40}, {&Attributes::contrast, 400}};
  for (const Setting& setting : settings) {
    const Attributes attributes = With(setting.member, setting.value);
    for (Bgra straight : straight_pixels) {
      straight[3] = 255;
      const Bgra opaque = Apply(straight, attributes);
      for (const uint8_t alpha : alphas) {
        Bgra in = straight;
        in[3] = alpha;
        // The input is premultiplied, and the expectation is the opaque result premultiplied by
        // the same alpha. At alpha 255 both roundings are exact, hence tolerance 0.
        const Bgra out = Apply(Premultiplied(in), attributes);
        Bgra expected = opaque;
        expected[3] = alpha;
        expected = Premultiplied(expected);
        EXPECT_EQ(out[3], alpha);
        for (int channel = 0; channel < 3; ++channel) {
          EXPECT_LE(out[channel], alpha);
          // Premultiplying the input loses up to half a step of the straight colour, which
          // the steeper settings (contrast 400) multiply.
          EXPECT_NEAR(out[channel], expected[channel], alpha == 255 ? 0 : 3)
              << "value " << setting.value << " alpha " << int(alpha) << " channel " << channel;
        }
      }
    }
  }
}

// Full brightness and contrast would lift an opaque black; at alpha 0 the colours must stay at 0
// so they never exceed alpha.
TEST(KromaloAttributes, TransparentPixelsStayAsTheyAre) {
  Attributes strong;
  strong.brightness = 200;
  strong.contrast = 400;
  EXPECT_EQ(Apply({0, 0, 0, 0}, strong), (Bgra{0, 0, 0, 0}));
}

}  // namespace
