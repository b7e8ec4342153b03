/*
 * Checks the lookup from a format code to its row converter, first by function pointer and then by
 * output. One random row goes through each converter at each supported level and is compared with
 * bytes built pixel by pixel from the reference. The level is forced through a library call, so it
 * outlasts the loop and is put back at the end.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pixel_reference.h"
#include "convert_routines.h"
#include "zelvo_convert.h"

namespace {

// Each of the platform's eight codes gives the converter of its layout, and that converter
// writes the platform's bytes for the code at every level the processor runs.
TEST(RequestConverter, ServedCodesGiveTheConverterOfThePlatformsLayout) {
  const struct {
    int32_t code;
    zelvo_converter converter;
  } served[] = {
      {ZELVO_RGB32, zelvo_convert_32_to_32_rgb888},
      {ZELVO_RGB32_BIG, zelvo_convert_32_to_32_rgb888_be},
      {ZELVO_RGB24, zelvo_convert_32_to_24_rgb888},
      {ZELVO_RGB24_BIG, zelvo_convert_32_to_24_bgr888},
      {ZELVO_RGB16, zelvo_convert_32_to_16_rgb565},
      {ZELVO_RGB16_BIG, zelvo_convert_32_to_16_rgb565_be},
      {ZELVO_RGB15, zelvo_convert_32_to_16_rgb555},
      {ZELVO_RGB15_BIG, zelvo_convert_32_to_16_rgb555_be},
  };
  // A format added to the platform's list but not to this table stops the test here.
  ASSERT_EQ(std::size(served), std::size(kPlatformFormats));
  std::mt19937 rng(13);
  // 37 is odd, so blocks of 4, 8 or 16 pixels leave a remainder: 37 = 4 * 8 + 5.
  std::vector<uint32_t> row(37);
  for (uint32_t& p : row)
    p = rng();
  for (const auto& s : served) {
    const PlatformFormat* format = platformFormat(s.code);
    ASSERT_NE(format, nullptr) << std::hex << s.code;
    EXPECT_EQ(zelvo_request_converter(s.code), s.converter) << format->name;
    // The whole code is compared: one more bit makes it unserved.
    for (int bit : {5, 13, 16, 31})
      EXPECT_EQ(zelvo_request_converter(static_cast<int32_t>(s.code | (1u << bit))), nullptr)
          << format->name << " with bit " << bit;

    const zelvo_converter converter = zelvo_request_converter(s.code);
    // The mismatch is already recorded above; skipping avoids a call through null and lets the
    // other codes run.
    if (!converter)
      continue;
    const unsigned bpp = layoutBytes(format->layout);
    std::vector<unsigned char> want(bpp * row.size());
    for (size_t i = 0; i < row.size(); ++i)
      referencePixel(format->layout, row[i], &want[bpp * i]);
    // The converter was requested before any level is forced, so the same pointer has to work at
    // each level.
    for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= zelvo_convert_supported_level(); ++level) {
      zelvo_convert_force_level(level);
      // The extra last byte shows a write just past the row: at 3 bytes a pixel, 111 are output
      // and byte 111 must stay 0xEE.
      std::vector<unsigned char> got(want.size() + 1, 0xEE);
      converter(row.data(), got.data(), static_cast<uint32_t>(row.size()));
      EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.end() - 1), want)
          << format->name << " at level " << level << ": not " << format->bytes;
      EXPECT_EQ(got.back(), 0xEE) << format->name << " at level " << level;
    }
  }
  zelvo_convert_force_level(zelvo_convert_supported_level());
}

TEST(RequestConverter, OtherCodesGiveNull) {
  for (int32_t code : {0x0000, 0x0001, 0x0002, 0x0004, 0x1000, 0x2008, 0x3010, 0x0018, -1})
    EXPECT_EQ(zelvo_request_converter(code), nullptr) << std::hex << code;
}

}  // namespace
