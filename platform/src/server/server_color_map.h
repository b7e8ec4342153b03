// The 8-bit screens' colours: the stand-in's palette of B_CMAP8 with its map from 15-bit
// colours to the nearest entry, and the grey level of B_GRAY8.
#pragma once

#include <GraphicsDefs.h>

namespace standin {

// The palette: entries 0-215 the 6 x 6 x 6 cube of the levels 0, 51, 102, 153, 204, 255
// (index 36 r + 6 g + b), entries 216-255 forty greys between black and white (level
// 255 (k + 1) / 41, rounded, for k = 0..39). index_map holds for each 15-bit colour, its
// fields widened to 8 bits by repeating their top bits, the entry nearest to it (the least
// sum of squared differences, the lower index on a tie); inversion_map the entry nearest to
// each entry's inverse. Made once, never destroyed.
const color_map& screen_color_map();

// The palette index of a colour: index_map of its 15-bit colour (the top 5 bits of each).
uint8 palette_index(rgb_color color);

// The B_GRAY8 level of a colour: Rec. 601 luma in 8.8 fixed point,
// (77 R + 150 G + 29 B + 128) >> 8.
uint8 gray_level(rgb_color color);

}  // namespace standin
