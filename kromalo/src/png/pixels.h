// Unfiltered PNG samples (bit depth 8) to premultiplied BGRA.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "png/chunks.h"

namespace kromalo::png {

// A straight colour channel times alpha, rounded as the system's imaging codecs do.
inline uint8_t Premultiply(uint8_t colour, uint8_t alpha) {
  return static_cast<uint8_t>((colour * alpha + 127) / 255);
}

// Converts the unfiltered rows (each after its filter byte) into top-down BGRA rows of
// width × 4 bytes. False when a palette index lies outside the palette.
bool ConvertPixels(const ImageChunks& chunks, const uint8_t* rows, uint8_t* bgra);

}  // namespace kromalo::png
