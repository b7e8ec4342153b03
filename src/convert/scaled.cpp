// The scaled converters: each picture pixel of a row becomes `scale` screen pixels, the first
// block cut by the phase. The picture pixels a call needs are converted in chunks by the
// layout's converter (at the converters' level) and each converted pixel's bytes are then
// written scale times: every pixel converts on its own, so this is the same as repeating the
// pixels first and converting after. It serves every layout at every scale.
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "zelvo_convert.h"

namespace {

// Picture pixels converted at once: enough to keep the converter in its blocks, little enough
// for the stack.
constexpr uint32_t kChunk = 64;

template <zelvo_converter convert, uint32_t bytes, uint32_t scale>
void scaled(const void* source, void* destination, uint32_t count, uint32_t phase) {
  // Whole blocks already off to the left are picture pixels to pass over.
  const auto* s = static_cast<const unsigned char*>(source) + size_t{phase / scale} * 4;
  if (scale == 1) {
    convert(s, destination, count);
    return;
  }
  auto* d = static_cast<unsigned char*>(destination);
  uint32_t skip = phase % scale;  // screen pixels of the first block not written
  unsigned char converted[kChunk * bytes];
  while (count > 0) {
    const uint32_t needed = (skip + count - 1) / scale + 1;
    const uint32_t n = needed < kChunk ? needed : kChunk;
    convert(s, converted, n);
    s += size_t{n} * 4;
    for (uint32_t i = 0; i < n; i++) {
      const unsigned char* pixel = converted + i * bytes;
      if (skip == 0 && count >= scale) {
        // A whole block: a fixed number of stores the compiler unrolls.
        for (uint32_t r = 0; r < scale; r++)
          std::memcpy(d + r * bytes, pixel, bytes);
        d += scale * bytes;
        count -= scale;
        continue;
      }
      const uint32_t run = scale - skip < count ? scale - skip : count;
      skip = 0;
      for (uint32_t r = 0; r < run; r++, d += bytes)
        std::memcpy(d, pixel, bytes);
      count -= run;
    }
  }
}

constexpr uint32_t kScales = 16;
using ByScale = std::array<zelvo_scaled_converter, kScales>;

template <zelvo_converter convert, uint32_t bytes, size_t... index>
constexpr ByScale scales(std::index_sequence<index...>) {
  return {scaled<convert, bytes, uint32_t{index + 1}>...};
}

template <zelvo_converter convert, uint32_t bytes>
constexpr ByScale scales() {
  return scales<convert, bytes>(std::make_index_sequence<kScales>());
}

struct Served {
  uint32_t format;
  ByScale byScale;
};

// The same converter for each code as zelvo_request_converter gives.
const Served kServed[] = {
    {ZELVO_RGB32, scales<zelvo_convert_32_to_32_rgb888, 4>()},
    {ZELVO_RGB32_BIG, scales<zelvo_convert_32_to_32_rgb888_be, 4>()},
    {ZELVO_RGB24, scales<zelvo_convert_32_to_24_rgb888, 3>()},
    {ZELVO_RGB24_BIG, scales<zelvo_convert_32_to_24_bgr888, 3>()},
    {ZELVO_RGB16, scales<zelvo_convert_32_to_16_rgb565, 2>()},
    {ZELVO_RGB16_BIG, scales<zelvo_convert_32_to_16_rgb565_be, 2>()},
    {ZELVO_RGB15, scales<zelvo_convert_32_to_16_rgb555, 2>()},
    {ZELVO_RGB15_BIG, scales<zelvo_convert_32_to_16_rgb555_be, 2>()},
};

}  // namespace

zelvo_scaled_converter zelvo_request_scaled_converter(int32_t format, int32_t scale) {
  if (scale < 1 || scale > int32_t{kScales})
    return nullptr;
  for (const Served& served : kServed) {
    if (served.format == static_cast<uint32_t>(format))
      return served.byScale[size_t(scale - 1)];
  }
  return nullptr;
}
