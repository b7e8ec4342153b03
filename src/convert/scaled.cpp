// The scaled converters: each picture pixel of a row becomes `scale` screen pixels, the first
// block cut by the phase. The picture pixels a call needs are converted in chunks by the
// layout's converter (at the converters' level); the level's repeat routine for the pixel's
// size and the scale then writes each converted pixel's bytes scale times, and the blocks cut
// by the phase or the count are written here. Every pixel converts on its own, so this is the
// same as repeating the pixels first and converting after. It serves every layout at every
// scale.
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "convert_routines.h"
#include "zelvo_convert.h"

namespace {

// Picture pixels converted at once: enough to keep the converter and the repeat routine in
// their blocks, little enough for the stack.
constexpr uint32_t kChunk = 256;

template <uint32_t bytes>
void cut(unsigned char* d, const unsigned char* pixel, uint32_t run) {
  for (uint32_t r = 0; r < run; r++, d += bytes)
    std::memcpy(d, pixel, bytes);
}

template <zelvo_converter convert, uint32_t bytes, uint32_t scale>
void scaled(const void* source, void* destination, uint32_t count, uint32_t phase) {
  // Whole blocks already off to the left are picture pixels to pass over.
  const auto* s = static_cast<const unsigned char*>(source) + size_t{phase / scale} * 4;
  if (scale == 1) {
    convert(s, destination, count);
    return;
  }
  const zelvo_repeat_routine repeat =
      zelvo_convert_routines()->repeats[ZELVO_REPEAT_SLOT_OF(bytes, scale)];
  auto* d = static_cast<unsigned char*>(destination);
  uint32_t skip = phase % scale;  // screen pixels of the first block not written
  unsigned char converted[kChunk * bytes + ZELVO_REPEAT_READ_BEYOND];
  while (count > 0) {
    const uint32_t needed = (skip + count - 1) / scale + 1;
    const uint32_t n = needed < kChunk ? needed : kChunk;
    convert(s, converted, n);
    s += size_t{n} * 4;
    const unsigned char* pixel = converted;
    uint32_t left = n;
    if (skip != 0) {
      const uint32_t run = scale - skip < count ? scale - skip : count;
      cut<bytes>(d, pixel, run);
      d += run * bytes;
      count -= run;
      pixel += bytes;
      left--;
      skip = 0;
    }
    const uint32_t whole = left < count / scale ? left : count / scale;
    repeat(d, pixel, whole, scale);
    d += size_t{whole} * scale * bytes;
    count -= whole * scale;
    if (whole < left && count > 0) {
      // The last block, cut by the count.
      cut<bytes>(d, pixel + whole * bytes, count);
      count = 0;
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
