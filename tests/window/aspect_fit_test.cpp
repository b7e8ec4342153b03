// FIT's choice of a pair of factors for a picture, an area and a pixel aspect, as a function:
// a table of screens and aspects, the tolerance's edge, and 1:1 as the largest square scale.
#include <gtest/gtest.h>

#include <algorithm>

#include "window/ScalePair.h"

namespace {

struct FitCase {
  const char* what;
  int32 areaWidth, areaHeight, width, height, aspectWidth, aspectHeight;
  ScalePair expected;
};

TEST(AspectFit, PicksThePairOfTheTable) {
  const FitCase cases[] = {
      {"5:6, exact on 1600x1200", 1600, 1200, 320, 200, 5, 6, {5, 6}},
      {"5:6 on 1920x1080: none within, the nearest", 1920, 1080, 320, 200, 5, 6, {4, 5}},
      {"5:6 in a 1270x1000 window", 1270, 1000, 320, 200, 5, 6, {3, 4}},
      {"1:1 on 1920x1080", 1920, 1080, 320, 200, 1, 1, {5, 5}},
      {"8:7, exact on 2560x1600", 2560, 1600, 256, 224, 8, 7, {8, 7}},
      {"8:7 on 1920x1080: none within, the nearest", 1920, 1080, 256, 224, 8, 7, {5, 4}},
      {"4:3 when the aspect is given unreduced", 1920, 1080, 320, 240, 40, 30, {4, 3}},
      {"1:2 capped at 16 down", 640, 480, 10, 10, 1, 2, {8, 16}},
      {"larger than the area: 1 x 1", 640, 480, 800, 600, 5, 6, {1, 1}},
      {"wider than the area, 1:6 down to 6", 640, 1300, 800, 200, 1, 6, {1, 6}},
      {"nearest ratio tied: the larger area", 50, 80, 25, 20, 5, 11, {2, 4}},
      {"3 % of the ratio is within", 640, 480, 10, 10, 100, 103, {16, 16}},
      {"past 3 %: the squares are out", 640, 480, 10, 10, 100, 104, {15, 16}},
  };
  for (const FitCase& c : cases) {
    const ScalePair pair =
        FitPair(c.areaWidth, c.areaHeight, c.width, c.height, c.aspectWidth, c.aspectHeight);
    EXPECT_TRUE(pair == c.expected) << c.what << ": " << pair.x << " x " << pair.y << ", expected "
                                    << c.expected.x << " x " << c.expected.y;
  }
}

// At 1:1 FIT is the largest square factor that fits, never below 1 nor above 16, on any area.
TEST(AspectFit, SquarePixelsGiveTheLargestSquareScale) {
  for (const int32 width : {1, 7, 100, 320, 4000})
    for (const int32 height : {1, 9, 60, 200, 3000})
      for (const int32 area : {1, 99, 640, 1080, 4096}) {
        const int32 square =
            std::clamp<int32>(std::min(area / width, (area + 300) / height), 1, 16);
        const ScalePair pair = FitPair(area, area + 300, width, height, 1, 1);
        EXPECT_TRUE(pair == (ScalePair{square, square}))
            << width << "x" << height << " in " << area << "x" << area + 300 << ": " << pair.x
            << " x " << pair.y;
      }
}

}  // namespace
