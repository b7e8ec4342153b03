// Pixel layouts of the screen formats: how the server paints a colour and how the
// display and the snapshot read a pixel back.
#pragma once

#include <GraphicsDefs.h>

#include <cstddef>
#include <vector>

namespace standin {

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
