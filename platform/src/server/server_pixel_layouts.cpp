// The one table of the screen formats' pixel layouts, and pixels encoded and decoded from it.
#include "server/server_pixel_layouts.h"

#include <iterator>

namespace standin {

namespace {

// Every code's bytes in ascending address order, for the pixel R, G, B:
//   rgb32 B,G,R,-  rgb32_big -,R,G,B  rgb24 B,G,R  rgb24_big R,G,B
//   rgb16 / rgb16_big: the word R5 G6 B5 low / high byte first
//   rgb15 / rgb15_big: the word 0 R5 G5 B5 low / high byte first
// A _BIG code is the same word as its partner in big-endian byte order.
constexpr PixelLayout kLayouts[] = {
    {B_RGB32, "rgb32", 4, false, 8, 8, 8}, {B_RGB32_BIG, "rgb32_big", 4, true, 8, 8, 8},
    {B_RGB24, "rgb24", 3, false, 8, 8, 8}, {B_RGB24_BIG, "rgb24_big", 3, true, 8, 8, 8},
    {B_RGB16, "rgb16", 2, false, 5, 6, 5}, {B_RGB16_BIG, "rgb16_big", 2, true, 5, 6, 5},
    {B_RGB15, "rgb15", 2, false, 5, 5, 5}, {B_RGB15_BIG, "rgb15_big", 2, true, 5, 5, 5},
};

// A field of `bits` bits widened to 8 by repeating its top bits below it.
uint8 widen(uint32 v, uint32 bits) {
  return static_cast<uint8>((v << (8 - bits)) | (v >> (2 * bits - 8)));
}

uint32 field(uint32 word, uint32 shift, uint32 bits) {
  return (word >> shift) & ((1u << bits) - 1);
}

}  // namespace

const std::vector<PixelLayout>& served_layouts() {
  static const std::vector<PixelLayout> all(std::begin(kLayouts), std::end(kLayouts));
  return all;
}

const PixelLayout* layout_of(color_space format) {
  for (const PixelLayout& l : kLayouts) {
    if (l.format == format)
      return &l;
  }
  return nullptr;
}

const PixelLayout* layout_named(const std::string& name) {
  for (const PixelLayout& l : kLayouts) {
    if (name == l.name)
      return &l;
  }
  return nullptr;
}

uint32 default_bits_per_pixel(color_space format) {
  const PixelLayout* l = layout_of(format);
  return l ? 8 * l->bytes_per_pixel : 8;
}

bool is_known_format(color_space format) {
  return layout_of(format) != nullptr;
}

const char* format_name(color_space format) {
  const PixelLayout* l = layout_of(format);
  return l ? l->name : nullptr;
}

void encode_pixel(rgb_color color, color_space format, size_t bytes_per_pixel, uint8* out) {
  const PixelLayout* l = layout_of(format);
  if (l == nullptr) {
    // An unknown layout: a grey level in each of the first four bytes.
    const uint8 grey = static_cast<uint8>((color.red + color.green + color.blue) / 3);
    for (size_t i = 0; i < bytes_per_pixel; ++i)
      out[i] = i < 4 ? grey : 0;
    return;
  }
  const uint32 word = (uint32(color.red) >> (8 - l->red_bits)) << (l->green_bits + l->blue_bits) |
                      (uint32(color.green) >> (8 - l->green_bits)) << l->blue_bits |
                      uint32(color.blue) >> (8 - l->blue_bits);
  for (size_t i = 0; i < bytes_per_pixel; ++i) {
    const size_t at = l->high_byte_first ? l->bytes_per_pixel - 1 - i : i;
    out[i] = i < l->bytes_per_pixel ? static_cast<uint8>(word >> (8 * at)) : 0;
  }
}

rgb_color decode_pixel(const uint8* in, color_space format, size_t bytes_per_pixel) {
  const PixelLayout* l = layout_of(format);
  if (l == nullptr || bytes_per_pixel < l->bytes_per_pixel) {
    const uint8 grey = bytes_per_pixel > 0 ? in[0] : 0;
    return {grey, grey, grey, 255};
  }
  uint32 word = 0;
  for (uint32 i = 0; i < l->bytes_per_pixel; ++i) {
    const uint32 at = l->high_byte_first ? l->bytes_per_pixel - 1 - i : i;
    word |= uint32(in[i]) << (8 * at);
  }
  return {widen(field(word, l->green_bits + l->blue_bits, l->red_bits), l->red_bits),
          widen(field(word, l->blue_bits, l->green_bits), l->green_bits),
          widen(field(word, 0, l->blue_bits), l->blue_bits), 255};
}

}  // namespace standin
