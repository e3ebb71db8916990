/*
 * Converts unfiltered 8-bit PNG rows into premultiplied BGRA. It first builds, once per image, the
 * palette as finished BGRA entries and the 16-bit tRNS colour keys, then walks the rows. Each
 * input row begins one byte after its filter byte, at a stride of row_bytes + 1, and each output
 * row is width × 4 bytes. Store premultiplies grey and RGB pixels. Palette entries are
 * premultiplied when the table is built, so a palette pixel is a plain four-byte copy. The rows
 * must already have been passed through Unfilter.
 */
#include "png/pixels.h"

namespace kromalo::png {
namespace {

// Writes blue, green, red, alpha. Opaque pixels skip Premultiply because (c × 255 + 127) / 255 is
// always c.
void Store(uint8_t* out, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  if (alpha == 255) {
    out[0] = blue;
    out[1] = green;
    out[2] = red;
    out[3] = 255;
    return;
  }
  out[0] = Premultiply(blue, alpha);
  out[1] = Premultiply(green, alpha);
  out[2] = Premultiply(red, alpha);
  out[3] = alpha;
}

// The 16-bit sample of a tRNS entry; at bit depth 8 a value above 255 matches no pixel.
uint32_t Sample16(const uint8_t* bytes) { return static_cast<uint32_t>(bytes[0]) << 8 | bytes[1]; }

}  // namespace

bool ConvertPixels(const ImageChunks& chunks, const uint8_t* rows, uint8_t* bgra) {
  const Header& header = chunks.header;
  const uint32_t width = header.width;
  // Channels per pixel, indexed by colour type: grey 1, RGB 3, palette index 1, grey+alpha 2, RGBA
  // 4, and 0 for types 1 and 5. For example, an RGBA width of 5 gives row_bytes 20 and an input
  // stride of 21.
  static constexpr uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const size_t row_bytes = static_cast<size_t>(width) * kChannels[header.colour_type];

  // The palette as finished BGRA pixels; entries without a tRNS value are opaque.
  uint8_t palette[256 * 4] = {};
  if (header.colour_type == 3) {
    for (uint32_t i = 0; i < chunks.palette_entries; ++i) {
      // Only the first transparency_size entries take an alpha from tRNS; the rest stay 255.
      const uint8_t alpha = i < chunks.transparency_size ? chunks.transparency[i] : 255;
      const uint8_t* rgb = chunks.palette + i * 3;
      Store(palette + i * 4, rgb[0], rgb[1], rgb[2], alpha);
    }
  }
  // For grey and RGB, the tRNS data is 2 or 6 bytes of big-endian 16-bit samples. For palettes it
  // is one alpha per entry, used only in the table above.
  const bool keyed = chunks.transparency != nullptr;
  const uint32_t key_grey = keyed && header.colour_type == 0 ? Sample16(chunks.transparency) : 0;
  uint32_t key_rgb[3] = {};
  if (keyed && header.colour_type == 2) {
    for (int c = 0; c < 3; ++c) key_rgb[c] = Sample16(chunks.transparency + 2 * c);
  }

  for (uint32_t y = 0; y < header.height; ++y) {
    // Skips row y's filter byte. With row_bytes 20, row 2 starts at 2 × 21 + 1 = 43.
    const uint8_t* in = rows + static_cast<size_t>(y) * (row_bytes + 1) + 1;
    uint8_t* out = bgra + static_cast<size_t>(y) * width * 4;
    switch (header.colour_type) {
      case 0:
        for (uint32_t x = 0; x < width; ++x, out += 4) {
          const uint8_t grey = in[x];
          Store(out, grey, grey, grey, keyed && grey == key_grey ? 0 : 255);
        }
        break;
      case 2:
        for (uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
          const bool clear = keyed && in[0] == key_rgb[0] && in[1] == key_rgb[1] && in[2] == key_rgb[2];
          Store(out, in[0], in[1], in[2], clear ? 0 : 255);
        }
        break;
      case 3:
        for (uint32_t x = 0; x < width; ++x, out += 4) {
          // An index at or past palette_entries ends the conversion with false rather than reading
          // a zero-filled table slot.
          if (in[x] >= chunks.palette_entries) return false;
          const uint8_t* entry = palette + in[x] * 4;
          out[0] = entry[0];
          out[1] = entry[1];
          out[2] = entry[2];
          out[3] = entry[3];
        }
        break;
      case 4:
        // Grey with alpha: in[0] is the grey level and in[1] its alpha.
        for (uint32_t x = 0; x < width; ++x, in += 2, out += 4) Store(out, in[0], in[0], in[0], in[1]);
        break;
      case 6:
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) Store(out, in[0], in[1], in[2], in[3]);
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace kromalo::png
