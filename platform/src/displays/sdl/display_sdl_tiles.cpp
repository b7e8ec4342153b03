// The sdl display's tiles: a picture split into pieces no larger than a renderer's largest
// texture.
#include "displays/sdl/display_sdl_tiles.h"

#include <algorithm>

namespace standin {

std::vector<Tile> tiles_for(int32 width, int32 height, int32 max_width, int32 max_height) {
  std::vector<Tile> tiles;
  if (width <= 0 || height <= 0)
    return tiles;
  const int32 step_x = max_width > 0 ? max_width : width;
  const int32 step_y = max_height > 0 ? max_height : height;
  for (int32 y = 0; y < height; y += std::min(step_y, height - y)) {
    for (int32 x = 0; x < width; x += std::min(step_x, width - x)) {
      tiles.push_back({x, y, std::min(step_x, width - x), std::min(step_y, height - y)});
    }
  }
  return tiles;
}

}  // namespace standin
