// The sdl display's tiles: a picture split into pieces no larger than the largest texture a
// renderer takes.
#pragma once

#include <SupportDefs.h>

#include <vector>

namespace standin {

// A tile's place in the picture.
struct Tile {
  int32 x, y, width, height;
};

// Tiles covering a width x height picture without overlap, row by row from the top left, each
// at most max_width x max_height (0: no limit). One tile when the picture fits; none when it
// is empty.
std::vector<Tile> tiles_for(int32 width, int32 height, int32 max_width, int32 max_height);

}  // namespace standin
