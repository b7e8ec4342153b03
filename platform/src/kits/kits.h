// What the kit classes share: the one server they are built on, and float rectangles as
// the server's whole pixels.
#pragma once

#include "server/server.h"

#include <Rect.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace standin {

inline Server& server() {
  return Server::get();
}

// Float coordinates to whole pixels, held inside the int32 range.
inline int32 to_pixel(float v) {
  const long long p = std::llround(std::clamp(static_cast<double>(v), -2147483648.0, 2147483647.0));
  return static_cast<int32>(std::clamp<long long>(p, INT32_MIN, INT32_MAX));
}

inline clipping_rect to_clipping(BRect r) {
  return {to_pixel(r.left), to_pixel(r.top), to_pixel(r.right), to_pixel(r.bottom)};
}

inline BRect to_brect(clipping_rect r) {
  return BRect(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
               static_cast<float>(r.bottom));
}

}  // namespace standin
