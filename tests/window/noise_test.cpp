// The sample's noise generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "noise.h"

namespace {

TEST(NoiseGenerator, StartsWithKnownGreyLevels) {
  std::vector<uint32_t> picture(3);
  int32_t seed = NOISE_FIRST_SEED;
  noise_fill(picture.data(), 3, &seed);
  EXPECT_EQ(picture, (std::vector<uint32_t>{150 * 0x010101u, 203 * 0x010101u, 229 * 0x010101u}));
}

// A frame takes exactly one step a pixel, and the next frame goes on from there.
TEST(NoiseGenerator, ContinuesAcrossFrames) {
  const int32_t frame = NOISE_WIDTH * NOISE_HEIGHT;
  std::vector<uint32_t> run(2 * frame);
  int32_t seed = NOISE_FIRST_SEED;
  noise_fill(run.data(), 2 * frame, &seed);
  const int32_t seedAfterTwo = seed;

  std::vector<uint32_t> first(frame), second(frame);
  seed = NOISE_FIRST_SEED;
  noise_fill(first.data(), frame, &seed);
  EXPECT_NE(seed, NOISE_FIRST_SEED);
  noise_fill(second.data(), frame, &seed);
  EXPECT_EQ(seed, seedAfterTwo);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), run.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), run.begin() + frame));
  EXPECT_NE(first, second);
}

}  // namespace
