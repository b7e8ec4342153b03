// The block-row routines of the scaled rectangle call in AVX-512 (F, BW, VL, VBMI), for the
// 16-bit layouts: 32 picture pixels converted to their words in one register, each output
// vector of their blocks one word permute of it, stored to every row of the blocks. Against
// converting a row, repeating it and copying it to the other rows, the bytes stored fall to
// the output alone and nothing is read back. The last partial group is under masks, so
// nothing outside the picture's pixels is read and nothing outside the rows written.
#include <immintrin.h>

#include <cstddef>

#include "avx512_shared.h"
#include "convert_routines.h"

namespace {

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

template <typename Words, uint32_t scale>
void rows16(const Words& words, unsigned char* d, int32_t pitch, uint32_t rows,
            const unsigned char* s, uint32_t count) {
  static constexpr Spread<scale> kSpread = spread<scale>();
  constexpr uint32_t kGroup = 32 * scale;
  for (; count >= kGroup; count -= kGroup, s += 128, d += 64 * scale) {
    const __m512i w = words(_mm512_loadu_si512(s), _mm512_loadu_si512(s + 64));
    for (uint32_t k = 0; k < scale; k++) {
      const __m512i v = _mm512_permutexvar_epi16(_mm512_load_si512(kSpread.index[k]), w);
      for (uint32_t r = 0; r < rows; r++)
        _mm512_storeu_si512(d + ptrdiff_t{pitch} * r + 64 * k, v);
    }
  }
  if (count == 0)
    return;
  const uint32_t n = (count - 1) / scale + 1;
  const __m512i w = words(load_pixels(s, n), load_pixels(s + 64, after(n, 16)));
  for (uint32_t k = 0; 32 * k < count; k++) {
    const __m512i v = _mm512_permutexvar_epi16(_mm512_load_si512(kSpread.index[k]), w);
    const __mmask64 m = first_bytes(2 * (count - 32 * k));
    for (uint32_t r = 0; r < rows; r++)
      _mm512_mask_storeu_epi8(d + ptrdiff_t{pitch} * r + 64 * k, m, v);
  }
}

template <const Fields16& f, bool big>
void blockRows16(void* destination, int32_t pitch, uint32_t rows, const void* source,
                 uint32_t count, uint32_t scale) {
  const Words16<f, big> words;
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  using W = Words16<f, big>;
  switch (scale) {
#define ZELVO_SCALE(n) \
  case n:              \
    return rows16<W, n>(words, d, pitch, rows, s, count);
    ZELVO_SCALE(2)
    ZELVO_SCALE(3)
    ZELVO_SCALE(4)
    ZELVO_SCALE(5)
    ZELVO_SCALE(6)
    ZELVO_SCALE(7)
    ZELVO_SCALE(8)
    ZELVO_SCALE(9)
    ZELVO_SCALE(10)
    ZELVO_SCALE(11)
    ZELVO_SCALE(12)
    ZELVO_SCALE(13)
    ZELVO_SCALE(14)
    ZELVO_SCALE(15)
    ZELVO_SCALE(16)
#undef ZELVO_SCALE
  }
}

}  // namespace

void avx512_block_rows_rgb16(void* d, int32_t pitch, uint32_t rows, const void* s, uint32_t count,
                             uint32_t scale) {
  blockRows16<kRgb565, false>(d, pitch, rows, s, count, scale);
}

void avx512_block_rows_rgb16_big(void* d, int32_t pitch, uint32_t rows, const void* s,
                                 uint32_t count, uint32_t scale) {
  blockRows16<kRgb565, true>(d, pitch, rows, s, count, scale);
}

void avx512_block_rows_rgb15(void* d, int32_t pitch, uint32_t rows, const void* s, uint32_t count,
                             uint32_t scale) {
  blockRows16<kRgb555, false>(d, pitch, rows, s, count, scale);
}

void avx512_block_rows_rgb15_big(void* d, int32_t pitch, uint32_t rows, const void* s,
                                 uint32_t count, uint32_t scale) {
  blockRows16<kRgb555, true>(d, pitch, rows, s, count, scale);
}

void avx512_block_rows_bgr16(void* d, int32_t pitch, uint32_t rows, const void* s, uint32_t count,
                             uint32_t scale) {
  blockRows16<kBgr565, false>(d, pitch, rows, s, count, scale);
}

void avx512_block_rows_bgr15(void* d, int32_t pitch, uint32_t rows, const void* s, uint32_t count,
                             uint32_t scale) {
  blockRows16<kBgr555, false>(d, pitch, rows, s, count, scale);
}
