// The scaled converters: each source pixel of a row (a picture's, or an index) becomes `scale`
// screen pixels, the first block cut by the phase. The source pixels a call needs are converted
// in chunks by the conversion in hand; the level's repeat routine for the pixel's size and the
// scale then writes each converted pixel's bytes scale times, and the blocks cut by the phase or
// the count are written here. Every pixel converts on its own, so this is the same as repeating
// the pixels first and converting after. It serves every layout at every scale.
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "convert_layouts.h"
#include "convert_routines.h"
#include "zelvo_convert.h"

namespace {

// Source pixels converted at once: enough to keep the converter and the repeat routine in
// their blocks, little enough for the stack.
constexpr uint32_t kChunk = 256;

template <uint32_t bytes>
void cut(unsigned char* d, const unsigned char* pixel, uint32_t run) {
  for (uint32_t r = 0; r < run; r++, d += bytes)
    std::memcpy(d, pixel, bytes);
}

template <uint32_t bytes, uint32_t scale>
void scaledRow(const zelvo_row_conversion& convert, const void* source, void* destination,
               uint32_t count, uint32_t phase) {
  static_assert(scale >= 2, "scale 1 is the row converter");
  const uint32_t in = convert.sourceBytes();
  // Whole blocks already off to the left are source pixels to pass over.
  const auto* s = static_cast<const unsigned char*>(source) + size_t{phase / scale} * in;
  const zelvo_repeat_routine repeat = convert.set.repeats[ZELVO_REPEAT_SLOT_OF(bytes, scale)];
  auto* d = static_cast<unsigned char*>(destination);
  uint32_t skip = phase % scale;  // screen pixels of the first block not written
  unsigned char converted[kChunk * bytes + ZELVO_REPEAT_READ_BEYOND];
  while (count > 0) {
    const uint64_t needed = (uint64_t{skip} + count - 1) / scale + 1;
    const uint32_t n = needed < kChunk ? uint32_t(needed) : kChunk;
    convert(converted, s, n);
    s += size_t{n} * in;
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

// The public scaled converter of a slot: at scale 1 its row converter, above it the scaled row
// at the level in use.
template <int32_t slot, uint32_t scale>
void scaled(const void* source, void* destination, uint32_t count, uint32_t phase) {
  constexpr zelvo_layout layout = kZelvoLayouts[slot];
  if constexpr (scale == 1) {
    layout.converter(source, destination, count);
  } else {
    const zelvo_row_conversion convert{*zelvo_convert_routines(), kZelvoLayouts[slot],
                                       kZelvoPictures};
    scaledRow<layout.bytes, scale>(convert, source, destination, count, phase);
  }
}

using ByScale = std::array<zelvo_scaled_converter, kScales>;

template <int32_t slot, size_t... index>
constexpr ByScale scalesOf(std::index_sequence<index...>) {
  return {scaled<slot, uint32_t{index + 1}>...};
}

template <size_t... slot>
constexpr std::array<ByScale, sizeof...(slot)> bySlot(std::index_sequence<slot...>) {
  return {scalesOf<int32_t{slot}>(std::make_index_sequence<kScales>())...};
}

// Each layout's scaled converters, by slot and scale.
constexpr auto kScaled = bySlot(std::make_index_sequence<ZELVO_SLOT_COUNT>());

// The scaled rows, by pixel size from 1 and scale from 2.
using RowsByScale = std::array<zelvo_scaled_row, kScales - 1>;

template <uint32_t bytes, size_t... index>
constexpr RowsByScale rowsOf(std::index_sequence<index...>) {
  return {scaledRow<bytes, uint32_t{index + 2}>...};
}

constexpr RowsByScale kRows[] = {rowsOf<1>(std::make_index_sequence<kScales - 1>()),
                                 rowsOf<2>(std::make_index_sequence<kScales - 1>()),
                                 rowsOf<3>(std::make_index_sequence<kScales - 1>()),
                                 rowsOf<4>(std::make_index_sequence<kScales - 1>())};

}  // namespace

zelvo_scaled_converter zelvo_request_scaled_converter(int32_t format, int32_t scale) {
  const zelvo_layout* layout = zelvo_convert_layout(format);
  // None for a layout whose converter needs more than the pixels.
  if (!layout || !layout->converter || scale < 1 || scale > int32_t{kScales})
    return nullptr;
  return kScaled[size_t(layout->slot)][size_t(scale - 1)];
}

zelvo_scaled_row zelvo_convert_scaled_row(uint32_t bytes, uint32_t scale) {
  return kRows[bytes - 1][scale - 2];
}
