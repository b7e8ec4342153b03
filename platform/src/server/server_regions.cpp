// The rectangle and region helpers of the stand-in: intersection, emptiness, subtraction and
// the canonical band order.
#include "server/server_regions.h"

#include <algorithm>

namespace standin {

bool is_empty(const clipping_rect& r) {
  // Edges are inclusive, so left == right is still one pixel wide.
  return r.left > r.right || r.top > r.bottom;
}

clipping_rect intersect(const clipping_rect& a, const clipping_rect& b) {
  // Rectangles that do not meet give crossed edges, to be tested with is_empty(): 0..9 and 20..29
  // give 20..9.
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// The pieces of a rectangle do not overlap, so a disjoint region stays disjoint. Cutting (3, 3, 5,
// 5) out of (0, 0, 9, 9) leaves (0, 0, 9, 2), (0, 6, 9, 9), (0, 3, 2, 5) and (6, 3, 9, 5).
Region subtract(const Region& region, const clipping_rect& cut) {
  Region out;
  for (const clipping_rect& r : region) {
    const clipping_rect overlap = intersect(r, cut);
    if (is_empty(overlap)) {
      out.push_back(r);
      continue;
    }
    // Up to four pieces: above, below, and left and right of the overlap's rows.
    if (r.top < overlap.top)
      out.push_back({r.left, r.top, r.right, overlap.top - 1});
    if (overlap.bottom < r.bottom)
      out.push_back({r.left, overlap.bottom + 1, r.right, r.bottom});
    if (r.left < overlap.left)
      out.push_back({r.left, overlap.top, overlap.left - 1, overlap.bottom});
    if (overlap.right < r.right)
      out.push_back({overlap.right + 1, overlap.top, r.right, overlap.bottom});
  }
  return out;
}

Region subtract(const Region& a, const Region& b) {
  Region out = a;
  for (const clipping_rect& cut : b)
    out = subtract(out, cut);
  return out;
}

// Intersects every pair without merging, so the result is disjoint only if both inputs are, and it
// is not in canonical order.
Region intersect(const Region& a, const Region& b) {
  Region out;
  for (const clipping_rect& ra : a) {
    for (const clipping_rect& rb : b) {
      const clipping_rect overlap = intersect(ra, rb);
      if (!is_empty(overlap))
        out.push_back(overlap);
    }
  }
  return out;
}

// Cuts the area into bands at each top and bottom edge, merges the spans within a band, then joins
// equal bands. The input may overlap and may hold empty rectangles.
Region canonical(const Region& region) {
  std::vector<int32> edges;
  for (const clipping_rect& r : region) {
    if (is_empty(r))
      continue;
    edges.push_back(r.top);
    // The first row below the rectangle, where the next band can start.
    edges.push_back(r.bottom + 1);
  }
  std::sort(edges.begin(), edges.end());
  // Without repeated edges each band has at least one row.
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  Region out;
  std::vector<std::pair<int32, int32>> previous;
  size_t previous_start = 0;  // index in `out` of the previous band's first rectangle
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const int32 top = edges[i];
    const int32 bottom = edges[i + 1] - 1;
    std::vector<std::pair<int32, int32>> spans;
    for (const clipping_rect& r : region) {
      // No rectangle starts or ends inside a band, so each one either covers all its rows or none.
      if (!is_empty(r) && r.top <= top && r.bottom >= bottom)
        spans.push_back({r.left, r.right});
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int32, int32>> merged;
    for (const auto& s : spans) {
      // The + 1 joins spans that only touch: 0..4 and 5..9 become 0..9. The max keeps the longer
      // end when one span lies inside another.
      if (!merged.empty() && s.first <= merged.back().second + 1) {
        merged.back().second = std::max(merged.back().second, s.second);
      } else {
        merged.push_back(s);
      }
    }
    const bool continues =
        !merged.empty() && merged == previous && !out.empty() && out.back().bottom == top - 1;
    if (continues) {
      // The previous band's rectangles grow downwards; previous and previous_start stay as they
      // are, so a third equal band extends the same ones.
      for (size_t k = previous_start; k < out.size(); ++k)
        out[k].bottom = bottom;
      continue;
    }
    previous_start = out.size();
    for (const auto& s : merged)
      out.push_back({s.first, top, s.second, bottom});
    // A band without spans is stored too, so equal bands on both sides of a gap stay apart.
    previous = merged;
  }
  return out;
}

clipping_rect bounding_box(const Region& region) {
  // An inverted rectangle, for which is_empty() holds.
  if (region.empty())
    return {0, 0, -1, -1};
  clipping_rect box = region.front();
  for (const clipping_rect& r : region) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  return box;
}

bool contains(const Region& region, int32 x, int32 y) {
  for (const clipping_rect& r : region) {
    // All four edges belong to the rectangle, as in is_empty().
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
      return true;
  }
  return false;
}

}  // namespace standin
