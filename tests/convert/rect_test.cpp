// The rectangle call against row-by-row calls of the converters, for rectangles of every shape
// at every level, with streaming stores forced on and off, rectangles of contiguous rows
// across the chunks they are converted in; when it streams by itself and with which routines;
// the streaming copies; what it does with input it does not serve; the scaled rectangle call;
// and the name of the level in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert_layouts.h"
#include "pixel_reference.h"
#include "convert_routines.h"
#include "guarded_rows.h"
#include "row_modes.h"
#include "screen_formats.h"
#include "zelvo_convert.h"

namespace {

// The formats the calls without a screen's map serve: all but cmap8.
const std::vector<ScreenFormat>& maplessFormats() {
  static const std::vector<ScreenFormat> formats = [] {
    std::vector<ScreenFormat> some;
    for (const ScreenFormat& f : screenFormats())
      if (f.code != ZELVO_CMAP8)
        some.push_back(f);
    return some;
  }();
  return formats;
}

// A rectangle and its pitches: each row's bytes plus the extra bytes given, negative when the
// rows go up in memory from the first.
struct Shape {
  uint32_t width, height;
  int32_t sourceExtra, destinationExtra;
  bool bottomUp;
};

const Shape kShapes[] = {
    {1, 1, 0, 0, false},  {1, 9, 0, 0, false},    {9, 1, 0, 0, false},    {17, 4, 3, 1, false},
    {69, 5, 1, 7, false}, {300, 3, 0, 13, false}, {1500, 2, 4, 5, false}, {33, 3, 2, 3, true},
};

std::string caseName(const ScreenFormat& format, const Shape& shape, bool beforeGuard,
                     const char* streaming) {
  return std::string(format.name) + " " + std::to_string(shape.width) + "x" +
         std::to_string(shape.height) + " pitch extras " + std::to_string(shape.sourceExtra) + "/" +
         std::to_string(shape.destinationExtra) + (shape.bottomUp ? " bottom-up" : "") +
         (beforeGuard ? " ending at" : " starting at") + " a guard page, " + streaming;
}

class RectAtLevel : public ::testing::TestWithParam<int32_t> {};

// The same bytes as one converter call per row, and not one byte more: the gaps between rows
// keep what they held.
TEST_P(RectAtLevel, MatchesRowByRowCalls) {
  const int32_t level = GetParam();
  if (level > zelvo_convert_supported_level())
    GTEST_SKIP() << "this processor lacks " << level_name(level);
  ASSERT_EQ(zelvo_convert_force_level(level), level);
  std::mt19937 rng(7);
  for (const int32_t streaming : {ZELVO_STREAMING_NEVER, ZELVO_STREAMING_ALWAYS}) {
    zelvo_convert_force_streaming(streaming);
    const char* mode = streaming == ZELVO_STREAMING_NEVER ? "streaming off" : "streaming on";
    for (const ScreenFormat& format : maplessFormats()) {
      const zelvo_converter converter = zelvo_request_converter(format.code);
      const uint32_t bpp = format.bytes();
      for (const Shape& shape : kShapes) {
        for (bool beforeGuard : {true, false}) {
          Rows source(4 * shape.width, shape.height, shape.sourceExtra, shape.bottomUp,
                      beforeGuard);
          Rows destination(bpp * shape.width, shape.height, shape.destinationExtra, shape.bottomUp,
                           beforeGuard);
          for (size_t i = 0; i < source.span; ++i)
            source.low[i] = static_cast<unsigned char>(rng());
          for (size_t i = 0; i < destination.span; ++i)
            destination.low[i] = static_cast<unsigned char>(0xA5 ^ i);
          std::vector<unsigned char> expected(destination.low, destination.low + destination.span);
          for (uint32_t y = 0; y < shape.height; ++y)
            converter(source.first + ptrdiff_t(source.pitch) * y,
                      &expected[size_t(destination.first - destination.low) +
                                ptrdiff_t(destination.pitch) * y],
                      shape.width);

          const std::string name = caseName(format, shape, beforeGuard, mode);
          ASSERT_EQ(zelvo_convert_rect(format.code, source.first, source.pitch, destination.first,
                                       destination.pitch, shape.width, shape.height),
                    1)
              << name;
          ASSERT_EQ(std::vector<unsigned char>(destination.low, destination.low + destination.span),
                    expected)
              << name << " at level " << zelvo_convert_level_name();
        }
      }
    }
  }
  zelvo_convert_force_streaming(ZELVO_STREAMING_BY_SIZE);
  zelvo_convert_force_level(zelvo_convert_supported_level());
}

// Rows without a gap between them on both sides, converted as one long row in chunks: the
// same bytes as a call per row, with a chunk's end inside a row, at a row's end and beyond the
// rectangle, streaming off and on, the rectangle ending just before a guard page.
TEST_P(RectAtLevel, ContiguousRowsMatchRowByRowCallsAcrossChunks) {
  const int32_t level = GetParam();
  if (level > zelvo_convert_supported_level())
    GTEST_SKIP() << "this processor lacks " << level_name(level);
  ASSERT_EQ(zelvo_convert_force_level(level), level);
  const struct {
    uint32_t width, height, chunk;  // chunk 0: the default
  } cases[] = {{37, 11, 64}, {37, 11, 37}, {100, 7, 3}, {640, 3, 1000},
               {5, 4, 19},   {300, 4, 0},  {1, 1, 1}};
  std::mt19937 rng(11);
  for (const int32_t streaming : {ZELVO_STREAMING_NEVER, ZELVO_STREAMING_ALWAYS}) {
    zelvo_convert_force_streaming(streaming);
    for (const ScreenFormat& format : maplessFormats()) {
      const zelvo_converter converter = zelvo_request_converter(format.code);
      const uint32_t bpp = format.bytes();
      for (const auto& c : cases) {
        Rows source(4 * c.width, c.height, 0, false, true);
        Rows destination(bpp * c.width, c.height, 0, false, true);
        for (size_t i = 0; i < source.span; ++i)
          source.low[i] = static_cast<unsigned char>(rng());
        std::memset(destination.low, 0x5A, destination.span);
        std::vector<unsigned char> expected(destination.span);
        for (uint32_t y = 0; y < c.height; ++y)
          converter(source.first + size_t{4} * c.width * y, &expected[size_t{bpp} * c.width * y],
                    c.width);

        zelvo_convert_force_chunk(c.chunk);
        const int32_t result =
            zelvo_convert_rect(format.code, source.first, source.pitch, destination.first,
                               destination.pitch, c.width, c.height);
        zelvo_convert_force_chunk(0);
        const std::string name =
            std::string(format.name) + " " + std::to_string(c.width) + "x" +
            std::to_string(c.height) + " in chunks of " + std::to_string(c.chunk) +
            (streaming == ZELVO_STREAMING_NEVER ? ", streaming off" : ", streaming on") +
            " at level " + zelvo_convert_level_name();
        ASSERT_EQ(result, 1) << name;
        ASSERT_EQ(std::vector<unsigned char>(destination.low, destination.low + destination.span),
                  expected)
            << name;
      }
    }
  }
  zelvo_convert_force_streaming(ZELVO_STREAMING_BY_SIZE);
  zelvo_convert_force_level(zelvo_convert_supported_level());
}

INSTANTIATE_TEST_SUITE_P(Levels, RectAtLevel, ::testing::ValuesIn(build_levels()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return level_name(info.param);
                         });

// By size, a rectangle streams once its bytes read plus written pass the threshold, and only
// at the levels that stream rows from their registers (AVX-512); forced, whatever its size, at
// every level with streaming stores (never portable or MMX).
TEST(Rect, StreamsLargeRectanglesAtTheLevelsThatCan) {
  const uint64_t threshold = zelvo_convert_streaming_threshold();
  ASSERT_GT(threshold, 0u);
  // rgb16 moves 6 bytes a pixel: 4096 pixels a row, just enough rows to pass the threshold.
  const uint32_t width = 4096, rows = uint32_t(threshold / (6 * 4096)) + 1;
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= zelvo_convert_supported_level(); ++level) {
    zelvo_convert_force_level(level);
    const bool can = level >= ZELVO_LEVEL_SSE2;
    const std::string at = std::string(" at level ") + zelvo_convert_level_name();
    EXPECT_EQ(bool(zelvo_convert_rect_streams(ZELVO_RGB16, width, rows)),
              level >= ZELVO_LEVEL_AVX512)
        << "over the threshold" << at;
    EXPECT_FALSE(zelvo_convert_rect_streams(ZELVO_RGB16, width, rows - 1)) << "just under it" << at;
    EXPECT_FALSE(zelvo_convert_rect_streams(ZELVO_RGB32, 320, 200)) << "320x200" << at;
    EXPECT_FALSE(zelvo_convert_rect_streams(0x0001, width, rows)) << "an unserved code" << at;
    zelvo_convert_force_streaming(ZELVO_STREAMING_ALWAYS);
    EXPECT_EQ(bool(zelvo_convert_rect_streams(ZELVO_RGB24, 1, 1)), can) << "forced on" << at;
    zelvo_convert_force_streaming(ZELVO_STREAMING_NEVER);
    EXPECT_FALSE(zelvo_convert_rect_streams(ZELVO_RGB16, width, rows)) << "forced off" << at;
    zelvo_convert_force_streaming(ZELVO_STREAMING_BY_SIZE);
  }
  zelvo_convert_force_level(zelvo_convert_supported_level());
}

// The levels with streaming stores of their own in the rows (AVX-512) have a streaming row
// routine in every slot of 2 to 4 bytes a pixel, which a streamed rectangle runs; the levels
// below have none, and stream through a buffer and their streaming copy, as the 8-bit slots do
// at every level.
TEST(Rect, StreamedRowsRunTheLevelsStreamingRoutines) {
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level < ZELVO_LEVEL_COUNT; ++level) {
    const zelvo_routine_set* set = zelvo_convert_level(level);
    if (!set)
      continue;
    for (int32_t slot = 0; slot < ZELVO_SLOT_COUNT; ++slot)
      EXPECT_EQ(set->stream_slots[slot] != nullptr,
                level >= ZELVO_LEVEL_AVX512 && kZelvoLayouts[slot].bytes > 1)
          << set->name << " " << zelvo_convert_slot_name(slot);
  }
}

// Each level's streaming copy copies exactly the bytes it is given, whatever their number (up
// to 300 and around the length from which a copy may use the processor's string copy) and the
// destination's place in a cache line, between guard pages and sentinels.
TEST(Rect, StreamingCopiesWriteExactlyTheirBytes) {
  constexpr size_t kMaxBytes = ZELVO_STREAM_STRING_BYTES + 3, kMargin = 64;
  GuardedBuffer source(kMaxBytes), destination(kMaxBytes + 2 * kMargin);
  std::mt19937 rng(5);
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= zelvo_convert_supported_level(); ++level) {
    const zelvo_routine_set* set = zelvo_convert_level(level);
    if (!set || !set->stream_copy)
      continue;
    std::vector<uint32_t> counts;
    for (uint32_t count = 0; count <= 300; ++count)
      counts.push_back(count);
    for (const uint32_t from : {ZELVO_FAST_STRING_BYTES, ZELVO_STREAM_STRING_BYTES})
      for (uint32_t count = from - 3; count <= from + 3; ++count)
        counts.push_back(count);
    for (const bool beforeGuard : {true, false}) {
      for (const uint32_t count : counts) {
        for (size_t offset = 0; offset < 64; ++offset) {
          unsigned char* s =
              beforeGuard ? source.beforeGuard(count) : source.afterGuard(offset % 7);
          unsigned char* d = beforeGuard ? destination.beforeGuard(count, offset, 64)
                                         : destination.afterGuard(offset);
          for (uint32_t i = 0; i < count; ++i)
            s[i] = static_cast<unsigned char>(rng());
          unsigned char* lo = std::max(destination.begin(), d - kMargin);
          unsigned char* hi = std::min(destination.end(), d + count + kMargin);
          std::vector<unsigned char> expected(lo, hi);
          for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = static_cast<unsigned char>(0xA5 ^ i);
          std::memcpy(lo, expected.data(), expected.size());
          std::memcpy(&expected[size_t(d - lo)], s, count);
          set->stream_copy(d, s, count);
          ASSERT_EQ(std::vector<unsigned char>(lo, hi), expected)
              << set->name << " streaming copy of " << count << " bytes to offset " << offset
              << " of a cache line" << (beforeGuard ? ", ending at" : ", starting at")
              << " a guard page";
        }
      }
    }
  }
}

// An unserved code writes nothing and returns 0; an empty rectangle of a served code writes
// nothing and returns 1, and touches neither pointer.
TEST(Rect, WritesNothingForUnservedCodesAndEmptyRectangles) {
  const struct {
    int32_t format;
    uint32_t width, height;
    int32_t result;
  } cases[] = {
      {0x0000, 4, 2, 0},
      {0x0001, 4, 2, 0},
      {ZELVO_CMAP8, 4, 2, 0},  // served only by the call that takes the screen's map
      {0x2008, 4, 2, 0},
      {ZELVO_RGB16 | 0x10000, 4, 2, 0},
      {-1, 4, 2, 0},
      {0x0001, 0, 0, 0},
      {ZELVO_RGB32, 0, 2, 1},
      {ZELVO_RGB24, 4, 0, 1},
      {ZELVO_RGB15_BIG, 0, 0, 1},
  };
  const std::vector<uint32_t> source(8, 0x00123456);
  for (const auto& c : cases) {
    std::vector<unsigned char> destination(64, 0xEE);
    EXPECT_EQ(
        zelvo_convert_rect(c.format, source.data(), 16, destination.data(), 32, c.width, c.height),
        c.result)
        << std::hex << c.format << std::dec << " " << c.width << "x" << c.height;
    EXPECT_EQ(destination, std::vector<unsigned char>(64, 0xEE))
        << std::hex << c.format << std::dec << " " << c.width << "x" << c.height;
    if (c.width == 0 || c.height == 0) {
      EXPECT_EQ(zelvo_convert_rect(c.format, nullptr, 0, nullptr, 0, c.width, c.height), c.result);
    }
  }
}

// The scaled rectangle call against the scaled converter called row by row: every phase pair
// at scale 3, the first and last phases at the others, rows copied from the kept row,
// converted again or written by the level's block-row routine, streaming on and off, at the
// highest level and the portable one.
TEST(RectScaled, MatchesRowByRowScaledCalls) {
  const Shape shapes[] = {
      {1, 1, 0, 0, false}, {1, 7, 0, 0, false},    {7, 1, 0, 0, false}, {37, 5, 3, 1, false},
      {13, 6, 1, 2, true}, {2100, 3, 4, 7, false},  // wider than the kept row's chunk
  };
  std::mt19937 rng(11);
  inEveryRowMode([&](const std::string& mode) {
    for (const ScreenFormat& format : maplessFormats()) {
      const uint32_t bpp = format.bytes();
      for (const uint32_t scale : {2u, 3u, 16u}) {
        const zelvo_scaled_converter scaled =
            zelvo_request_scaled_converter(format.code, int32_t(scale));
        std::vector<std::pair<uint32_t, uint32_t>> phases = {
            {0, 0}, {scale - 1, scale - 1}, {1, 0}};
        if (scale == 3)
          for (uint32_t px = 0; px < 3; px++)
            for (uint32_t py = 0; py < 3; py++)
              phases.push_back({px, py});
        for (const Shape& shape : shapes) {
          for (const auto& [px, py] : phases) {
            const uint32_t columns = (px + shape.width - 1) / scale + 1,
                           rows = (py + shape.height - 1) / scale + 1;
            Rows source(4 * columns, rows, shape.sourceExtra, shape.bottomUp, true);
            Rows destination(bpp * shape.width, shape.height, shape.destinationExtra,
                             shape.bottomUp, true);
            for (size_t i = 0; i < source.span; ++i)
              source.low[i] = static_cast<unsigned char>(rng());
            for (size_t i = 0; i < destination.span; ++i)
              destination.low[i] = static_cast<unsigned char>(0xA5 ^ i);
            std::vector<unsigned char> expected(destination.low,
                                                destination.low + destination.span);
            for (uint32_t y = 0; y < shape.height; ++y)
              scaled(source.first + ptrdiff_t(source.pitch) * ((py + y) / scale),
                     &expected[size_t(destination.first - destination.low) +
                               ptrdiff_t(destination.pitch) * y],
                     shape.width, px);
            const std::string name = std::string(format.name) + " x" + std::to_string(scale) + " " +
                                     std::to_string(shape.width) + "x" +
                                     std::to_string(shape.height) + " phases " +
                                     std::to_string(px) + "," + std::to_string(py) +
                                     (shape.bottomUp ? " bottom-up" : "") + mode;
            ASSERT_EQ(zelvo_convert_rect_scaled(format.code, int32_t(scale), px, py, source.first,
                                                source.pitch, destination.first, destination.pitch,
                                                shape.width, shape.height),
                      1)
                << name;
            ASSERT_EQ(
                std::vector<unsigned char>(destination.low, destination.low + destination.span),
                expected)
                << name;
          }
        }
      }
    }
  });
}

// The block-row routines at every scale, across whole periods of their output and a last part
// of each length class: rows wider than the longest period, the block cut by the phase, source
// and destination rows ending at a guard page.
TEST(RectScaled, BlockRowsMatchRowByRowCallsAtEveryScale) {
  zelvo_convert_force_kept_rows(ZELVO_KEPT_ROWS_BLOCK_ROWS);
  std::mt19937 rng(12);
  for (const ScreenFormat& format : maplessFormats()) {
    const uint32_t bpp = format.bytes();
    for (uint32_t scale = 2; scale <= 16; scale++) {
      const zelvo_scaled_converter scaled =
          zelvo_request_scaled_converter(format.code, int32_t(scale));
      for (const uint32_t width : {scale - 1, 64 * scale + 1, 1000u, 2891u}) {
        const uint32_t px = width % scale, height = scale + 1;
        const uint32_t columns = (px + width - 1) / scale + 1;
        Rows source(4 * columns, 2, 0, false, true),
            destination(bpp * width, height, 0, false, true);
        for (size_t i = 0; i < source.span; ++i)
          source.low[i] = static_cast<unsigned char>(rng());
        std::memset(destination.low, 0xA5, destination.span);
        std::vector<unsigned char> expected(destination.low, destination.low + destination.span);
        for (uint32_t y = 0; y < height; ++y)
          scaled(source.first + source.pitch * ptrdiff_t(y / scale),
                 &expected[size_t(destination.pitch) * y], width, px);
        const std::string name = std::string(format.name) + " x" + std::to_string(scale) + " " +
                                 std::to_string(width) + " wide, phase " + std::to_string(px) +
                                 " at level " + zelvo_convert_level_name();
        ASSERT_EQ(zelvo_convert_rect_scaled(format.code, int32_t(scale), px, 0, source.first,
                                            source.pitch, destination.first, destination.pitch,
                                            width, height),
                  1)
            << name;
        ASSERT_EQ(std::vector<unsigned char>(destination.low, destination.low + destination.span),
                  expected)
            << name;
      }
    }
  }
  zelvo_convert_force_kept_rows(ZELVO_KEPT_ROWS_BY_LAYOUT);
}

// Scale 1 is the plain rectangle call; what it does not serve writes nothing and returns 0.
TEST(RectScaled, ScaleOneIsThePlainCallAndBadInputWritesNothing) {
  const std::vector<uint32_t> source(16, 0x00123456);
  std::vector<unsigned char> plain(64, 0xEE), ours(64, 0xEE);
  ASSERT_EQ(zelvo_convert_rect(ZELVO_RGB16, source.data(), 16, plain.data(), 16, 4, 3), 1);
  ASSERT_EQ(
      zelvo_convert_rect_scaled(ZELVO_RGB16, 1, 0, 0, source.data(), 16, ours.data(), 16, 4, 3), 1);
  EXPECT_EQ(ours, plain);
  const struct {
    int32_t format, scale;
    uint32_t phaseX, phaseY, width;
    int32_t result;
  } cases[] = {
      {0x0001, 2, 0, 0, 4, 0},      {ZELVO_RGB32, 0, 0, 0, 4, 0}, {ZELVO_RGB32, 17, 0, 0, 4, 0},
      {ZELVO_RGB24, 2, 2, 0, 4, 0}, {ZELVO_RGB24, 2, 0, 2, 4, 0}, {ZELVO_RGB16, 1, 1, 0, 4, 0},
      {ZELVO_RGB15, 3, 2, 2, 0, 1}, {ZELVO_CMAP8, 2, 0, 0, 4, 0},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> destination(64, 0xEE);
    EXPECT_EQ(zelvo_convert_rect_scaled(c.format, c.scale, c.phaseX, c.phaseY, source.data(), 16,
                                        destination.data(), 16, c.width, 2),
              c.result)
        << std::hex << c.format << std::dec << " x" << c.scale << " phases " << c.phaseX << ","
        << c.phaseY;
    EXPECT_EQ(destination, std::vector<unsigned char>(64, 0xEE))
        << std::hex << c.format << std::dec << " x" << c.scale;
  }
}

// Every call split into chunks as short as one pixel gives the same bytes as with the default
// chunk, nothing written past its output (which ends at a guard page): rows, scaled rows,
// rectangles of rows longer than a chunk, contiguous rectangles, and scaled rectangles made
// every way, streamed and not, at the highest level and the portable one. A short chunk takes
// the calls through the steps from one chunk to the next and to the last that the largest
// counts take.
TEST(Chunks, ShortChunksGiveTheSameBytes) {
  struct Case {
    const char* name;
    size_t outPixels;  // the destination's span in pixels, the last row's end at the guard
    void (*run)(int32_t format, uint32_t bpp, const unsigned char* s, unsigned char* d);
  };
  const Case cases[] = {
      {"row", 300,
       [](int32_t format, uint32_t, const unsigned char* s, unsigned char* d) {
         zelvo_request_converter(format)(s, d, 300);
       }},
      {"scaled row", 300,
       [](int32_t format, uint32_t, const unsigned char* s, unsigned char* d) {
         zelvo_request_scaled_converter(format, 5)(s, d, 300, 4);
       }},
      {"rectangle of rows with gaps", 3 * 99 - 2,
       [](int32_t format, uint32_t bpp, const unsigned char* s, unsigned char* d) {
         zelvo_convert_rect(format, s, 4 * 98, d, int32_t(bpp * 99), 97, 3);
       }},
      {"contiguous rectangle", 37 * 5,
       [](int32_t format, uint32_t bpp, const unsigned char* s, unsigned char* d) {
         zelvo_convert_rect(format, s, 4 * 37, d, int32_t(bpp * 37), 37, 5);
       }},
      {"scaled rectangle", 200 * 5,
       [](int32_t format, uint32_t bpp, const unsigned char* s, unsigned char* d) {
         zelvo_convert_rect_scaled(format, 3, 2, 1, s, 4 * 68, d, int32_t(bpp * 200), 200, 5);
       }},
  };
  GuardedBuffer source(4 * 400), destination(4 * 1000);
  std::mt19937 rng(17);
  for (unsigned char* p = source.begin(); p < source.end(); ++p)
    *p = static_cast<unsigned char>(rng());
  for (const int32_t level : {int32_t{ZELVO_LEVEL_PORTABLE}, zelvo_convert_supported_level()}) {
    zelvo_convert_force_level(level);
    for (const int32_t streaming : {ZELVO_STREAMING_NEVER, ZELVO_STREAMING_ALWAYS}) {
      zelvo_convert_force_streaming(streaming);
      for (const int32_t kept :
           {ZELVO_KEPT_ROWS_ALWAYS, ZELVO_KEPT_ROWS_NEVER, ZELVO_KEPT_ROWS_BLOCK_ROWS}) {
        zelvo_convert_force_kept_rows(kept);
        for (const ScreenFormat& format : maplessFormats()) {
          const uint32_t bpp = format.bytes();
          for (const Case& c : cases) {
            unsigned char* d = destination.beforeGuard(bpp * c.outPixels);
            std::vector<unsigned char> expected;
            for (const uint32_t chunk : {0u, 1u, 5u, 64u}) {
              std::memset(d, 0xA5, bpp * c.outPixels);
              zelvo_convert_force_chunk(chunk);
              c.run(format.code, bpp, source.begin(), d);
              zelvo_convert_force_chunk(0);
              const std::vector<unsigned char> got(d, d + bpp * c.outPixels);
              if (chunk == 0)
                expected = got;
              ASSERT_EQ(got, expected)
                  << format.name << " " << c.name << " in chunks of " << chunk << " at level "
                  << zelvo_convert_level_name() << ", streaming mode " << streaming
                  << ", kept-rows mode " << kept;
            }
          }
        }
      }
    }
  }
  zelvo_convert_force_kept_rows(ZELVO_KEPT_ROWS_BY_LAYOUT);
  zelvo_convert_force_streaming(ZELVO_STREAMING_BY_SIZE);
  zelvo_convert_force_level(zelvo_convert_supported_level());
}

// In place (the destination where the source starts, with the same pitch or rows without gaps
// on both sides), every layout at every level gives the bytes it gives into a buffer of its
// own: rows long enough for every loop of the routines, streamed and not.
TEST(InPlace, EveryLayoutMatchesSeparateBuffers) {
  std::mt19937 rng(19);
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= zelvo_convert_supported_level(); ++level) {
    zelvo_convert_force_level(level);
    for (const int32_t streaming : {ZELVO_STREAMING_NEVER, ZELVO_STREAMING_ALWAYS}) {
      zelvo_convert_force_streaming(streaming);
      for (const ScreenFormat& format : maplessFormats()) {
        const uint32_t bpp = format.bytes();
        for (const uint32_t width : {1u, 67u, 1500u, zelvo_convert_long_shuffle_pixels() + 63}) {
          // Rows as long as the 32-bit shuffles' long runs: the 4-byte layouts alone have them.
          if (width > 1500 && bpp != 4)
            continue;
          const uint32_t height = width > 1500 ? 1 : 3;
          for (const bool samePitch : {true, false}) {
            const int32_t sourcePitch = int32_t(4 * width + (samePitch ? 12 : 0));
            const int32_t destinationPitch = samePitch ? sourcePitch : int32_t(bpp * width);
            std::vector<unsigned char> picture(size_t(sourcePitch) * height);
            for (unsigned char& b : picture)
              b = static_cast<unsigned char>(rng());
            std::vector<unsigned char> expected = picture;
            ASSERT_EQ(zelvo_convert_rect(format.code, picture.data(), sourcePitch, expected.data(),
                                         destinationPitch, width, height),
                      1);
            ASSERT_EQ(zelvo_convert_rect(format.code, picture.data(), sourcePitch, picture.data(),
                                         destinationPitch, width, height),
                      1);
            for (uint32_t y = 0; y < height; ++y) {
              const size_t at = size_t(destinationPitch) * y;
              ASSERT_TRUE(std::equal(picture.begin() + at, picture.begin() + at + bpp * width,
                                     expected.begin() + at))
                  << format.name << " " << width << "x" << height << " in place, "
                  << (samePitch ? "the same pitch" : "rows without gaps") << ", row " << y
                  << " at level " << zelvo_convert_level_name() << ", streaming mode " << streaming;
            }
          }
        }
      }
    }
  }
  zelvo_convert_force_streaming(ZELVO_STREAMING_BY_SIZE);
  zelvo_convert_force_level(zelvo_convert_supported_level());
}

// The level in use by its name, for each level forced in turn.
TEST(LevelName, NamesTheLevelInUse) {
  const char* const names[] = {"portable", "mmx", "sse2", "ssse3", "avx2", "avx512"};
  static_assert(std::size(names) == ZELVO_LEVEL_COUNT, "a name for every level");
  const int32_t supported = zelvo_convert_supported_level();
  EXPECT_STREQ(zelvo_convert_level_name(), names[supported]);
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= supported; ++level) {
    zelvo_convert_force_level(level);
    EXPECT_STREQ(zelvo_convert_level_name(), names[level]);
  }
  zelvo_convert_force_level(supported);
}

}  // namespace
