// Byte-shuffle routines in SSSE3, four pixels a register: the 24-bit layouts, the
// red/blue-exchanged 32-bit one and the big-endian 32-bit one. Compiled with SSSE3 enabled for
// this file alone; the only functions it takes from headers have internal linkage
// (vector_loops.h).
#include <tmmintrin.h>

#include "convert_routines.h"
#include "vector_loops.h"

namespace {

// Each four pixels shuffled to 12 bytes at the bottom of a register (threeBytesEach).
void convert_24(void* destination, const void* source, uint32_t count, __m128i shuffle,
                zelvo_block_routine twin) {
  threeBytesEach(
      destination, source, count, [&](__m128i v) { return _mm_shuffle_epi8(v, shuffle); }, twin);
}

// Blocks of 16 pixels, then of 4, each register shuffled; then the layout's scalar twin.
constexpr auto convert_32 = shuffleEach<Vec128>;

}  // namespace

ZELVO_ROUTINE(ssse3_convert_32_to_24_rgb888,
              convert_24(d, s, n,
                         _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1),
                         portable_convert_32_to_24_rgb888))

ZELVO_ROUTINE(ssse3_convert_32_to_24_bgr888,
              convert_24(d, s, n,
                         _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1),
                         portable_convert_32_to_24_bgr888))

// Red and blue exchanged, byte 3 cleared: R, G, B, 0.
ZELVO_ROUTINE(ssse3_convert_32_to_32_bgr888,
              convert_32(d, s, n,
                         _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1),
                         portable_convert_32_to_32_bgr888))

// Each word's bytes reversed: byte 3, R, G, B.
ZELVO_ROUTINE(ssse3_convert_32_to_32_rgb888_be,
              convert_32(d, s, n,
                         _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12),
                         portable_convert_32_to_32_rgb888_be))
