// The block-row routines of the scaled rectangle call in AVX-512 (F, BW, VL, VBMI): each output
// vector is made once from the picture pixels in registers and stored to every row of the
// blocks. Against converting a row, repeating it and copying it to the other rows, the bytes
// stored fall to the output alone and nothing is read back. The last part is under masks, so
// nothing outside the picture pixels the count needs is read and nothing outside the rows is
// written.
#include <immintrin.h>

#include <cstddef>

#include "avx512_shared.h"
#include "convert_routines.h"
#include "with_scale.h"

namespace {

// --- 16-bit layouts: 32 picture pixels converted to their words in one register, each output
// vector of their blocks one word permute of it.

// For each output vector k of a group (32 picture pixels, 32 * scale screen pixels), the word
// of the converted register each of its 32 words takes: (32 k + j) / scale.
template <uint32_t scale>
struct Spread {
  alignas(64) uint16_t index[scale][32];
};

template <uint32_t scale>
constexpr Spread<scale> spread() {
  Spread<scale> s{};
  for (uint32_t k = 0; k < scale; k++)
    for (uint32_t j = 0; j < 32; j++)
      s.index[k][j] = static_cast<uint16_t>((32 * k + j) / scale);
  return s;
}

template <bool everyBit, uint32_t scale>
void rows16(const Words16& layout, unsigned char* d, ptrdiff_t pitch, uint32_t rows,
            const unsigned char* s, uint32_t count) {
  const Words16 c = layout;  // in registers: the stores may not change it
  static constexpr Spread<scale> kSpread = spread<scale>();
  constexpr uint32_t kGroup = 32 * scale;
  for (; count >= kGroup; count -= kGroup, s += 128, d += 64 * scale) {
    const __m512i w = words<everyBit>(c, _mm512_loadu_si512(s), _mm512_loadu_si512(s + 64));
    for (uint32_t k = 0; k < scale; k++) {
      const __m512i v = _mm512_permutexvar_epi16(_mm512_load_si512(kSpread.index[k]), w);
      for (uint32_t r = 0; r < rows; r++)
        _mm512_storeu_si512(d + pitch * ptrdiff_t(r) + 64 * k, v);
    }
  }
  if (count == 0)
    return;
  const uint32_t n = (count - 1) / scale + 1;
  const __m512i w = words<everyBit>(c, load_pixels(s, n), load_pixels(s + 64, after(n, 16)));
  for (uint32_t k = 0; 32 * k < count; k++) {
    const __m512i v = _mm512_permutexvar_epi16(_mm512_load_si512(kSpread.index[k]), w);
    const __mmask64 m = first_bytes(2 * (count - 32 * k));
    for (uint32_t r = 0; r < rows; r++)
      _mm512_mask_storeu_epi8(d + pitch * ptrdiff_t(r) + 64 * k, m, v);
  }
}

// One body for the layouts that use every bit of the word and one for the others, each layout's
// constants as values.
template <bool everyBit>
void blockRows16(const Words16& c, void* destination, ptrdiff_t pitch, uint32_t rows,
                 const void* source, uint32_t count, uint32_t scale) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  withScale<2, 16>(
      scale, [&](auto n) { rows16<everyBit, decltype(n)::value>(c, d, pitch, rows, s, count); });
}

// --- 24- and 32-bit layouts: bytes of the picture pixels in new places, a period of the output
// at a time (avx512_shared.h); each vector's picture pixels have their bytes put in the
// layout's order first (one in-lane shuffle), so that one body serves every layout of a size.
template <uint32_t bytes, uint32_t scale>
void rowsOfBytes(__m512i shuffle, unsigned char* d, ptrdiff_t pitch, uint32_t rows,
                 const unsigned char* s, uint32_t count) {
  using P = Period<bytes, scale, 4>;
  static constexpr P p = period<bytes, scale, 4>();
  auto vector = [&](uint32_t v, __m512i in) {
    return _mm512_permutexvar_epi8(_mm512_load_si512(p.index[v]), _mm512_shuffle_epi8(in, shuffle));
  };
  // Whole periods while every load stays within the picture pixels the count needs.
  uint32_t left = (count - 1) / scale + 1;
  for (; count >= P::kOutput / bytes && 4 * left >= p.reach;
       count -= P::kOutput / bytes, left -= P::kPixels, s += 4 * P::kPixels, d += P::kOutput) {
    for (uint32_t v = 0; v < P::kVectors; v++) {
      const __m512i out = vector(v, _mm512_loadu_si512(s + p.offset[v]));
      for (uint32_t r = 0; r < rows; r++)
        _mm512_storeu_si512(d + pitch * ptrdiff_t(r) + P::kVector * v, out);
    }
  }
  // The rest vector by vector, loads and stores under masks.
  for (uint32_t v = 0, rest = count * bytes; rest > 0; rest = after(rest, P::kVector)) {
    const __m512i out = vector(
        v, _mm512_maskz_loadu_epi8(first_bytes(after(4 * left, p.offset[v])), s + p.offset[v]));
    const __mmask64 m = first_bytes(rest);
    for (uint32_t r = 0; r < rows; r++)
      _mm512_mask_storeu_epi8(d + pitch * ptrdiff_t(r) + P::kVector * v, m, out);
    if (++v == P::kVectors)
      v = 0, left = after(left, P::kPixels), s += 4 * P::kPixels, d += P::kOutput;
  }
}

template <uint32_t bytes>
void blockRowsOfBytes(__m512i shuffle, void* destination, ptrdiff_t pitch, uint32_t rows,
                      const void* source, uint32_t count, uint32_t scale) {
  if (count == 0)
    return;
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  withScale<2, 16>(scale, [&](auto n) {
    rowsOfBytes<bytes, decltype(n)::value>(shuffle, d, pitch, rows, s, count);
  });
}

// Each pixel's bytes in the layout's order, highest word of a 16-byte lane first; 0x80 clears.
__m512i order(int32_t b0, int32_t b1, int32_t b2, int32_t b3) {
  const int32_t w = b0 | b1 << 8 | b2 << 16 | b3 << 24, step = 0x04040404;
  return _mm512_set4_epi32(w + 3 * step, w + 2 * step, w + step, w);
}

}  // namespace

// Each layout's routine: the body of its pixel size with the layout's constants.
#define ZELVO_BLOCK_ROWS(name, body, constants)                                         \
  void avx512_block_rows_##name(void* d, ptrdiff_t pitch, uint32_t rows, const void* s, \
                                uint32_t count, uint32_t scale) {                       \
    body(constants, d, pitch, rows, s, count, scale);                                   \
  }
ZELVO_BLOCK_ROWS(rgb32, blockRowsOfBytes<4>, order(0, 1, 2, 3))
ZELVO_BLOCK_ROWS(rgb32_big, blockRowsOfBytes<4>, order(3, 2, 1, 0))
ZELVO_BLOCK_ROWS(bgr32, blockRowsOfBytes<4>, order(2, 1, 0, 0x80))
ZELVO_BLOCK_ROWS(rgb24, blockRowsOfBytes<3>, order(0, 1, 2, 3))
ZELVO_BLOCK_ROWS(rgb24_big, blockRowsOfBytes<3>, order(2, 1, 0, 0x80))
ZELVO_BLOCK_ROWS(rgb16, blockRows16<true>, (words16<kRgb565, false>()))
ZELVO_BLOCK_ROWS(rgb16_big, blockRows16<true>, (words16<kRgb565, true>()))
ZELVO_BLOCK_ROWS(rgb15, blockRows16<false>, (words16<kRgb555, false>()))
ZELVO_BLOCK_ROWS(rgb15_big, blockRows16<false>, (words16<kRgb555, true>()))
ZELVO_BLOCK_ROWS(bgr16, blockRows16<true>, (words16<kBgr565, false>()))
ZELVO_BLOCK_ROWS(bgr15, blockRows16<false>, (words16<kBgr555, false>()))
