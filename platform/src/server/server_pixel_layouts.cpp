// The one table of the screen formats' pixel layouts, and pixels encoded and decoded from it
// and from the 8-bit screens' colours.
#include "server/server_pixel_layouts.h"

#include "server/server_color_map.h"

#include <cstring>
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

struct EightBitFormat {
  color_space format;
  const char* name;
};
constexpr EightBitFormat kEightBit[] = {{B_CMAP8, "cmap8"}, {B_GRAY8, "gray8"}};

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

bool is_eight_bit(color_space format) {
  return format == B_CMAP8 || format == B_GRAY8;
}

uint32 bitmap_bits_per_pixel(color_space format) {
  if (format == B_RGBA32 || format == B_RGBA32_BIG)
    return 32;
  if (const PixelLayout* l = layout_of(format))
    return 8 * l->bytes_per_pixel;
  return is_eight_bit(format) ? 8 : 0;
}

bool is_known_format(color_space format) {
  return layout_of(format) != nullptr || is_eight_bit(format);
}

const char* format_name(color_space format) {
  if (const PixelLayout* l = layout_of(format))
    return l->name;
  for (const EightBitFormat& f : kEightBit) {
    if (f.format == format)
      return f.name;
  }
  return nullptr;
}

color_space format_named(const std::string& name) {
  if (const PixelLayout* l = layout_named(name))
    return l->format;
  for (const EightBitFormat& f : kEightBit) {
    if (name == f.name)
      return f.format;
  }
  return B_NO_COLOR_SPACE;
}

std::string format_names() {
  std::string names;
  for (const PixelLayout& l : kLayouts)
    names += (names.empty() ? "" : " ") + std::string(l.name);
  for (const EightBitFormat& f : kEightBit)
    names += " " + std::string(f.name);
  return names;
}

void encode_pixel(rgb_color color, color_space format, size_t bytes_per_pixel, uint8* out) {
  const PixelLayout* l = layout_of(format);
  if (l == nullptr && is_eight_bit(format) && bytes_per_pixel > 0) {
    out[0] = format == B_CMAP8 ? palette_index(color) : gray_level(color);
    std::memset(out + 1, 0, bytes_per_pixel - 1);
    return;
  }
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

void encode_row(const uint8* bgrx, size_t count, color_space format, size_t bytes_per_pixel,
                uint8* out) {
  // The back buffer's own layout, its unused byte 0 as the server paints it.
  if (format == B_RGB32 && bytes_per_pixel == 4) {
    std::memcpy(out, bgrx, count * 4);
    return;
  }
  for (size_t i = 0; i < count; ++i, bgrx += 4, out += bytes_per_pixel)
    encode_pixel({bgrx[2], bgrx[1], bgrx[0], 255}, format, bytes_per_pixel, out);
}

rgb_color decode_pixel(const uint8* in, color_space format, size_t bytes_per_pixel) {
  if (format == B_CMAP8 && bytes_per_pixel > 0)
    return screen_color_map().color_list[in[0]];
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
