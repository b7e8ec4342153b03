// The stand-in's palette of 8-bit screens, its nearest-colour maps, and the grey level.
#include "server/server_color_map.h"

#include <climits>

namespace standin {

namespace {

// Turns colours into 8-bit screen values. The first call of screen_color_map builds the palette,
// then fills both lookup tables by exhaustive search; later calls share that one map.
// palette_index therefore costs a table read, while gray_level is arithmetic alone.
constexpr int kCubeSide = 6;
constexpr int kCubeStep = 51;
constexpr int kGreys = 40;

rgb_color grey(int level) {
  const uint8 v = static_cast<uint8>(level);
  return {v, v, v, 255};
}

int squared_distance(rgb_color a, rgb_color b) {
  const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

uint8 nearest(const color_map& map, rgb_color color) {
  int best = 0;
  int best_distance = INT_MAX;
  for (int i = 0; i < 256; ++i) {
    const int d = squared_distance(map.color_list[i], color);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return static_cast<uint8>(best);
}

// A 5-bit field widened to 8 bits by repeating its top bits below it.
uint8 widen5(uint32 v) {
  return static_cast<uint8>(v << 3 | v >> 2);
}

color_map* make_map() {
  auto* map = new color_map{};
  int i = 0;
  for (int r = 0; r < kCubeSide; ++r) {
    for (int g = 0; g < kCubeSide; ++g) {
      for (int b = 0; b < kCubeSide; ++b) {
        map->color_list[i++] = {static_cast<uint8>(r * kCubeStep),
                                static_cast<uint8>(g * kCubeStep),
                                static_cast<uint8>(b * kCubeStep), 255};
      }
    }
  }
  // Adding 20, half the divisor 41, rounds to nearest: k = 0 gives 275 / 41 = 6 and k = 39 gives
  // 249, so black and white come from the cube alone.
  for (int k = 0; k < kGreys; ++k)
    map->color_list[i++] = grey((255 * (k + 1) + (kGreys + 1) / 2) / (kGreys + 1));
  // The palette must be complete by here, as nearest searches all 256 entries.
  for (uint32 c = 0; c < 32768; ++c)
    map->index_map[c] =
        nearest(*map, {widen5(c >> 10), widen5((c >> 5) & 31), widen5(c & 31), 255});
  for (int e = 0; e < 256; ++e) {
    const rgb_color c = map->color_list[e];
    map->inversion_map[e] =
        nearest(*map, {static_cast<uint8>(255 - c.red), static_cast<uint8>(255 - c.green),
                       static_cast<uint8>(255 - c.blue), 255});
  }
  return map;
}

}  // namespace

const color_map& screen_color_map() {
  static const color_map* map = make_map();
  return *map;
}

uint8 palette_index(rgb_color color) {
  // Dropping the low 3 bits can move an exact palette colour: grey 51 is looked up as 49, nearer
  // to entry 223 (level 50) than to cube entry 43.
  const uint32 c = uint32(color.red >> 3) << 10 | uint32(color.green >> 3) << 5 | color.blue >> 3;
  return screen_color_map().index_map[c];
}

uint8 gray_level(rgb_color color) {
  // The weights add up to 256, so white gives 65408 >> 8 = 255 and the cast loses nothing.
  return static_cast<uint8>((77 * color.red + 150 * color.green + 29 * color.blue + 128) >> 8);
}

}  // namespace standin
