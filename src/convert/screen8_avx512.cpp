// The luminance of 0x00RRGGBB pictures for B_GRAY8 screens in AVX-512 F, BW and VL, 16 pixels a
// register. Compiled with the AVX-512 flags; the only header it takes functions from is
// avx512_shared.h, internal to each file. The last partial block goes under masks, so nothing
// outside the row is read or written.
#include <immintrin.h>

#include "avx512_shared.h"
#include "indexed_routines.h"

namespace {

// The luminance of 16 pixels in the low byte of their 32-bit lanes: blue and red, then green
// and byte 3, as 16-bit pairs, each pair weighted and summed by one multiply-add.
__m512i luma(__m512i p) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  const __m512i blueRed = _mm512_and_si512(p, low),
                greenX = _mm512_and_si512(_mm512_srli_epi32(p, 8), low);
  const __m512i sum = _mm512_add_epi32(_mm512_madd_epi16(blueRed, _mm512_set1_epi32(77 << 16 | 29)),
                                       _mm512_madd_epi16(greenX, _mm512_set1_epi32(150)));
  return _mm512_srli_epi32(_mm512_add_epi32(sum, _mm512_set1_epi32(128)), 8);
}

}  // namespace

// Blocks of 64 pixels, four registers narrowed to one 64-byte store; then up to 16 at a time
// under masks.
void avx512_convert_32_to_8_gray(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t i = 0;
  for (; i + 64 <= count; i += 64, s += 256, d += 64) {
    const __m512i ab =
        _mm512_packus_epi32(luma(_mm512_loadu_si512(s)), luma(_mm512_loadu_si512(s + 64)));
    const __m512i ce =
        _mm512_packus_epi32(luma(_mm512_loadu_si512(s + 128)), luma(_mm512_loadu_si512(s + 192)));
    // The narrowing works per 128-bit lane: lane l holds pixels 4l-4l+3 of each register.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    _mm512_storeu_si512(d, _mm512_permutexvar_epi32(order, _mm512_packus_epi16(ab, ce)));
  }
  for (; i < count; i += 16, s += 64, d += 16)
    _mm_mask_storeu_epi8(d, first_dwords(count - i),
                         _mm512_cvtepi32_epi8(luma(load_pixels(s, count - i))));
}
