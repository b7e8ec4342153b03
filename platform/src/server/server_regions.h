// Regions as lists of disjoint inclusive rectangles in a canonical band order, and the
// rectangle helpers every part of the stand-in uses.
#pragma once

#include <Rect.h>

#include <vector>

namespace standin {

using Region = std::vector<clipping_rect>;

bool is_empty(const clipping_rect& r);
clipping_rect intersect(const clipping_rect& a, const clipping_rect& b);

// `region` minus `cut`.
Region subtract(const Region& region, const clipping_rect& cut);
// `a` minus every rectangle of `b`.
Region subtract(const Region& a, const Region& b);
// The area both regions cover.
Region intersect(const Region& a, const Region& b);
// The same area as disjoint rectangles: horizontal bands from top to bottom, each band's
// spans left to right, adjacent bands with the same spans merged.
Region canonical(const Region& region);
clipping_rect bounding_box(const Region& region);
bool contains(const Region& region, int32 x, int32 y);

}  // namespace standin
