// The rectangle calls with a factor for each axis, from pictures (every screen format, cmap8
// through a screen's map) and from indexed pictures through palettes prepared for every format,
// against the definition: destination pixel (x, y) shows source pixel ((phase_x + x) / x-factor,
// (phase_y + y) / y-factor), its bytes from the format's reference, and the gaps between rows
// keep what they held. Every factor on each axis at every level; the ways the rows of a block
// are made, streaming and short chunks at the portable level and the highest; the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert_routines.h"
#include "guarded_rows.h"
#include "levels.h"
#include "row_modes.h"
#include "screen_formats.h"
#include "test_seed.h"
#include "zelvo_convert.h"

namespace {

// A screen's map and, for every format, a palette of random colours (random top bytes too)
// prepared for it.
struct Screens {
  std::vector<uint8_t> map = randomIndexMap(testSeed());
  std::vector<uint32_t> colours;
  std::vector<zelvo_palette> palettes;
  Screens() {
    std::mt19937 rng(testSeed() ^ 0xC01005);
    for (int i = 0; i < 256; ++i)
      colours.push_back(rng());
    palettes.resize(screenFormats().size());
    for (size_t f = 0; f < palettes.size(); ++f)
      if (!zelvo_prepare_palette(&palettes[f], colours.data(), screenFormats()[f].code, map.data()))
        ADD_FAILURE() << "no palette prepared for " << screenFormats()[f].name;
  }
};

const Screens& screens() {
  static const Screens s;
  return s;
}

// A rectangle of the definition's cases: factors, phases, size, and which way its rows go.
struct Case {
  uint32_t scaleX, scaleY, phaseX, phaseY, width, height;
  bool bottomUp;
};

// The first wrong byte of one call, or an empty string: the format (by its index in
// screenFormats), from indices or from pictures.
std::string run(size_t formatIndex, bool indexed, const Case& c, std::mt19937& rng) {
  const ScreenFormat& format = screenFormats()[formatIndex];
  const FormatReference reference = format.reference();
  const uint32_t in = indexed ? 1 : 4, out = reference.bytes;
  const uint32_t columns = (c.phaseX + c.width - 1) / c.scaleX + 1,
                 rows = (c.phaseY + c.height - 1) / c.scaleY + 1;
  Rows source(in * columns, rows, 3, c.bottomUp, true);
  Rows destination(out * c.width, c.height, 5, c.bottomUp, true);
  for (size_t i = 0; i < source.span; ++i)
    source.low[i] = static_cast<unsigned char>(rng());
  for (size_t i = 0; i < destination.span; ++i)
    destination.low[i] = static_cast<unsigned char>(0xA5 ^ i);
  std::vector<unsigned char> expected(destination.low, destination.low + destination.span);
  const uint8_t* map = screens().map.data();
  for (uint32_t y = 0; y < c.height; ++y) {
    const unsigned char* row =
        source.first + ptrdiff_t(source.pitch) * ptrdiff_t((c.phaseY + y) / c.scaleY);
    unsigned char* want = &expected[size_t(destination.first - destination.low) +
                                    ptrdiff_t(destination.pitch) * ptrdiff_t(y)];
    for (uint32_t x = 0; x < c.width; ++x) {
      const unsigned char* pixel = row + in * ((c.phaseX + x) / c.scaleX);
      uint32_t p;
      if (indexed)
        p = screens().colours[*pixel];
      else
        std::memcpy(&p, pixel, 4);
      reference.write(p, map, want + out * x);
    }
  }
  const int32_t result =
      indexed ? zelvo_convert_indexed_rect(&screens().palettes[formatIndex], int32_t(c.scaleX),
                                           int32_t(c.scaleY), c.phaseX, c.phaseY, source.first,
                                           source.pitch, destination.first, destination.pitch,
                                           c.width, c.height)
              : zelvo_convert_rect_xy(format.code, map, int32_t(c.scaleX), int32_t(c.scaleY),
                                      c.phaseX, c.phaseY, source.first, source.pitch,
                                      destination.first, destination.pitch, c.width, c.height);
  const std::string name = std::string(format.name) + (indexed ? " from indices" : "") + " x(" +
                           std::to_string(c.scaleX) + "," + std::to_string(c.scaleY) + ") phases " +
                           std::to_string(c.phaseX) + "," + std::to_string(c.phaseY) + " " +
                           std::to_string(c.width) + "x" + std::to_string(c.height) +
                           (c.bottomUp ? " bottom-up" : "");
  if (result != 1)
    return name + ": refused";
  for (size_t i = 0; i < destination.span; ++i)
    if (destination.low[i] != expected[i])
      return name + ": byte " + std::to_string(i) + " of the rows' span is " +
             std::to_string(destination.low[i]) + ", want " + std::to_string(expected[i]);
  return "";
}

// Runs every case from pictures and from indices in every format; the first wrong one fails.
void runAll(const std::vector<Case>& cases, const std::string& at) {
  std::mt19937 rng(testSeed());
  for (size_t f = 0; f < screenFormats().size(); ++f)
    for (const bool indexed : {false, true})
      for (const Case& c : cases) {
        const std::string fault = run(f, indexed, c, rng);
        ASSERT_EQ(fault, "") << at << " (rerun with ZELVO_TEST_SEED=" << testSeed() << ")";
      }
}

class AxesAtLevel : public ::testing::TestWithParam<int32_t> {};

// The factor pairs (1,16), (2,15) ... (16,1): every factor on each axis, with random phases,
// rows wide enough for whole periods of every repeat routine and the cut blocks after them, and
// high enough for a block cut by the phase and one by the height.
TEST_P(AxesAtLevel, EveryFactorOnEachAxisMatchesTheDefinition) {
  const int32_t level = GetParam(), supported = zelvo_convert_supported_level();
  if (level > supported)
    GTEST_SKIP() << "this processor lacks " << level_name(level);
  ASSERT_EQ(zelvo_convert_force_level(level), level);
  std::mt19937 rng(testSeed() ^ 0xA5E5);
  std::vector<Case> cases;
  for (uint32_t x = 1; x <= 16; ++x) {
    const uint32_t y = 17 - x;
    const uint32_t phaseX = rng() % x, phaseY = rng() % y, width = 200 + 3 * x + rng() % 8;
    cases.push_back({x, y, phaseX, phaseY, width, y + 2, x % 2 == 0});
  }
  runAll(cases, "at level " + level_name(level));
  zelvo_convert_force_level(supported);
}

INSTANTIATE_TEST_SUITE_P(Levels, AxesAtLevel, ::testing::ValuesIn(build_levels()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return level_name(info.param);
                         });

// The pixel aspects of the pictures programs scale and a factor of 1 on either axis, with the
// rows of a block kept, converted again or made by the block-row routines, streamed and not,
// in the default chunks and in chunks of 5 pixels, at the portable level and the highest.
TEST(Axes, EveryWayOfMakingTheRowsMatchesTheDefinition) {
  const std::vector<Case> cases = {
      {5, 6, 4, 1, 97, 13, false}, {4, 5, 0, 4, 1100, 6, true}, {1, 3, 0, 2, 70, 7, false},
      {3, 1, 1, 0, 70, 3, true},   {1, 1, 0, 0, 45, 3, false},
  };
  inEveryRowMode([&](const std::string& mode) {
    for (const uint32_t chunk : {0u, 5u}) {
      zelvo_convert_force_chunk(chunk);
      runAll(cases, mode + ", chunk " + std::to_string(chunk));
      zelvo_convert_force_chunk(0);
    }
  });
}

// What the calls refuse returns 0 and writes nothing; an empty rectangle is done (1) without
// touching either pointer.
TEST(Axes, RefusalsWriteNothing) {
  const std::vector<uint32_t> picture(16, 0x00123456);
  const std::vector<uint8_t> indices(16, 7);
  zelvo_palette rgb16 = screens().palettes[4], unprepared = rgb16, mismatched = rgb16;
  ASSERT_EQ(rgb16.format, ZELVO_RGB16);
  std::memset(&unprepared, 0xEE, sizeof unprepared);
  mismatched.bytes = 4;  // a 16-bit code with 4-byte pixels: not a palette it prepared
  const uint8_t* map = screens().map.data();
  const struct {
    const char* what;
    int32_t format;
    const uint8_t* map;
    const zelvo_palette* palette;  // the indexed call; else the picture one
    int32_t scaleX, scaleY;
    uint32_t phaseX, phaseY;
    bool source, destination;
    uint32_t width, height;
    int32_t result;
  } cases[] = {
      {"an unserved code", 0x0001, map, nullptr, 1, 1, 0, 0, true, true, 4, 2, 0},
      {"cmap8 without a map", ZELVO_CMAP8, nullptr, nullptr, 2, 3, 0, 0, true, true, 4, 2, 0},
      {"x factor 0", ZELVO_RGB16, nullptr, nullptr, 0, 1, 0, 0, true, true, 4, 2, 0},
      {"y factor 17", ZELVO_GRAY8, nullptr, nullptr, 1, 17, 0, 0, true, true, 4, 2, 0},
      {"x phase at its factor", ZELVO_RGB24, nullptr, nullptr, 2, 3, 2, 0, true, true, 4, 2, 0},
      {"y phase at its factor", ZELVO_RGB24, nullptr, nullptr, 3, 2, 0, 2, true, true, 4, 2, 0},
      {"a null picture", ZELVO_RGB32, nullptr, nullptr, 1, 2, 0, 0, false, true, 4, 2, 0},
      {"a null destination", ZELVO_CMAP8, map, nullptr, 2, 1, 0, 0, true, false, 4, 2, 0},
      {"an empty rectangle", ZELVO_RGB15, nullptr, nullptr, 2, 3, 1, 2, false, false, 0, 2, 1},
      {"a null palette", 0, nullptr, nullptr, 1, 1, 0, 0, true, true, 4, 2, 0},
      {"an unprepared palette", 0, nullptr, &unprepared, 1, 1, 0, 0, true, true, 4, 2, 0},
      {"a mismatched palette", 0, nullptr, &mismatched, 1, 1, 0, 0, true, true, 4, 2, 0},
      {"indices, y factor 0", 0, nullptr, &rgb16, 2, 0, 0, 0, true, true, 4, 2, 0},
      {"indices, x phase too far", 0, nullptr, &rgb16, 4, 4, 4, 0, true, true, 4, 2, 0},
      {"a null indexed picture", 0, nullptr, &rgb16, 1, 1, 0, 0, false, true, 4, 2, 0},
      {"an empty indexed rectangle", 0, nullptr, &rgb16, 5, 6, 4, 5, false, false, 3, 0, 1},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> destination(64, 0xEE);
    unsigned char* d = c.destination ? destination.data() : nullptr;
    const bool indexedCall = c.format == 0;
    const int32_t result =
        indexedCall ? zelvo_convert_indexed_rect(c.palette, c.scaleX, c.scaleY, c.phaseX, c.phaseY,
                                                 c.source ? indices.data() : nullptr, 4, d, 16,
                                                 c.width, c.height)
                    : zelvo_convert_rect_xy(c.format, c.map, c.scaleX, c.scaleY, c.phaseX, c.phaseY,
                                            c.source ? picture.data() : nullptr, 16, d, 16, c.width,
                                            c.height);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(destination, std::vector<unsigned char>(64, 0xEE)) << c.what;
  }
}

}  // namespace
