// The 8-bit formats' references pinned to their values, the palette prepared for every screen
// format from random and edge colours and what it refuses, and each level's indexed routines as
// rectangles with gaps between rows, downwards and upwards. (The routines' rows, with the
// pictures' slots for the 8-bit screens, are in the table's sweep of convert_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "convert_routines.h"
#include "guarded_buffer.h"
#include "levels.h"
#include "screen_formats.h"
#include "test_seed.h"
#include "zelvo_convert.h"

namespace {

// The references pinned to literal values, so that a wrong reference cannot hide a wrong
// routine.
TEST(Screen8Reference, GivesTheFormatsOwnValues) {
  EXPECT_EQ(referenceGray(0x00FFFFFF), 255);
  EXPECT_EQ(referenceGray(0xFF000000), 0);
  EXPECT_EQ(referenceGray(0x00FF0000), 77);
  EXPECT_EQ(referenceGray(0x0000FF00), 149);
  EXPECT_EQ(referenceGray(0x000000FF), 29);
  EXPECT_EQ(referenceGray(0x00010000), 0);  // 77/256 rounds down
  EXPECT_EQ(referenceGray(0x00020000), 1);  // 154/256 rounds up
  for (uint32_t v = 0; v < 256; ++v)
    EXPECT_EQ(referenceGray(v * 0x010101u), v) << "grey " << v;
  std::vector<uint8_t> map(32768);
  for (size_t k = 0; k < map.size(); ++k)
    map[k] = static_cast<uint8_t>(k % 251);
  EXPECT_EQ(referenceIndex(0x00123456, map.data()), 2250 % 251);  // 2 << 10 | 6 << 5 | 10
  EXPECT_EQ(referenceIndex(0x00FF0000, map.data()), 0x7C00 % 251);
  EXPECT_EQ(referenceIndex(0x0007FF07, map.data()), 0x03E0 % 251);
  EXPECT_EQ(referenceIndex(0xFF0000FF, map.data()), 0x001F % 251);
}

using Colours = std::vector<uint32_t>;

// Random colours with random top bytes, so that every byte of a 32-bit pixel varies.
Colours randomColours(uint32_t seed) {
  std::mt19937 rng(seed ^ 0xC01005);
  Colours c(256);
  for (auto& p : c)
    p = rng();
  return c;
}

// The extremes of every channel and of the 5- and 6-bit cuts, alone and together, and the grey
// ramp between them.
Colours edgeColours() {
  const uint32_t edges[] = {0x00000000, 0x00FFFFFF, 0xFF000000, 0xFFFFFFFF, 0x00FF0000,
                            0x0000FF00, 0x000000FF, 0x00070307, 0x00080408, 0x00F8FCF8,
                            0x00F7FBF7, 0x00800000, 0x00008000, 0x00000080, 0x7F7F7F7F};
  Colours c(256);
  for (uint32_t i = 0; i < 256; ++i)
    c[i] = i % 2 ? i * 0x010101u : edges[i / 2 % std::size(edges)];
  return c;
}

struct Prepared {
  zelvo_palette palette;
  std::vector<uint8_t> map;  // the screen's, for cmap8
  Colours colours;
  ScreenFormat format;
};

std::shared_ptr<Prepared> prepare(const ScreenFormat& f, const Colours& colours) {
  auto p = std::make_shared<Prepared>();
  p->map = randomIndexMap(testSeed());
  p->colours = colours;
  p->format = f;
  if (!zelvo_prepare_palette(&p->palette, colours.data(), f.code, p->map.data()))
    ADD_FAILURE() << "no palette prepared for " << f.name;
  return p;
}

// Each colour's entry is its pixel on the screen, zero past it, the planes are the entries'
// bytes by position, and the palette names its format.
TEST(PreparedPalette, HoldsEachColoursScreenPixel) {
  for (const Colours& colours : {randomColours(testSeed()), edgeColours()}) {
    for (const ScreenFormat& f : screenFormats()) {
      const auto p = prepare(f, colours);
      EXPECT_EQ(p->palette.bytes, f.bytes()) << f.name;
      EXPECT_EQ(p->palette.format, f.code) << f.name;
      for (uint32_t i = 0; i < 256; ++i) {
        unsigned char want[4] = {0, 0, 0, 0};
        f.reference().write(colours[i], p->map.data(), want);
        for (unsigned b = 0; b < 4; ++b) {
          EXPECT_EQ(p->palette.entries[i][b], want[b])
              << f.name << " colour " << i << " byte " << b << " seed " << testSeed();
          EXPECT_EQ(p->palette.planes[b][i], want[b])
              << f.name << " plane " << b << " colour " << i;
        }
      }
    }
  }
}

// A code no screen layout here has, B_CMAP8 without the screen's map, or a null palette or
// colours prepares nothing and leaves the palette as it was.
TEST(PreparedPalette, RefusesWhatItCannotPrepare) {
  const Colours colours = edgeColours();
  const std::vector<uint8_t> map(32768, 7);
  zelvo_palette palette;
  std::memset(&palette, 0xEE, sizeof palette);
  const zelvo_palette before = palette;
  for (int32_t code : {0x2008, 0x2010, 0x0000, 0x0001, 0x7777, -1})
    EXPECT_EQ(zelvo_prepare_palette(&palette, colours.data(), code, map.data()), 0) << code;
  EXPECT_EQ(zelvo_prepare_palette(&palette, colours.data(), ZELVO_CMAP8, nullptr), 0);
  EXPECT_EQ(zelvo_prepare_palette(&palette, nullptr, ZELVO_RGB16, nullptr), 0);
  EXPECT_EQ(std::memcmp(&palette, &before, sizeof palette), 0);
  EXPECT_EQ(zelvo_prepare_palette(nullptr, colours.data(), ZELVO_RGB16, nullptr), 0);
  EXPECT_EQ(zelvo_prepare_palette(&palette, colours.data(), ZELVO_GRAY8, nullptr), 1);
}

// An indexed routine of the table: the level whose own it is, and its pixel's bytes.
struct IndexedRoutine {
  int32_t level;
  uint32_t bytes;
  zelvo_indexed_routine routine;
  std::string name() const { return level_name(level) + "_" + std::to_string(8 * bytes); }
};

// Each level's indexed routines of its own, from the table.
std::vector<IndexedRoutine> indexedRoutines() {
  std::vector<IndexedRoutine> all;
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level < ZELVO_LEVEL_COUNT; ++level) {
    const zelvo_routine_set* set = zelvo_convert_level(level);
    const zelvo_routine_set* below = zelvo_convert_level(level - 1);
    for (uint32_t bytes = 1; set && bytes <= 4; ++bytes)
      if (!below || set->indexed[bytes - 1] != below->indexed[bytes - 1])
        all.push_back({level, bytes, set->indexed[bytes - 1]});
  }
  return all;
}

class IndexedRectangle : public ::testing::TestWithParam<IndexedRoutine> {};

// Rectangles of several rows with gaps between them on both sides, downwards and upwards (a
// negative pitch), rows short and long enough for an aligning head: each row as its own row
// would be, the gaps and the bytes around untouched.
TEST_P(IndexedRectangle, ConvertsEachRowAndNothingBetween) {
  const IndexedRoutine& r = GetParam();
  if (r.level > zelvo_convert_supported_level())
    GTEST_SKIP() << r.name() << ": this processor lacks " << level_name(r.level);
  const ScreenFormat& f =
      *std::find_if(screenFormats().begin(), screenFormats().end(),
                    [&](const ScreenFormat& s) { return s.bytes() == r.bytes; });
  const auto p = prepare(f, randomColours(testSeed()));
  std::mt19937 rng(testSeed());
  const uint32_t widths[] = {0, 1, 63, 64, 65, 200, ZELVO_ALIGNED_ROW_PIXELS + 5},
                 heights[] = {0, 1, 3};
  for (uint32_t width : widths) {
    for (uint32_t height : heights) {
      for (bool upwards : {false, true}) {
        const ptrdiff_t sourcePitch = width + 5, destinationPitch = width * r.bytes + 7;
        const size_t sourceBytes = sourcePitch * height,
                     destinationBytes = destinationPitch * height;
        GuardedBuffer src(sourceBytes + 1), dst(destinationBytes + 1);
        unsigned char* s = src.beforeGuard(sourceBytes);
        unsigned char* d = dst.beforeGuard(destinationBytes);
        for (size_t i = 0; i < sourceBytes; ++i)
          s[i] = static_cast<unsigned char>(rng());
        std::vector<unsigned char> want(destinationBytes);
        for (size_t i = 0; i < destinationBytes; ++i)
          want[i] = d[i] = static_cast<unsigned char>(0xA5 ^ i);
        for (uint32_t y = 0; y < height; ++y)
          for (uint32_t x = 0; x < width; ++x)
            f.reference().write(p->colours[s[sourcePitch * y + x]], p->map.data(),
                                &want[destinationPitch * y + r.bytes * x]);
        // Upwards: the first row is the last in memory.
        const ptrdiff_t last = height ? ptrdiff_t(height) - 1 : 0;
        if (upwards)
          r.routine(d + destinationPitch * last, -destinationPitch, s + sourcePitch * last,
                    -sourcePitch, width, height, &p->palette);
        else
          r.routine(d, destinationPitch, s, sourcePitch, width, height, &p->palette);
        const std::vector<unsigned char> got(d, d + destinationBytes);
        EXPECT_EQ(got, want) << r.name() << ", " << width << "x" << height
                             << (upwards ? " upwards" : " downwards") << " seed " << testSeed();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, IndexedRectangle, ::testing::ValuesIn(indexedRoutines()),
                         [](const ::testing::TestParamInfo<IndexedRoutine>& info) {
                           return info.param.name();
                         });

}  // namespace
