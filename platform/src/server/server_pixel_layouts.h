// The screen formats' pixel layouts, in one table: how the server paints a colour, how the
// settings name a format, and how the displays and the snapshot read a pixel back.
#pragma once

#include <GraphicsDefs.h>

#include <cstddef>
#include <string>
#include <vector>

namespace standin {

// A served format. Each pixel is one word of bytes_per_pixel bytes holding blue in its lowest
// field, green above it and red above green (red_bits, green_bits, blue_bits wide, from the top
// bits of each channel), stored low byte first or, for the _BIG codes, high byte first. A
// 32-bit word's top byte is no colour.
struct PixelLayout {
  color_space format;
  const char* name;  // in settings
  uint32 bytes_per_pixel;
  bool high_byte_first;
  uint32 red_bits, green_bits, blue_bits;
};

// The eight served formats, in the platform's order of codes.
const std::vector<PixelLayout>& served_layouts();

// The layout of a served format, or null.
const PixelLayout* layout_of(color_space format);
// The served format of that settings name, or null.
const PixelLayout* layout_named(const std::string& name);

// Bits per pixel of a served format, 8 for any other code.
uint32 default_bits_per_pixel(color_space format);
// Whether the format is one of the eight the server knows the layout of.
bool is_known_format(color_space format);
// The name used in settings ("rgb32" ...), or null.
const char* format_name(color_space format);

// Writes one pixel of `color` (bytes_per_pixel bytes) at `out`.
void encode_pixel(rgb_color color, color_space format, size_t bytes_per_pixel, uint8* out);
// Reads one pixel back as a colour (5- and 6-bit fields widened by repeating their top bits).
rgb_color decode_pixel(const uint8* in, color_space format, size_t bytes_per_pixel);

}  // namespace standin
