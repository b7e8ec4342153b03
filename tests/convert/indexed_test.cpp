// The 8-bit kernels against references written from the formats: pictures to B_GRAY8 and
// B_CMAP8, the palette prepared for every screen format, and the indexed routines of every
// level, row by row in guarded buffers over lengths 0-300 at every misalignment and as
// rectangles, for random and edge palettes.
#include <gtest/gtest.h>

#include <GraphicsDefs.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "indexed_routines.h"
#include "levels.h"
#include "pixel_reference.h"

namespace {

uint32_t testSeed() {
  static const uint32_t seed = [] {
    const char* given = std::getenv("ZELVO_TEST_SEED");
    return given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 0)) : std::random_device{}();
  }();
  return seed;
}

// --- References -------------------------------------------------------------------------------

unsigned red(uint32_t p) {
  return (p >> 16) & 0xFF;
}
unsigned green(uint32_t p) {
  return (p >> 8) & 0xFF;
}
unsigned blue(uint32_t p) {
  return p & 0xFF;
}

// The luma of Rec. 601 with the weights 77/256, 150/256, 29/256, rounded to nearest.
unsigned char gray(uint32_t p) {
  const double y = (77.0 * red(p) + 150.0 * green(p) + 29.0 * blue(p)) / 256.0;
  return static_cast<unsigned char>(std::floor(y + 0.5));
}

// The screen's byte for the pixel's 15-bit colour: red's top five bits in bits 14-10, green's
// in 9-5, blue's in 4-0.
unsigned char screenIndex(uint32_t p, const std::vector<uint8_t>& map) {
  return map[(red(p) >> 3) << 10 | (green(p) >> 3) << 5 | blue(p) >> 3];
}

// A random index map, from the seed.
std::vector<uint8_t> randomMap(uint32_t seed) {
  std::mt19937 rng(seed ^ 0x5EED);
  std::vector<uint8_t> map(32768);
  for (auto& m : map)
    m = static_cast<uint8_t>(rng());
  return map;
}

// The screen formats a palette is prepared for, and each one's pixel of a colour.
struct ScreenFormat {
  int32_t code;
  const char* name;
  unsigned bytes;
};

const ScreenFormat kScreenFormats[] = {
    {B_RGB32, "rgb32", 4},         {B_RGB32_BIG, "rgb32_big", 4}, {B_RGB24, "rgb24", 3},
    {B_RGB24_BIG, "rgb24_big", 3}, {B_RGB16, "rgb16", 2},         {B_RGB16_BIG, "rgb16_big", 2},
    {B_RGB15, "rgb15", 2},         {B_RGB15_BIG, "rgb15_big", 2}, {B_GRAY8, "gray8", 1},
    {B_CMAP8, "cmap8", 1},
};

// Writes the bytes of colour p on a screen of the format, in ascending address order.
void referenceScreenPixel(const ScreenFormat& f, uint32_t p, const std::vector<uint8_t>& map,
                          unsigned char* out) {
  if (f.code == B_GRAY8)
    *out = gray(p);
  else if (f.code == B_CMAP8)
    *out = screenIndex(p, map);
  else
    referencePixel(platformFormat(f.code)->layout, p, out);
}

// The references pinned to literal values, so that a wrong reference cannot hide a wrong
// routine.
TEST(Screen8Reference, GivesTheFormatsOwnValues) {
  EXPECT_EQ(gray(0x00FFFFFF), 255);
  EXPECT_EQ(gray(0xFF000000), 0);
  EXPECT_EQ(gray(0x00FF0000), 77);
  EXPECT_EQ(gray(0x0000FF00), 149);
  EXPECT_EQ(gray(0x000000FF), 29);
  EXPECT_EQ(gray(0x00010000), 0);  // 77/256 rounds down
  EXPECT_EQ(gray(0x00020000), 1);  // 154/256 rounds up
  for (uint32_t v = 0; v < 256; ++v)
    EXPECT_EQ(gray(v * 0x010101u), v) << "grey " << v;
  std::vector<uint8_t> map(32768);
  for (size_t k = 0; k < map.size(); ++k)
    map[k] = static_cast<uint8_t>(k % 251);
  EXPECT_EQ(screenIndex(0x00123456, map), 2250 % 251);  // 15-bit colour 2 << 10 | 6 << 5 | 10
  EXPECT_EQ(screenIndex(0x00FF0000, map), 0x7C00 % 251);
  EXPECT_EQ(screenIndex(0x0007FF07, map), 0x03E0 % 251);
  EXPECT_EQ(screenIndex(0xFF0000FF, map), 0x001F % 251);
}

// --- The row sweep -------------------------------------------------------------------------------

// A routine under test as a row: (destination, source, count), with its reference.
struct Kernel {
  std::string name;
  int32_t level;      // the processor level it needs
  unsigned inBytes;   // a source pixel: 4 for pictures, 1 for indices
  unsigned outBytes;  // a destination pixel
  std::function<void(unsigned char*, const unsigned char*, uint32_t)> run;
  std::function<void(const unsigned char*, uint32_t, unsigned char*)> reference;
};

void PrintTo(const Kernel& k, std::ostream* os) {
  *os << k.name;
}

// The case in progress, named by the handler when a guard page faults.
struct {
  const char* name;
  uint32_t count, seed;
  size_t soff, doff;
  bool beforeGuard;
} gCase;

void reportFault(int signal) {
  char text[256];
  const int n =
      std::snprintf(text, sizeof text,
                    "\nguard page hit: %s count %u source offset %zu destination offset "
                    "%zu (%s) seed %u\n",
                    gCase.name, gCase.count, gCase.soff, gCase.doff,
                    gCase.beforeGuard ? "ending at a guard page" : "starting at one", gCase.seed);
  if (n > 0)
    (void)!write(2, text, static_cast<size_t>(n));
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr size_t kMargin = 64;  // sentinel bytes checked on each side of the output

const uint32_t kNamedPixels[] = {0x00FFFFFF, 0x00070307, 0x00080808, 0x00FF0000,
                                 0x000000FF, 0x00123456, 0xAB112233, 0xFF000000};

// Every count from 0 to 300, then around the length from which rows start with an aligning head;
// source offsets 0-3 and destination offsets 0-7, each ending at a guard page and starting at
// one; random sources (pictures: one pixel in four a named one, top bytes set). On the first
// wrong case records a failure naming it and stops.
void sweep(const Kernel& k) {
  const uint32_t seed = testSeed();
  std::mt19937 rng(seed);
  std::vector<uint32_t> counts;
  for (uint32_t n = 0; n <= 300; ++n)
    counts.push_back(n);
  for (uint32_t n :
       {ZELVO_ALIGNED_ROW_PIXELS - 1, ZELVO_ALIGNED_ROW_PIXELS, ZELVO_ALIGNED_ROW_PIXELS + 67})
    counts.push_back(n);
  const uint32_t most = counts.back();
  GuardedBuffer src(most * k.inBytes + 3), dst(most * k.outBytes + 7 + 2 * kMargin);
  std::vector<unsigned char> expected(most * k.outBytes);
  std::signal(SIGSEGV, reportFault);
  std::signal(SIGBUS, reportFault);
  for (bool beforeGuard : {true, false}) {
    for (uint32_t count : counts) {
      const size_t in = size_t{count} * k.inBytes, out = size_t{count} * k.outBytes;
      for (size_t soff = 0; soff < 4; ++soff) {
        for (size_t doff = 0; doff < 8; ++doff) {
          unsigned char* s = beforeGuard ? src.beforeGuard(in, soff, 4) : src.afterGuard(soff);
          unsigned char* d = beforeGuard ? dst.beforeGuard(out, doff, 8) : dst.afterGuard(doff);
          for (size_t i = 0; i < in; i += k.inBytes) {
            uint32_t p = rng();
            if (k.inBytes == 4 && (p & 3) == 0)
              p = kNamedPixels[(p >> 2) % std::size(kNamedPixels)];
            else if (k.inBytes == 4 && (p >> 24) == 0)
              p |= 0x5A000000;
            std::memcpy(s + i, &p, k.inBytes);
          }
          k.reference(s, count, expected.data());
          unsigned char* lo = std::max(dst.begin(), d - kMargin);
          unsigned char* hi = std::min(dst.end(), d + out + kMargin);
          for (unsigned char* p = lo; p < hi; ++p)
            *p = static_cast<unsigned char>(0xA5 ^ (p - lo));

          gCase = {k.name.c_str(), count, seed, soff, doff, beforeGuard};
          k.run(d, s, count);

          for (unsigned char* p = lo; p < hi; ++p) {
            const bool inside = p >= d && p < d + out;
            const unsigned want = inside ? expected[p - d] : (0xA5 ^ (p - lo)) & 0xFF;
            if (*p != want) {
              ADD_FAILURE() << k.name << " count " << count << " source offset " << soff
                            << " destination offset " << doff
                            << (beforeGuard ? " (ending at a guard page)"
                                            : " (starting at a guard page)")
                            << " seed " << seed << " (rerun with ZELVO_TEST_SEED=" << seed
                            << "): " << (inside ? "output" : "sentinel outside the output")
                            << " byte " << (p - d) << " is " << unsigned(*p) << ", want " << want;
              return;
            }
          }
        }
      }
    }
  }
}

class Routine : public ::testing::TestWithParam<Kernel> {};

TEST_P(Routine, MatchesReferenceInsideGuards) {
  const Kernel& k = GetParam();
  if (k.level > zelvo_convert_supported_level())
    GTEST_SKIP() << k.name << ": this processor lacks " << level_name(k.level);
  sweep(k);
}

auto kernelName = [](const ::testing::TestParamInfo<Kernel>& info) { return info.param.name; };

// --- Pictures to 8-bit screens
// ---------------------------------------------------------------------

Kernel grayKernel(const char* name, int32_t level, zelvo_block_routine routine) {
  return {name,
          level,
          4,
          1,
          [routine](unsigned char* d, const unsigned char* s, uint32_t n) { routine(d, s, n); },
          [](const unsigned char* s, uint32_t n, unsigned char* out) {
            for (uint32_t i = 0; i < n; ++i) {
              uint32_t p;
              std::memcpy(&p, s + 4 * i, 4);
              out[i] = gray(p);
            }
          }};
}

Kernel cmapKernel(const char* name, int32_t level, zelvo_cmap_routine routine) {
  const auto map = std::make_shared<std::vector<uint8_t>>(randomMap(testSeed()));
  return {name,
          level,
          4,
          1,
          [routine, map](unsigned char* d, const unsigned char* s, uint32_t n) {
            routine(d, s, n, map->data());
          },
          [map](const unsigned char* s, uint32_t n, unsigned char* out) {
            for (uint32_t i = 0; i < n; ++i) {
              uint32_t p;
              std::memcpy(&p, s + 4 * i, 4);
              out[i] = screenIndex(p, *map);
            }
          }};
}

std::vector<Kernel> screen8Kernels() {
  return {
      grayKernel("portable_gray8", ZELVO_LEVEL_PORTABLE, portable_convert_32_to_8_gray),
      cmapKernel("portable_cmap8", ZELVO_LEVEL_PORTABLE, portable_convert_32_to_8_cmap),
#ifndef ZELVO_CONVERT_PORTABLE
      grayKernel("avx2_gray8", ZELVO_LEVEL_AVX2, avx2_convert_32_to_8_gray),
      cmapKernel("avx2_cmap8", ZELVO_LEVEL_AVX2, avx2_convert_32_to_8_cmap),
      grayKernel("avx512_gray8", ZELVO_LEVEL_AVX512, avx512_convert_32_to_8_gray),
#endif
  };
}

INSTANTIATE_TEST_SUITE_P(Screen8, Routine, ::testing::ValuesIn(screen8Kernels()), kernelName);

// --- Palettes ------------------------------------------------------------------------------------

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
  zelvo_prepared_palette palette;
  std::vector<uint8_t> map;  // the screen's, for B_CMAP8
  Colours colours;
  ScreenFormat format;
};

std::shared_ptr<Prepared> prepare(const ScreenFormat& f, const Colours& colours) {
  auto p = std::make_shared<Prepared>();
  p->map = randomMap(testSeed());
  p->colours = colours;
  p->format = f;
  if (!zelvo_prepare_palette(&p->palette, colours.data(), f.code, p->map.data()))
    ADD_FAILURE() << "no palette prepared for " << f.name;
  return p;
}

// Each colour's entry is its pixel on the screen, zero past it, and the planes are the entries'
// bytes by position.
TEST(PreparedPalette, HoldsEachColoursScreenPixel) {
  for (const Colours& colours : {randomColours(testSeed()), edgeColours()}) {
    for (const ScreenFormat& f : kScreenFormats) {
      const auto p = prepare(f, colours);
      EXPECT_EQ(p->palette.bytes, f.bytes) << f.name;
      for (uint32_t i = 0; i < 256; ++i) {
        unsigned char want[4] = {0, 0, 0, 0};
        referenceScreenPixel(f, colours[i], p->map, want);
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

// A code no screen layout here has, or B_CMAP8 without the screen's map, prepares nothing and
// leaves the palette as it was.
TEST(PreparedPalette, RefusesWhatItCannotPrepare) {
  const Colours colours = edgeColours();
  const std::vector<uint8_t> map(32768, 7);
  zelvo_prepared_palette palette;
  std::memset(&palette, 0xEE, sizeof palette);
  const zelvo_prepared_palette before = palette;
  for (int32_t code : {int32_t(B_RGBA32), int32_t(B_RGBA15), int32_t(B_NO_COLOR_SPACE), 0x7777})
    EXPECT_EQ(zelvo_prepare_palette(&palette, colours.data(), code, map.data()), 0) << code;
  EXPECT_EQ(zelvo_prepare_palette(&palette, colours.data(), B_CMAP8, nullptr), 0);
  EXPECT_EQ(std::memcmp(&palette, &before, sizeof palette), 0);
  EXPECT_EQ(zelvo_prepare_palette(&palette, colours.data(), B_GRAY8, nullptr), 1);
}

// --- Indexed pictures
// ------------------------------------------------------------------------------

struct IndexedRoutine {
  const char* name;
  int32_t level;
  unsigned bytes;
  zelvo_indexed_routine routine;
};

const IndexedRoutine kIndexedRoutines[] = {
    {"portable", ZELVO_LEVEL_PORTABLE, 1, portable_indexed_to_8},
    {"portable", ZELVO_LEVEL_PORTABLE, 2, portable_indexed_to_16},
    {"portable", ZELVO_LEVEL_PORTABLE, 3, portable_indexed_to_24},
    {"portable", ZELVO_LEVEL_PORTABLE, 4, portable_indexed_to_32},
#ifndef ZELVO_CONVERT_PORTABLE
    {"avx2", ZELVO_LEVEL_AVX2, 1, avx2_indexed_to_8},
    {"avx2", ZELVO_LEVEL_AVX2, 2, avx2_indexed_to_16},
    {"avx2", ZELVO_LEVEL_AVX2, 3, avx2_indexed_to_24},
    {"avx2", ZELVO_LEVEL_AVX2, 4, avx2_indexed_to_32},
    {"avx512", ZELVO_LEVEL_AVX512, 1, avx512_indexed_to_8},
    {"avx512", ZELVO_LEVEL_AVX512, 2, avx512_indexed_to_16},
    {"avx512", ZELVO_LEVEL_AVX512, 3, avx512_indexed_to_24},
    {"avx512", ZELVO_LEVEL_AVX512, 4, avx512_indexed_to_32},
#endif
};

// A routine as a row through a palette prepared for the format, against each index's colour
// on that screen.
Kernel indexedKernel(const IndexedRoutine& r, const char* palette, const ScreenFormat& f,
                     const Colours& colours) {
  const auto p = prepare(f, colours);
  const zelvo_indexed_routine routine = r.routine;
  return {std::string(r.name) + "_" + f.name + "_" + palette,
          r.level,
          1,
          f.bytes,
          [routine, p](unsigned char* d, const unsigned char* s, uint32_t n) {
            routine(d, 0, s, 0, n, 1, &p->palette);
          },
          [p](const unsigned char* s, uint32_t n, unsigned char* out) {
            for (uint32_t i = 0; i < n; ++i)
              referenceScreenPixel(p->format, p->colours[s[i]], p->map, out + p->format.bytes * i);
          }};
}

// Every routine with random colours through the first format of its pixel size and with the
// edge colours through the last: a routine reads only the prepared pixels, so the other formats
// add nothing that the test of the prepared palette does not see.
std::vector<Kernel> indexedKernels() {
  std::vector<Kernel> all;
  for (const IndexedRoutine& r : kIndexedRoutines) {
    std::vector<const ScreenFormat*> sized;
    for (const ScreenFormat& f : kScreenFormats)
      if (f.bytes == r.bytes)
        sized.push_back(&f);
    all.push_back(indexedKernel(r, "random", *sized.front(), randomColours(testSeed())));
    all.push_back(indexedKernel(r, "edges", *sized.back(), edgeColours()));
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Indexed, Routine, ::testing::ValuesIn(indexedKernels()), kernelName);

class IndexedRectangle : public ::testing::TestWithParam<IndexedRoutine> {};

// Rectangles of several rows with gaps between them on both sides, downwards and upwards (a
// negative pitch), rows short and long enough for an aligning head: each row as its own row
// would be, the gaps and the bytes around untouched.
TEST_P(IndexedRectangle, ConvertsEachRowAndNothingBetween) {
  const IndexedRoutine& r = GetParam();
  if (r.level > zelvo_convert_supported_level())
    GTEST_SKIP() << r.name << ": this processor lacks " << level_name(r.level);
  const ScreenFormat& f = *std::find_if(std::begin(kScreenFormats), std::end(kScreenFormats),
                                        [&](const ScreenFormat& s) { return s.bytes == r.bytes; });
  const auto p = prepare(f, randomColours(testSeed()));
  std::mt19937 rng(testSeed());
  const uint32_t widths[] = {0, 1, 63, 64, 65, 200, ZELVO_ALIGNED_ROW_PIXELS + 5},
                 heights[] = {0, 1, 3};
  for (uint32_t width : widths) {
    for (uint32_t height : heights) {
      for (bool upwards : {false, true}) {
        const ptrdiff_t sourcePitch = width + 5, destinationPitch = width * f.bytes + 7;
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
            referenceScreenPixel(f, p->colours[s[sourcePitch * y + x]], p->map,
                                 &want[destinationPitch * y + f.bytes * x]);
        // Upwards: the first row is the last in memory.
        const ptrdiff_t last = height ? ptrdiff_t(height) - 1 : 0;
        if (upwards)
          r.routine(d + destinationPitch * last, -destinationPitch, s + sourcePitch * last,
                    -sourcePitch, width, height, &p->palette);
        else
          r.routine(d, destinationPitch, s, sourcePitch, width, height, &p->palette);
        const std::vector<unsigned char> got(d, d + destinationBytes);
        EXPECT_EQ(got, want) << r.name << " " << r.bytes << "-byte pixels, " << width << "x"
                             << height << (upwards ? " upwards" : " downwards") << " seed "
                             << testSeed();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Indexed, IndexedRectangle, ::testing::ValuesIn(kIndexedRoutines),
                         [](const ::testing::TestParamInfo<IndexedRoutine>& info) {
                           return std::string(info.param.name) + "_" +
                                  std::to_string(8 * info.param.bytes);
                         });

}  // namespace
