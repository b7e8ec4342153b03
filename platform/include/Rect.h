// Rectangles: BRect with float, inclusive edges; clipping_rect with integer, inclusive edges.
#pragma once

#include <SupportDefs.h>

// Plain rectangle values whose right and bottom edges belong to the area, so a clipping_rect from
// 0 to 9 covers ten pixels. Equality compares the four edges exactly, with no tolerance.
struct clipping_rect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

inline bool operator==(const clipping_rect& a, const clipping_rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator!=(const clipping_rect& a, const clipping_rect& b) {
  return !(a == b);
}

class BRect {
 public:
  float left = 0;
  float top = 0;
  // Starting at -1 makes a default rectangle empty: Width() gives -1 and IsValid() false.
  float right = -1;
  float bottom = -1;

  BRect() = default;
  BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

  // An edge distance, one less than the pixels covered: 0 to 639 gives 639.
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  bool IsValid() const { return left <= right && top <= bottom; }
};

inline bool operator==(const BRect& a, const BRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
