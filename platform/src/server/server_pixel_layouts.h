// The screen formats' pixel layouts, in one table, and the 8-bit screens beside them: how the
// server paints a colour, how the settings name a format, and how the displays and the
// snapshot read a pixel back.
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

// The 8-bit screens: B_CMAP8, a palette index a pixel (server_color_map.h), and B_GRAY8, a
// grey level a pixel.
bool is_eight_bit(color_space format);

// Bits per pixel of a bitmap in that colour space: the eight, B_RGBA32 and B_RGBA32_BIG, and
// the 8-bit ones; 0 for any other.
uint32 bitmap_bits_per_pixel(color_space format);

// Bits per pixel of a served format, 8 for any other code.
uint32 default_bits_per_pixel(color_space format);
// Whether the server knows how to paint the format: one of the eight, or an 8-bit one.
bool is_known_format(color_space format);
// The name used in settings ("rgb32" ... "cmap8", "gray8"), or null.
const char* format_name(color_space format);
// The screen format of that settings name (the eight and the 8-bit ones), or B_NO_COLOR_SPACE.
color_space format_named(const std::string& name);
// The settings names of every screen format, separated by spaces.
std::string format_names();

// Writes one pixel of `color` (bytes_per_pixel bytes) at `out`. An 8-bit screen takes the
// colour's palette index or grey level; a format the server does not know, a grey level in
// each of the first four bytes.
void encode_pixel(rgb_color color, color_space format, size_t bytes_per_pixel, uint8* out);
// Writes `count` pixels given as B_RGB32 (B, G, R, -) in the screen's format.
void encode_row(const uint8* bgrx, size_t count, color_space format, size_t bytes_per_pixel,
                uint8* out);
// Reads one pixel back as a colour (5- and 6-bit fields widened by repeating their top bits;
// a palette index as its palette entry).
rgb_color decode_pixel(const uint8* in, color_space format, size_t bytes_per_pixel);

}  // namespace standin
