// Scales as compile-time constants, for the routines that build one body a scale. Everything
// here has internal linkage: each file instantiates it for its own instruction set.
#ifndef ZELVO_WITH_SCALE_H
#define ZELVO_WITH_SCALE_H

#include <stdint.h>

#include <type_traits>
#include <utility>

namespace {

template <uint32_t first, typename Call, uint32_t... n>
bool withScale(uint32_t scale, Call call, std::integer_sequence<uint32_t, n...>) {
  return (
      (scale == first + n ? (call(std::integral_constant<uint32_t, first + n>{}), true) : false) ||
      ...);
}

// Runs call(std::integral_constant<uint32_t, scale>{}) for a scale from first to last; for any
// other scale calls nothing and returns false.
template <uint32_t first, uint32_t last, typename Call>
bool withScale(uint32_t scale, Call call) {
  return withScale<first>(scale, call, std::make_integer_sequence<uint32_t, last - first + 1>{});
}

}  // namespace

#endif
