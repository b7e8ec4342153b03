// Fuzzes every slot of every level in the converters' table that the processor runs (cmap8's
// through a screen's map), each level's indexed routines through prepared palettes, the byte
// copies behind the rgb32 slots, the rectangle call, the scaled converters and the rectangle
// calls with a factor for each axis from pictures and from indices: the input picks the routine
// (or the call's level, format, source, factors, phases, streaming, pitches and size), the
// misalignment of both buffers and the pixels. Source and destination are heap blocks of exactly
// the bytes the call may touch, so AddressSanitizer reports a byte read or written outside them;
// the output is compared with the per-pixel reference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "convert_routines.h"
#include "screen_formats.h"
#include "zelvo_convert.h"

namespace {

using BlockRoutine = void (*)(void*, const void*, uint32_t);

// A screen's map, 256 random colours and a palette of them prepared for every screen format.
struct Screens {
  std::vector<uint8_t> map = randomIndexMap(1);
  uint32_t colours[256];
  std::vector<zelvo_palette> palettes;
  Screens() {
    std::mt19937 rng(2);
    for (uint32_t& c : colours)
      c = rng();
    palettes.resize(screenFormats().size());
    for (size_t f = 0; f < palettes.size(); ++f)
      if (!zelvo_prepare_palette(&palettes[f], colours, screenFormats()[f].code, map.data()))
        std::abort();
  }
};

const Screens& screens() {
  static const Screens s;
  return s;
}

// The bytes of source pixel i (of `in` bytes: 4 for pictures, 1 for indices) in the format.
void referenceOf(const FormatReference& format, uint32_t in, const unsigned char* s, size_t i,
                 unsigned char* out) {
  uint32_t p;
  if (in == 1)
    p = screens().colours[s[i]];
  else
    std::memcpy(&p, s + 4 * i, 4);
  format.write(p, screens().map.data(), out);
}

struct Routine {
  FormatReference format;
  uint32_t in;       // a source pixel's bytes
  bool countsBytes;  // a byte copy
  std::function<void(unsigned char*, const unsigned char*, uint32_t)> run;
};

Routine blockRoutine(const FormatReference& format, BlockRoutine block, bool countsBytes) {
  return {format, 4, countsBytes,
          [block](unsigned char* d, const unsigned char* s, uint32_t n) { block(d, s, n); }};
}

// The table's routines of the levels this processor runs, then the byte copies it runs.
const std::vector<Routine>& routines() {
  static const std::vector<Routine> all = [] {
    std::vector<Routine> list;
    const int32_t supported = zelvo_convert_supported_level();
    for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= supported; ++level) {
      const zelvo_routine_set* set = zelvo_convert_level(level);
      for (int32_t slot = 0; set && slot < ZELVO_SLOT_COUNT; ++slot) {
        const std::optional<FormatReference> format = formatNamed(zelvo_convert_slot_name(slot));
        if (!format)
          std::abort();
        if (slot != ZELVO_SLOT_CMAP8) {
          list.push_back(blockRoutine(*format, set->slots[slot], false));
          continue;
        }
        const zelvo_cmap_routine cmap = set->cmap;
        list.push_back(
            {*format, 4, false, [cmap](unsigned char* d, const unsigned char* s, uint32_t n) {
               cmap(d, s, n, screens().map.data());
             }});
      }
      // Through the palettes of cmap8, rgb16, rgb24 and rgb32 (random bytes in every entry).
      for (const size_t f : {size_t{9}, size_t{4}, size_t{2}, size_t{0}}) {
        const zelvo_palette* palette = &screens().palettes[f];
        const zelvo_indexed_routine indexed = set->indexed[palette->bytes - 1];
        list.push_back({screenFormats()[f].reference(), 1, false,
                        [indexed, palette](unsigned char* d, const unsigned char* s, uint32_t n) {
                          indexed(d, 0, s, 0, n, 1, palette);
                        }});
      }
    }
    const FormatReference rgb32 = *formatNamed("rgb32");
    list.push_back(blockRoutine(rgb32, portable_memcpy, true));
#ifndef ZELVO_CONVERT_PORTABLE
    list.push_back(blockRoutine(rgb32, mmx_memcpy, true));
    if (supported >= ZELVO_LEVEL_SSE2)
      list.push_back(blockRoutine(rgb32, sse2_memcpy, true));
    if (supported >= ZELVO_LEVEL_AVX2)
      list.push_back(blockRoutine(rgb32, avx2_memcpy, true));
    if (supported >= ZELVO_LEVEL_AVX512)
      list.push_back(blockRoutine(rgb32, avx512_memcpy, true));
#endif
    return list;
  }();
  return all;
}

// The formats the calls without a map serve: every screen format but cmap8, the last.
const ScreenFormat& maplessFormat(uint8_t pick) {
  return screenFormats()[pick % (screenFormats().size() - 1)];
}

// Input: level, format, streaming and the two pitches' extra bytes, rows going up or down and
// the chunk, width (two bytes), then the pixels of as many whole rows as there are.
int fuzzRectangle(const uint8_t* data, size_t size) {
  if (size < 6)
    return 0;
  const int32_t supported = zelvo_convert_supported_level();
  zelvo_convert_force_level(data[0] % (supported + 1));
  const ScreenFormat& format = maplessFormat(data[1]);
  zelvo_convert_force_streaming(data[2] & 1 ? ZELVO_STREAMING_ALWAYS : ZELVO_STREAMING_NEVER);
  const size_t sourceExtra = (data[2] >> 1) % 8, destinationExtra = data[2] >> 4;
  const bool bottomUp = data[3] & 1;
  // The run a routine is handed at most: the default, or 1 to 127 pixels.
  zelvo_convert_force_chunk(data[3] >> 1);
  const uint32_t width = (data[4] | data[5] << 8) % 1100 + 1;
  data += 6, size -= 6;
  const uint32_t height = static_cast<uint32_t>(std::min<size_t>(size / (4 * width), 64));
  if (height == 0)
    return 0;

  const FormatReference reference = format.reference();
  const unsigned bpp = reference.bytes;
  const size_t sourcePitch = 4 * width + sourceExtra,
               destinationPitch = bpp * width + destinationExtra;
  const size_t sourceSpan = (height - 1) * sourcePitch + 4 * width;
  const size_t destinationSpan = (height - 1) * destinationPitch + bpp * width;
  std::unique_ptr<unsigned char[]> source(new unsigned char[sourceSpan]);
  std::unique_ptr<unsigned char[]> destination(new unsigned char[destinationSpan]);
  std::vector<unsigned char> expected(destinationSpan, 0xA5);
  std::memset(source.get(), 0x5A, sourceSpan);
  std::memset(destination.get(), 0xA5, destinationSpan);
  // Row y's offset in either buffer: from the start, or from the end when the rows go up.
  auto offset = [&](size_t pitch, size_t span, size_t rowBytes, uint32_t y) {
    return bottomUp ? span - rowBytes - y * pitch : y * pitch;
  };
  for (uint32_t y = 0; y < height; ++y) {
    unsigned char* row = source.get() + offset(sourcePitch, sourceSpan, 4 * width, y);
    std::memcpy(row, data + 4 * size_t{width} * y, 4 * size_t{width});
    unsigned char* want = &expected[offset(destinationPitch, destinationSpan, bpp * width, y)];
    for (uint32_t i = 0; i < width; ++i) {
      uint32_t p;
      std::memcpy(&p, row + 4 * i, 4);
      reference.write(p, nullptr, want + bpp * i);
    }
  }

  const int32_t direction = bottomUp ? -1 : 1;
  if (zelvo_convert_rect(
          format.code, source.get() + offset(sourcePitch, sourceSpan, 4 * width, 0),
          direction * int32_t(sourcePitch),
          destination.get() + offset(destinationPitch, destinationSpan, bpp * width, 0),
          direction * int32_t(destinationPitch), width, height) != 1)
    std::abort();
  if (std::memcmp(destination.get(), expected.data(), destinationSpan) != 0)
    std::abort();
  return 0;
}

// Input: level, format, scale, phase, count (two bytes), then the source pixels. The
// scaled converter against the definition: the row repeated, then each pixel's bytes.
int fuzzScaled(const uint8_t* data, size_t size) {
  if (size < 6)
    return 0;
  zelvo_convert_force_level(data[0] % (zelvo_convert_supported_level() + 1));
  const ScreenFormat& format = maplessFormat(data[1]);
  const uint32_t scale = data[2] % 16 + 1, phase = data[3] % scale,
                 count = (data[4] | data[5] << 8) % 1200;
  data += 6, size -= 6;
  const uint32_t pixels = count == 0 ? 0 : (phase + count - 1) / scale + 1;
  if (size < 4 * size_t{pixels})
    return 0;
  const FormatReference reference = format.reference();
  const unsigned bpp = reference.bytes;
  std::unique_ptr<unsigned char[]> source(new unsigned char[4 * size_t{pixels}]);
  std::memcpy(source.get(), data, 4 * size_t{pixels});
  std::unique_ptr<unsigned char[]> destination(new unsigned char[bpp * size_t{count}]);
  zelvo_request_scaled_converter(format.code, int32_t(scale))(source.get(), destination.get(),
                                                              count, phase);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t p;
    std::memcpy(&p, source.get() + 4 * size_t{(phase + i) / scale}, 4);
    unsigned char want[4];
    reference.write(p, nullptr, want);
    if (std::memcmp(destination.get() + bpp * size_t{i}, want, bpp) != 0)
      std::abort();
  }
  return 0;
}

// Input: level, format and source, the two factors, the two phases, kept rows, streaming and the
// chunk, the pitches' extra bytes, width and height (a byte each), then the source bytes. The
// rectangle call with a factor for each axis, from pictures or from indices, or the scaled
// rectangle call of one factor, against the definition; the gaps between rows keep what they
// held.
int fuzzScaledRect(const uint8_t* data, size_t size) {
  if (size < 11)
    return 0;
  zelvo_convert_force_level(data[0] % (zelvo_convert_supported_level() + 1));
  const bool indexed = data[1] & 0x10, oneFactor = !indexed && (data[1] & 0x20);
  const size_t formatIndex = (data[1] & 0xF) % (screenFormats().size() - (oneFactor ? 1 : 0));
  const ScreenFormat& format = screenFormats()[formatIndex];
  const uint32_t scaleX = data[2] % 16 + 1, scaleY = oneFactor ? scaleX : data[3] % 16 + 1;
  const uint32_t phaseX = data[4] % scaleX, phaseY = data[5] % scaleY;
  const int32_t kept[] = {ZELVO_KEPT_ROWS_ALWAYS, ZELVO_KEPT_ROWS_NEVER,
                          ZELVO_KEPT_ROWS_BLOCK_ROWS};
  zelvo_convert_force_kept_rows(kept[data[6] % 3]);
  zelvo_convert_force_chunk(data[6] >> 4);
  zelvo_convert_force_streaming(data[6] & 8 ? ZELVO_STREAMING_ALWAYS : ZELVO_STREAMING_NEVER);
  const size_t sourceExtra = data[7] % 8, destinationExtra = data[7] >> 4;
  const uint32_t width = data[8] * 8u + data[9] % 8 + 1, height = data[10] % 48 + 1;
  data += 11, size -= 11;
  const uint32_t in = indexed ? 1 : 4;
  const uint32_t columns = (phaseX + width - 1) / scaleX + 1,
                 rows = (phaseY + height - 1) / scaleY + 1;
  const size_t sourcePitch = in * size_t{columns} + sourceExtra;
  const size_t sourceSpan = (rows - 1) * sourcePitch + in * columns;
  if (size < sourceSpan)
    return 0;
  const FormatReference reference = format.reference();
  const unsigned bpp = reference.bytes;
  const size_t destinationPitch = bpp * size_t{width} + destinationExtra;
  const size_t destinationSpan = (height - 1) * destinationPitch + bpp * width;
  std::unique_ptr<unsigned char[]> source(new unsigned char[sourceSpan]);
  std::memcpy(source.get(), data, sourceSpan);
  std::unique_ptr<unsigned char[]> destination(new unsigned char[destinationSpan]);
  std::memset(destination.get(), 0xA5, destinationSpan);
  std::vector<unsigned char> expected(destinationSpan, 0xA5);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      referenceOf(reference, in, source.get() + (phaseY + y) / scaleY * sourcePitch,
                  (phaseX + x) / scaleX, &expected[y * destinationPitch + bpp * size_t{x}]);
  const int32_t sx = int32_t(scaleX), sy = int32_t(scaleY), sp = int32_t(sourcePitch),
                dp = int32_t(destinationPitch);
  int32_t result;
  if (indexed)
    result = zelvo_convert_indexed_rect(&screens().palettes[formatIndex], sx, sy, phaseX, phaseY,
                                        source.get(), sp, destination.get(), dp, width, height);
  else if (oneFactor)
    result = zelvo_convert_rect_scaled(format.code, sx, phaseX, phaseY, source.get(), sp,
                                       destination.get(), dp, width, height);
  else
    result = zelvo_convert_rect_xy(format.code, screens().map.data(), sx, sy, phaseX, phaseY,
                                   source.get(), sp, destination.get(), dp, width, height);
  if (result != 1)
    std::abort();
  if (std::memcmp(destination.get(), expected.data(), destinationSpan) != 0)
    std::abort();
  return 0;
}

}  // namespace

// Input: a selector (two bytes; with the top two bits of the first 10, a rectangle, 01 a
// scaled row, 11 a rectangle with factors, the rest as those read it), source offset,
// destination offset, then the source bytes (for a pixel routine only whole pixels count).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4)
    return 0;
  switch (data[0] >> 6) {
    case 2:
      return fuzzRectangle(data + 1, size - 1);
    case 1:
      return fuzzScaled(data + 1, size - 1);
    case 3:
      return fuzzScaledRect(data + 1, size - 1);
  }
  const Routine& r = routines()[(data[0] | data[1] << 6) % routines().size()];
  const size_t sourceOffset = data[2] % 32, destinationOffset = data[3] % 32;
  data += 4, size -= 4;

  const uint32_t count = static_cast<uint32_t>(r.countsBytes ? size : size / r.in);
  const size_t in = r.countsBytes ? count : r.in * size_t{count};
  const size_t out = r.countsBytes ? count - count % 4 : r.format.bytes * size_t{count};

  // Exactly sized blocks, shifted by the offsets inside a larger allocation whose spare
  // bytes before the buffer stay unwritten and are checked.
  std::unique_ptr<unsigned char[]> source(new unsigned char[sourceOffset + in]);
  std::memcpy(source.get() + sourceOffset, data, in);
  std::unique_ptr<unsigned char[]> destination(new unsigned char[destinationOffset + out]);
  std::memset(destination.get(), 0xA5, destinationOffset + out);
  const unsigned char* s = source.get() + sourceOffset;
  unsigned char* d = destination.get() + destinationOffset;

  r.run(d, s, count);

  for (size_t i = 0; i < destinationOffset; ++i)
    if (destination[i] != 0xA5)
      std::abort();
  if (r.countsBytes) {
    if (std::memcmp(d, s, out) != 0)
      std::abort();
    return 0;
  }
  const unsigned bpp = r.format.bytes;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char want[4];
    referenceOf(r.format, r.in, s, i, want);
    if (std::memcmp(d + bpp * i, want, bpp) != 0)
      std::abort();
  }
  return 0;
}
