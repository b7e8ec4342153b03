// The stand-in's table of layouts against the platform's byte table: what the server paints
// in each served format is what the converters write for the same colour.
#include <gtest/gtest.h>

#include <standin/Control.h>

#include <vector>

#include "pixel_reference.h"

namespace {

TEST(StandinLayouts, PaintTheBytesOfThePlatformsTable) {
  for (const PlatformFormat& format : kPlatformFormats) {
    const unsigned bpp = layoutBytes(format.layout);
    EXPECT_EQ(standin::format_bits_per_pixel(color_space(format.code)), 8 * bpp) << format.name;
    for (uint32_t pixel :
         {0x00123456u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu, 0x00080808u}) {
      const rgb_color color = {uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel), 255};
      std::vector<uint8_t> want(bpp);
      referencePixel(format.layout, pixel, want.data());
      EXPECT_EQ(standin::encode_color(color, color_space(format.code), 8 * bpp), want)
          << format.name << " (" << format.bytes << ") pixel " << std::hex << pixel;
    }
  }
}

}  // namespace
