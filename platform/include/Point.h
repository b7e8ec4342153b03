// A point with float coordinates.
#pragma once

class BPoint {
 public:
  float x = 0;
  float y = 0;

  BPoint() = default;
  BPoint(float px, float py) : x(px), y(py) {}
};

inline bool operator==(const BPoint& a, const BPoint& b) {
  return a.x == b.x && a.y == b.y;
}
