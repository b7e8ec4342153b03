// The choice of converters: each served code's converter, the rows of the table of layouts,
// and the set of routines chosen by the features the processor has.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "convert_layouts.h"
#include "convert_routines.h"
#include "pixel_reference.h"
#include "screen_formats.h"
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
  for (int32_t code : {0x0000, 0x0001, 0x2010, 0x3008, 0x1000, 0x2008, 0x3010, 0x0018, -1})
    EXPECT_EQ(zelvo_request_converter(code), nullptr) << std::hex << code;
}

// B_GRAY8 needs only the pixels; B_CMAP8 needs the screen's map, which a row converter cannot
// take.
TEST(RequestConverter, EightBitCodesGiveTheLumaAndNoPaletteConverter) {
  EXPECT_EQ(zelvo_request_converter(ZELVO_GRAY8), zelvo_convert_32_to_8_gray);
  EXPECT_EQ(zelvo_request_converter(ZELVO_CMAP8), nullptr);
}

}  // namespace

namespace {

// Each row of the table of layouts: in slot order, its label naming a format of the reference
// with its pixel's bytes, its code (where it has one) the screen code of that format, and its
// converter what the code asks for.
TEST(Layouts, RowsAgreeWithTheReference) {
  for (const zelvo_layout& row : kZelvoLayouts) {
    const std::optional<FormatReference> reference = formatNamed(row.name);
    ASSERT_TRUE(reference) << row.name;
    EXPECT_EQ(row.bytes, reference->bytes) << row.name;
    EXPECT_STREQ(zelvo_convert_slot_name(row.slot), row.name);
    const auto screen = std::find_if(screenFormats().begin(), screenFormats().end(),
                                     [&](const ScreenFormat& f) { return f.code == row.format; });
    if (row.format == 0) {
      EXPECT_EQ(screen, screenFormats().end()) << row.name;
      continue;
    }
    ASSERT_NE(screen, screenFormats().end()) << row.name;
    EXPECT_STREQ(screen->name, row.name);
    ASSERT_NE(zelvo_convert_layout(row.format), nullptr) << row.name;
    EXPECT_EQ(zelvo_convert_layout(row.format)->slot, row.slot) << row.name;
    EXPECT_EQ(zelvo_request_converter(row.format), row.converter) << row.name;
  }
}

// The set a processor runs is the highest row of the table whose features it has, at or below
// the level asked for.
TEST(Levels, ChosenByTheFeaturesTheProcessorHas) {
  const uint32_t sse2 = ZELVO_CPU_MMX | ZELVO_CPU_SSE2, ssse3 = sse2 | ZELVO_CPU_SSSE3,
                 avx2 = ssse3 | ZELVO_CPU_AVX2, avx512 = avx2 | ZELVO_CPU_AVX512;
  const struct {
    uint32_t features;
    int32_t asked, chosen;
  } cases[] = {
      {0, ZELVO_LEVEL_COUNT, ZELVO_LEVEL_PORTABLE},
      {ZELVO_CPU_MMX, ZELVO_LEVEL_COUNT, ZELVO_LEVEL_MMX},
      {sse2 | ZELVO_CPU_AVX2, ZELVO_LEVEL_COUNT, ZELVO_LEVEL_SSE2},  // AVX2 without SSSE3
      {avx2, ZELVO_LEVEL_COUNT, ZELVO_LEVEL_AVX2},
      {avx512, ZELVO_LEVEL_COUNT, ZELVO_LEVEL_AVX2},  // AVX-512 without VBMI
      {avx512 | ZELVO_CPU_AVX512_VBMI, ZELVO_LEVEL_COUNT, ZELVO_LEVEL_AVX512},
      {avx512 | ZELVO_CPU_AVX512_VBMI, ZELVO_LEVEL_SSSE3, ZELVO_LEVEL_SSSE3},
      {ssse3, ZELVO_LEVEL_AVX512, ZELVO_LEVEL_SSSE3},
  };
  for (const auto& c : cases) {
    const int32_t want = zelvo_convert_level(c.chosen) ? c.chosen : ZELVO_LEVEL_PORTABLE;
    EXPECT_EQ(zelvo_convert_set_for(c.asked, c.features)->level, want)
        << "features 0x" << std::hex << c.features << std::dec << ", level " << c.asked << " asked";
  }
  EXPECT_EQ(zelvo_convert_set_for(ZELVO_LEVEL_COUNT, zelvo_cpu_features())->level,
            zelvo_convert_supported_level());
}

}  // namespace
