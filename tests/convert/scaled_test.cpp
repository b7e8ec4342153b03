// The scaled converters against the definition: the row repeated, each picture pixel scale
// times from the phase on, then each pixel's bytes from the reference. Every served format at
// every level, the source ending at a guard page (a read beyond the last pixel the call needs
// faults) and the output ending at one, with sentinels before it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "screen_formats.h"
#include "convert_routines.h"
#include "guarded_buffer.h"
#include "levels.h"
#include "zelvo_convert.h"

namespace {

constexpr uint32_t kMaxCount = 300;
constexpr size_t kMargin = 32;

// The case in progress, named by the handler when a guard page faults.
char gCase[128];

void reportFault(int signal) {
  (void)!write(2, gCase, strlen(gCase));
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Phase 0 at every length to 300, and every phase at the lengths around one block.
std::vector<std::pair<uint32_t, uint32_t>> casesFor(uint32_t scale) {
  std::vector<std::pair<uint32_t, uint32_t>> cases;  // (phase, count)
  for (uint32_t count = 0; count <= kMaxCount; count++)
    cases.push_back({0, count});
  for (uint32_t phase = 1; phase < scale; phase++)
    for (uint32_t count : {0u, 1u, scale - 1, scale, scale + 1, 64u, 300u})
      cases.push_back({phase, count});
  return cases;
}

// The first wrong case of one converter, or an empty string.
std::string check(zelvo_scaled_converter convert, const char* name, const FormatReference& format,
                  uint32_t scale, std::mt19937& rng) {
  std::signal(SIGSEGV, reportFault);
  std::signal(SIGBUS, reportFault);
  const unsigned bpp = format.bytes;
  GuardedBuffer source(4 * (kMaxCount + 16)), destination(bpp * kMaxCount + kMargin);
  std::vector<unsigned char> expected(bpp * kMaxCount);
  for (const auto& [phase, count] : casesFor(scale)) {
    const uint32_t pixels = count == 0 ? 0 : (phase + count - 1) / scale + 1;
    unsigned char* s = source.beforeGuard(4 * size_t{pixels}, 0, 4);
    for (uint32_t i = 0; i < pixels; i++) {
      const uint32_t p = rng();
      std::memcpy(s + 4 * i, &p, 4);
    }
    for (uint32_t i = 0; i < count; i++) {
      uint32_t p;
      std::memcpy(&p, s + 4 * size_t{(phase + i) / scale}, 4);
      format.write(p, nullptr, &expected[bpp * i]);
    }
    const size_t out = bpp * size_t{count};
    unsigned char* d = destination.beforeGuard(out, 0, 1);
    std::memset(d - kMargin, 0xA5, kMargin + out);
    std::snprintf(gCase, sizeof gCase, "\nguard page hit: %s x%u phase %u count %u\n", name, scale,
                  phase, count);
    convert(s, d, count, phase);
    for (size_t i = 0; i < kMargin + out; i++) {
      const unsigned char got = d[ptrdiff_t(i) - ptrdiff_t(kMargin)];
      const unsigned char want = i < kMargin ? 0xA5 : expected[i - kMargin];
      if (got == want)
        continue;
      char text[160];
      std::snprintf(text, sizeof text, "phase %u count %u: %s byte %td is %02X, want %02X", phase,
                    count, i < kMargin ? "sentinel before the output" : "output",
                    ptrdiff_t(i) - ptrdiff_t(kMargin), got, want);
      return text;
    }
  }
  return "";
}

class ScaledAtLevel : public ::testing::TestWithParam<int32_t> {};

TEST_P(ScaledAtLevel, EveryFormatAndScaleMatchesTheDefinition) {
  const int32_t level = GetParam(), supported = zelvo_convert_supported_level();
  if (level > supported)
    GTEST_SKIP() << "this processor lacks " << level_name(level);
  ASSERT_EQ(zelvo_convert_force_level(level), level);
  const char* given = std::getenv("ZELVO_TEST_SEED");
  const uint32_t seed = given ? uint32_t(std::strtoul(given, nullptr, 0)) : std::random_device{}();
  std::mt19937 rng(seed);
  for (const ScreenFormat& format : screenFormats()) {
    if (format.code == ZELVO_CMAP8)
      continue;  // its scaled rows take the screen's map (axes_test.cpp)
    for (uint32_t scale : {1u, 2u, 3u, 4u, 5u, 16u}) {
      const zelvo_scaled_converter convert =
          zelvo_request_scaled_converter(format.code, int32_t(scale));
      ASSERT_NE(convert, nullptr) << format.name << " x" << scale;
      const std::string fault = check(convert, format.name, format.reference(), scale, rng);
      EXPECT_EQ(fault, "") << format.name << " x" << scale << " at level " << level_name(level)
                           << " (rerun with ZELVO_TEST_SEED=" << seed << ")";
    }
  }
  zelvo_convert_force_level(supported);
}

INSTANTIATE_TEST_SUITE_P(Levels, ScaledAtLevel, ::testing::ValuesIn(build_levels()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return level_name(info.param);
                         });

// B_CMAP8's converter needs the screen's map: none is served.
TEST(ScaledRequest, ServesTheCodesAtScalesOneToSixteenOnly) {
  struct Case {
    int32_t format, scale;
    bool served;
  };
  for (const Case& c :
       {Case{ZELVO_RGB32, 1, true}, Case{ZELVO_RGB15_BIG, 16, true}, Case{ZELVO_RGB24, 0, false},
        Case{ZELVO_RGB24, 17, false}, Case{ZELVO_RGB16, -1, false}, Case{0x0001, 2, false},
        Case{ZELVO_GRAY8, 16, true}, Case{ZELVO_CMAP8, 1, false},
        Case{ZELVO_RGB32 | 0x10000, 2, false}}) {
    EXPECT_EQ(zelvo_request_scaled_converter(c.format, c.scale) != nullptr, c.served)
        << "format 0x" << std::hex << c.format << std::dec << " scale " << c.scale;
  }
  // Each scale is its own routine.
  EXPECT_NE(zelvo_request_scaled_converter(ZELVO_RGB16, 2),
            zelvo_request_scaled_converter(ZELVO_RGB16, 3));
}

}  // namespace
