// The sdl display's tiles: pictures larger than the renderer's largest texture are shown in
// pieces that cover each pixel once and each fit a texture.
#include "displays/sdl/display_sdl_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct TileCase {
  // A maximum of 0 or less leaves that side unlimited.
  const char* name;
  int32 width, height, max_width, max_height;
  // The exact count expected: the pieces across times the pieces down, each rounded up. 384x216
  // with a limit of 200 needs 2 across and 2 down, so 4.
  size_t tiles;
};

TEST(Tiles, CoverThePictureOnceWithinTheLimit) {
  const TileCase cases[] = {
      {"fits", 320, 200, 4096, 4096, 1},
      {"no_limit", 16384, 3, 0, 0, 1},
      {"exactly_the_limit", 64, 48, 64, 48, 1},
      {"one_past_the_limit", 65, 48, 64, 48, 2},
      {"both_sides_past_the_limit", 384, 216, 200, 200, 4},
      {"wide_and_flat", 16384, 2, 4096, 4096, 4},
      {"only_the_height_limited", 100, 1000, 0, 300, 4},
      {"one_pixel_textures", 3, 2, 1, 1, 6},
      {"empty", 0, 200, 64, 64, 0},
  };
  for (const TileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<standin::Tile> tiles =
        standin::tiles_for(c.width, c.height, c.max_width, c.max_height);
    EXPECT_EQ(tiles.size(), c.tiles);
    // One counter per pixel, row after row. The empty picture has none, so the final comparison is
    // 0 with 0.
    std::vector<int> covered(static_cast<size_t>(c.width) * std::max<int32>(c.height, 0));
    for (const standin::Tile& t : tiles) {
      ASSERT_GT(t.width, 0);
      ASSERT_GT(t.height, 0);
      ASSERT_LE(t.width, c.max_width > 0 ? c.max_width : c.width);
      ASSERT_LE(t.height, c.max_height > 0 ? c.max_height : c.height);
      // These checks must be fatal and come before the loops, which index the counters by the
      // tile's position without a bounds check.
      ASSERT_GE(t.x, 0);
      ASSERT_GE(t.y, 0);
      ASSERT_LE(t.x + t.width, c.width);
      ASSERT_LE(t.y + t.height, c.height);
      for (int32 y = t.y; y < t.y + t.height; ++y) {
        for (int32 x = t.x; x < t.x + t.width; ++x)
          ++covered[static_cast<size_t>(y) * c.width + x];
      }
    }
    // A gap leaves a 0 and an overlap a 2 or more, so either lowers the number of ones below the
    // pixel count.
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<long>(covered.size()))
        << "every pixel in exactly one tile";
  }
}

}  // namespace
