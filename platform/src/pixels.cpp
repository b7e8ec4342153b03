#include "pixels.h"

#include <cstring>

namespace standin {

namespace {

struct FormatInfo {
  color_space format;
  const char* name;
  uint32 bits;
};

// The eight served layouts; a _BIG code is its partner with red and blue exchanged.
//   rgb32 B,G,R,x  bgr32 R,G,B,0  rgb24 B,G,R  bgr24 R,G,B
//   rgb16 word R5 G6 B5  bgr16 word B5 G6 R5  rgb15 word 0 R5 G5 B5  bgr15 word 0 B5 G5 R5
// (16-bit words stored low byte first).
constexpr FormatInfo kFormats[] = {
    {B_RGB32, "rgb32", 32}, {B_RGB32_BIG, "bgr32", 32}, {B_RGB24, "rgb24", 24},
    {B_RGB24_BIG, "bgr24", 24}, {B_RGB16, "rgb16", 16}, {B_RGB16_BIG, "bgr16", 16},
    {B_RGB15, "rgb15", 16}, {B_RGB15_BIG, "bgr15", 16},
};

const FormatInfo* find(color_space format) {
  for (const FormatInfo& f : kFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

bool is_big(color_space format) { return (format & 0x1000) != 0; }

uint8 widen5(uint32 v) { return static_cast<uint8>((v << 3) | (v >> 2)); }
uint8 widen6(uint32 v) { return static_cast<uint8>((v << 2) | (v >> 4)); }

}  // namespace

uint32 default_bits_per_pixel(color_space format) {
  const FormatInfo* f = find(format);
  return f ? f->bits : 8;
}

bool is_known_format(color_space format) { return find(format) != nullptr; }

const char* format_name(color_space format) {
  const FormatInfo* f = find(format);
  return f ? f->name : nullptr;
}

void encode_pixel(rgb_color color, color_space format, size_t bytes_per_pixel, uint8* out) {
  // `first` and `last` are the channels in the low and high position of the layout.
  const uint32 first = is_big(format) ? color.red : color.blue;
  const uint32 last = is_big(format) ? color.blue : color.red;
  uint8 bytes[4] = {0, 0, 0, 0};
  switch (format) {
    case B_RGB32:
    case B_RGB32_BIG:
    case B_RGB24:
    case B_RGB24_BIG:
      bytes[0] = static_cast<uint8>(first);
      bytes[1] = color.green;
      bytes[2] = static_cast<uint8>(last);
      break;
    case B_RGB16:
    case B_RGB16_BIG: {
      const uint32 word = ((last >> 3) << 11) | ((color.green >> 2) << 5) | (first >> 3);
      bytes[0] = static_cast<uint8>(word);
      bytes[1] = static_cast<uint8>(word >> 8);
      break;
    }
    case B_RGB15:
    case B_RGB15_BIG: {
      const uint32 word = ((last >> 3) << 10) | ((color.green >> 3) << 5) | (first >> 3);
      bytes[0] = static_cast<uint8>(word);
      bytes[1] = static_cast<uint8>(word >> 8);
      break;
    }
    default:
      // An unknown layout: a grey level in every byte.
      std::memset(bytes, (color.red + color.green + color.blue) / 3, sizeof bytes);
      break;
  }
  for (size_t i = 0; i < bytes_per_pixel; ++i) out[i] = i < 4 ? bytes[i] : 0;
}

rgb_color decode_pixel(const uint8* in, color_space format, size_t bytes_per_pixel) {
  uint32 first = 0, green = 0, last = 0;
  switch (format) {
    case B_RGB32:
    case B_RGB32_BIG:
    case B_RGB24:
    case B_RGB24_BIG:
      first = in[0];
      green = in[1];
      last = in[2];
      break;
    case B_RGB16:
    case B_RGB16_BIG: {
      const uint32 word = in[0] | (in[1] << 8);
      first = widen5(word & 0x1F);
      green = widen6((word >> 5) & 0x3F);
      last = widen5(word >> 11);
      break;
    }
    case B_RGB15:
    case B_RGB15_BIG: {
      const uint32 word = in[0] | (in[1] << 8);
      first = widen5(word & 0x1F);
      green = widen5((word >> 5) & 0x1F);
      last = widen5((word >> 10) & 0x1F);
      break;
    }
    default: {
      const uint8 grey = bytes_per_pixel > 0 ? in[0] : 0;
      return {grey, grey, grey, 255};
    }
  }
  const uint8 blue = static_cast<uint8>(is_big(format) ? last : first);
  const uint8 red = static_cast<uint8>(is_big(format) ? first : last);
  return {red, static_cast<uint8>(green), blue, 255};
}

}  // namespace standin
