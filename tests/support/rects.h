// Inclusive rectangles of the platform (clipping_rect): printing, intersection, emptiness.
#pragma once

#include <Rect.h>

#include <string>

inline std::string to_string(const clipping_rect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// Rectangles that do not meet give inverted edges, which is_empty detects: columns 0 to 9 and 20
// to 29 give left 20, right 9.
inline clipping_rect intersect(const clipping_rect& a, const clipping_rect& b) {
  return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

inline bool is_empty(const clipping_rect& r) {
  // Strict comparisons, because with inclusive edges left == right is still one column wide.
  return r.left > r.right || r.top > r.bottom;
}
