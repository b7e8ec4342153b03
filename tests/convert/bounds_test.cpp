// The converters and the rectangle calls at the largest counts and rectangles their header
// allows, at the highest level and the portable one: rows within 64 pixels of 2^32, rows of
// more than 2^30 pixels, scaled rows near 2^32 pixels wide with the first block whole, cut by
// the phase and cut by the count, and a scaled column near 2^32 rows high. Memory cannot hold
// such buffers, so each is aliased: one small file mapped again and again over a reserved range,
// with a guard page at each end. A destination's first and last segments are files of their
// own, so a call that stops short or runs past its end shows; every pixel with the same place
// in the file has the same expected bytes, so the file's one period says whether the middle is
// right. Built in the host's plain build only: each case maps tens of gigabytes.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convert_routines.h"
#include "levels.h"
#include "pixel_reference.h"
#include "zelvo_convert.h"

namespace {

// The pixels of one period of the files: a segment is this many pixels of its layout.
constexpr uint64_t kPeriod = uint64_t{1} << 20;
constexpr uint64_t kTwoTo32 = uint64_t{1} << 32;

// A file of `bytes` bytes in memory.
int newFile(size_t bytes) {
  const int fd = memfd_create("zelvo-bounds", 0);
  if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0)
    std::abort();
  return fd;
}

// `bytes` bytes ending just before a guard page, in segments of `segment` bytes (a multiple of
// the page size) that all map one file, or with `ownEnds` the first and the last their own.
class Aliased {
 public:
  Aliased(uint64_t bytes, size_t segment, bool ownEnds) : fSegment(segment) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    fRange = (bytes + page - 1) / page * page;
    void* reserved = mmap(nullptr, fRange + 2 * page, PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED)
      std::abort();
    fBase = static_cast<unsigned char*>(reserved) + page;
    const uint64_t segments = (fRange + segment - 1) / segment;
    for (int& fd : fFiles)
      fd = newFile(segment);
    for (uint64_t k = 0; k < segments; ++k) {
      const int fd = !ownEnds            ? fFiles[1]
                     : k == 0            ? fFiles[0]
                     : k + 1 == segments ? fFiles[2]
                                         : fFiles[1];
      const size_t length = size_t(std::min<uint64_t>(segment, fRange - k * segment));
      if (mmap(fBase + k * segment, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd,
               0) == MAP_FAILED)
        std::abort();
    }
  }
  Aliased(const Aliased&) = delete;
  Aliased& operator=(const Aliased&) = delete;

  unsigned char* end() const { return fBase + fRange; }
  // Every byte of every file set to `value`, through the first segment and the last two.
  void fill(unsigned char value) const {
    std::memset(fBase, value, std::min<uint64_t>(fRange, 2 * fSegment));
    std::memset(end() - std::min<uint64_t>(fRange, 2 * fSegment), value,
                std::min<uint64_t>(fRange, 2 * fSegment));
  }
  unsigned char* begin() const { return fBase; }

 private:
  size_t fSegment;
  uint64_t fRange;
  unsigned char* fBase;
  int fFiles[3];
};

// The source: random pixels repeating every kPeriod pixels, over 2^32 of them and more.
const Aliased& source() {
  static const Aliased* memory = [] {
    auto* m = new Aliased(4 * (kTwoTo32 + 64), 4 * kPeriod, false);
    std::mt19937 rng(21);
    for (uint64_t i = 0; i < 4 * kPeriod; i += 4) {
      const uint32_t p = rng();
      std::memcpy(m->begin() + i, &p, 4);
    }
    return m;
  }();
  return *memory;
}

// A destination of `bytes` bytes of `bpp`-byte pixels (the rows near 2^32 pixels share one),
// in segments of 3 periods: screen pixels that far apart show picture pixels a whole number of
// periods apart, at scale 1 and at scale 3.
constexpr uint64_t kSegmentPixels = 3 * kPeriod;

const Aliased& destination(unsigned bpp, uint64_t bytes) {
  static std::map<std::pair<unsigned, uint64_t>, std::unique_ptr<Aliased>> memories;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  auto& memory = memories[{bpp, (bytes + page - 1) / page}];
  if (!memory)
    memory.reset(new Aliased(bytes, bpp * kSegmentPixels, true));
  return *memory;
}

// Checks that the count pixels at d hold, for pixel i, the layout's bytes of the source pixel
// at sourceOf(i), and that the first page's bytes before d kept their 0xA5: the first and last
// periods, and one period from the middle, which is every byte of the middle's file.
template <typename SourceOf>
std::string check(Layout layout, const unsigned char* d, uint64_t count, uint64_t period,
                  SourceOf sourceOf, const Aliased& memory) {
  for (const unsigned char* p = memory.begin(); p < d; ++p)
    if (*p != 0xA5)
      return "a byte before the destination was written";
  const unsigned bpp = layoutBytes(layout);
  for (const uint64_t from : {uint64_t{0}, count / 2, count - period}) {
    for (uint64_t i = from; i < from + period; ++i) {
      uint32_t p;
      std::memcpy(&p, sourceOf(i), 4);
      unsigned char want[4];
      referencePixel(layout, p, want);
      if (std::memcmp(d + bpp * i, want, bpp) != 0)
        return "pixel " + std::to_string(i) + " of " + std::to_string(count) + " is wrong";
    }
  }
  return "";
}

// The levels the cases run at, with ordinary stores: streamed, every row of the aliased memory
// would go past the caches to the memory and back, and take several times as long; streamed
// runs are split into the same chunks, which the tests of the small chunk cross.
class AtLevel : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    ASSERT_EQ(zelvo_convert_force_level(GetParam()), GetParam());
    zelvo_convert_force_streaming(ZELVO_STREAMING_NEVER);
  }
  void TearDown() override {
    zelvo_convert_force_streaming(ZELVO_STREAMING_BY_SIZE);
    zelvo_convert_force_level(zelvo_convert_supported_level());
  }
};

// How a case calls the converters: a row converter, the scaled converter, the rectangle call
// (one row) or the scaled rectangle call (one row), at scale 3 for the scaled ones.
enum class Call { row, scaledRow, rect, scaledRect };

// One case a layout, the calls and sizes turning with the layouts: counts within 64 pixels of
// 2^32 that are no multiple of any block, rows of 2^30 pixels and a few more (4 source bytes a
// pixel pass 2^32 bytes), and the scaled rows' first block whole, cut by one pixel and cut to
// its last, the last one cut by the width.
const struct Case {
  const char* name;
  Layout layout;
  int32_t format;  // 0: only the row converter names the layout
  zelvo_converter convert;
  Call call;
  uint64_t width;
  uint32_t phase;
} kCases[] = {
    {"rgb32", Layout::Rgb32, ZELVO_RGB32, nullptr, Call::rect, kTwoTo32 - 33, 0},
    {"rgb32_big", Layout::Rgb32Big, ZELVO_RGB32_BIG, nullptr, Call::scaledRect, kTwoTo32 - 41, 2},
    {"bgr32", Layout::Bgr32, 0, zelvo_convert_32_to_32_bgr888, Call::row, kTwoTo32 - 37, 0},
    {"rgb24", Layout::Rgb24, ZELVO_RGB24, nullptr, Call::scaledRect, kTwoTo32 - 41, 0},
    {"rgb24_big", Layout::Rgb24Big, ZELVO_RGB24_BIG, nullptr, Call::rect, (1ull << 30) + 5, 0},
    {"rgb16", Layout::Rgb16, ZELVO_RGB16, nullptr, Call::scaledRect, kTwoTo32 - 41, 1},
    {"rgb16_big", Layout::Rgb16Big, ZELVO_RGB16_BIG, nullptr, Call::scaledRow, kTwoTo32 - 35, 1},
    {"bgr16", Layout::Bgr16, 0, zelvo_convert_32_to_16_bgr565, Call::row, kTwoTo32 - 37, 0},
    {"rgb15", Layout::Rgb15, ZELVO_RGB15, zelvo_convert_32_to_16_rgb555, Call::row, kTwoTo32 - 1,
     0},
    {"rgb15_big", Layout::Rgb15Big, ZELVO_RGB15_BIG, nullptr, Call::rect, (1ull << 30) + 5, 0},
    {"bgr15", Layout::Bgr15, 0, zelvo_convert_32_to_16_bgr555, Call::row, kTwoTo32 - 37, 0},
};

// Runs a case with source pixels ending at the guard page; returns 0 where the call refused.
int32_t run(const Case& c, const unsigned char* s, unsigned char* d) {
  const uint32_t width = uint32_t(c.width);
  switch (c.call) {
    case Call::row:
      c.convert(s, d, width);
      return 1;
    case Call::scaledRow:
      zelvo_request_scaled_converter(c.format, 3)(s, d, width, c.phase);
      return 1;
    case Call::rect:
      return zelvo_convert_rect(c.format, s, 0, d, 0, width, 1);
    case Call::scaledRect:
      return zelvo_convert_rect_scaled(c.format, 3, c.phase, 0, s, 0, d, 0, width, 1);
  }
  return 0;
}

// Each layout's case does the whole row, nothing more.
TEST_P(AtLevel, EveryLayoutDoesTheWholeRowAtTheLargestSizes) {
  for (const Case& c : kCases) {
    const bool scaled = c.call == Call::scaledRow || c.call == Call::scaledRect;
    const uint64_t pixels = scaled ? (c.phase + c.width - 1) / 3 + 1 : c.width;
    const unsigned char* s = source().end() - 4 * pixels;
    const unsigned bpp = layoutBytes(c.layout);
    const Aliased& memory = destination(bpp, bpp * c.width);
    memory.fill(0xA5);
    unsigned char* d = memory.end() - bpp * c.width;
    ASSERT_EQ(run(c, s, d), 1) << c.name;
    const auto sourceOf = [&](uint64_t i) { return s + 4 * (scaled ? (c.phase + i) / 3 : i); };
    EXPECT_EQ(check(c.layout, d, c.width, kSegmentPixels, sourceOf, memory), "")
        << c.name << " " << c.width << " wide, phase " << c.phase << " at "
        << zelvo_convert_level_name();
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, AtLevel,
                         ::testing::Values(int32_t{ZELVO_LEVEL_PORTABLE},
                                           zelvo_convert_supported_level()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return level_name(info.param);
                         });

// The scaled rectangle call, one column 2^32 - 1 rows high at scale 13, its first block cut to
// its last row, so that the rows counted from the first block's first pass 2^32; every row at
// the same address: the last one written shows the last picture row, not row 0 again (whose
// pixel is another: the last row is no whole number of periods on). The rows' arithmetic is
// the same for every layout and level.
TEST(Bounds, ScaledRectanglesReachTheLastRowAtTheLargestHeights) {
  const uint64_t height = kTwoTo32 - 1;
  const uint32_t scale = 13, phase = 12;
  const uint64_t rows = (phase + height - 1) / scale + 1;
  const unsigned char* s = source().end() - 4 * rows;
  uint32_t out = 0xA5A5A5A5;
  ASSERT_EQ(
      zelvo_convert_rect_scaled(ZELVO_RGB32, scale, 0, phase, s, 4, &out, 0, 1, uint32_t(height)),
      1);
  uint32_t first, last;
  std::memcpy(&first, s, 4);
  std::memcpy(&last, s + 4 * (rows - 1), 4);
  ASSERT_NE(first, last);
  EXPECT_EQ(out, last);
}

}  // namespace
