// The B_GRAY8 luminance of 0x00RRGGBB pixels at a vector width, one body for every width: a
// file expands ZELVO_LUMA for the widths its instruction set has, so no code of one set stands in
// for another's.
#ifndef ZELVO_LUMA_H
#define ZELVO_LUMA_H

#include <immintrin.h>

// luma(p): the luminance of each 32-bit pixel of p in the low byte of its lane. Blue and red,
// then green and byte 3, as 16-bit pairs, each pair weighted and summed by one multiply-add.
// bits is the vector's width (256, 512), as the intrinsics spell it.
#define ZELVO_LUMA(bits)                                                                       \
  __m##bits##i luma(__m##bits##i p) {                                                          \
    const __m##bits##i low = _mm##bits##_set1_epi32(0x00FF00FF);                               \
    const __m##bits##i blueRed = _mm##bits##_and_si##bits(p, low),                             \
                       greenX = _mm##bits##_and_si##bits(_mm##bits##_srli_epi32(p, 8), low);   \
    const __m##bits##i sum = _mm##bits##_add_epi32(                                            \
        _mm##bits##_madd_epi16(blueRed, _mm##bits##_set1_epi32(77 << 16 | 29)),                \
        _mm##bits##_madd_epi16(greenX, _mm##bits##_set1_epi32(150)));                          \
    return _mm##bits##_srli_epi32(_mm##bits##_add_epi32(sum, _mm##bits##_set1_epi32(128)), 8); \
  }

#endif
