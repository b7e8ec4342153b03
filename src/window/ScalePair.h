// A scale as a pair of whole factors, across and down, and FIT's choice of one: the pair that
// fits an area and shows each picture pixel nearest the pixel aspect asked for.
#pragma once

#include <SupportDefs.h>

#include <algorithm>
#include <cstdlib>

struct ScalePair {
  int32 x;
  int32 y;
};

inline bool operator==(const ScalePair& a, const ScalePair& b) {
  return a.x == b.x && a.y == b.y;
}

inline bool operator!=(const ScalePair& a, const ScalePair& b) {
  return !(a == b);
}

// The largest factor on an axis; FIT picks from 1 to it on each.
static constexpr int32 kMaxScale = 16;
// A pair's ratio x / y lies within the aspect's tolerance of W / H when it is off by at most
// kAspectTolerance percent of W / H.
static constexpr int32 kAspectTolerance = 3;

// A pair in one word, for atomics: x above, y below, 8 bits each.
inline uint32 PackPair(const ScalePair& pair) {
  return uint32(pair.x) << 8 | uint32(pair.y);
}

inline ScalePair UnpackPair(uint32 word) {
  return {int32(word >> 8 & 0xFF), int32(word & 0xFF)};
}

// How far a pair's ratio is from W / H, as |x * H - y * W| / y: a fraction of the ratio
// times W, so that two pairs compare by cross-multiplying, exactly, in 64 bits.
struct AspectError {
  int64 off;  // |x * H - y * W|
  int64 y;
  bool operator<(const AspectError& other) const { return off * other.y < other.off * y; }
  bool operator==(const AspectError& other) const { return off * other.y == other.off * y; }
};

inline AspectError ErrorOf(const ScalePair& pair, int32 aspectWidth, int32 aspectHeight) {
  return {std::llabs(int64(pair.x) * aspectHeight - int64(pair.y) * aspectWidth), pair.y};
}

inline bool WithinTolerance(const AspectError& error, int32 aspectWidth) {
  return 100 * error.off <= int64(kAspectTolerance) * error.y * aspectWidth;
}

// FIT for a width x height picture in an area of availableWidth x availableHeight pixels with
// picture pixels of aspectWidth : aspectHeight (all positive). On each axis the factors are 1
// to the largest that fits, 1 where none does (the picture then shows its middle). Among the
// pairs within the tolerance of the aspect, the one of largest area, ties to the nearer ratio;
// where none is within it, the one of nearest ratio, ties to the larger area. At 1:1 only
// equal factors are within it (16 / 15 is over 6 % off), so FIT is then the largest square
// factor that fits.
inline ScalePair FitPair(int32 availableWidth, int32 availableHeight, int32 width, int32 height,
                         int32 aspectWidth, int32 aspectHeight) {
  const int32 mostX = std::clamp<int32>(availableWidth / width, 1, kMaxScale);
  const int32 mostY = std::clamp<int32>(availableHeight / height, 1, kMaxScale);
  ScalePair best = {1, 1};
  AspectError bestError = ErrorOf(best, aspectWidth, aspectHeight);
  bool bestWithin = WithinTolerance(bestError, aspectWidth);
  for (int32 x = 1; x <= mostX; x++) {
    for (int32 y = 1; y <= mostY; y++) {
      const ScalePair pair = {x, y};
      const AspectError error = ErrorOf(pair, aspectWidth, aspectHeight);
      const bool within = WithinTolerance(error, aspectWidth);
      const int32 area = x * y, bestArea = best.x * best.y;
      bool better;
      if (within != bestWithin)
        better = within;
      else if (within)
        better = area > bestArea || (area == bestArea && error < bestError);
      else
        better = error < bestError || (error == bestError && area > bestArea);
      if (!better)
        continue;
      best = pair;
      bestError = error;
      bestWithin = within;
    }
  }
  return best;
}
