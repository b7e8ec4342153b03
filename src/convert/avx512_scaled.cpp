// The repeat routines of the scaled converters in AVX-512 byte permutes (VBMI), a period of
// the output at a time (avx512_shared.h). The pixels short of a whole period go to the AVX2
// routine.
#include <immintrin.h>

#include <cstddef>

#include "avx512_shared.h"
#include "convert_routines.h"
#include "with_scale.h"

namespace {

template <uint32_t bytes, uint32_t scale, zelvo_repeat_routine tail>
void repeat(void* destination, const void* source, uint32_t count, uint32_t) {
  using P = Period<bytes, scale, bytes>;
  static constexpr P p = period<bytes, scale, bytes>();
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  for (; count >= P::kPixels; count -= P::kPixels, s += P::kPixels * bytes, d += P::kOutput) {
    for (uint32_t v = 0; v < P::kVectors; v++) {
      const __m512i in = _mm512_loadu_si512(s + p.offset[v]);
      const __m512i index = _mm512_load_si512(p.index[v]);
      _mm512_storeu_si512(d + P::kVector * v, _mm512_permutexvar_epi8(index, in));
    }
  }
  tail(d, s, count, scale);
}

template <uint32_t bytes, zelvo_repeat_routine tail>
void repeatWide(void* d, const void* s, uint32_t count, uint32_t scale) {
  // A 4-byte block of 16 is one vector, each a load, a permute and a store: measured no faster
  // than the AVX2 routine's two of each.
  constexpr uint32_t kLast = bytes == 4 ? 15 : 16;
  if (!withScale<5, kLast>(
          scale, [&](auto n) { repeat<bytes, decltype(n)::value, tail>(d, s, count, scale); }))
    tail(d, s, count, scale);
}

}  // namespace

// 1-byte pixels, each with the routine that runs below this level for its slot as its tail.
void avx512_repeat_1_x2(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<1, 2, portable_repeat_1_x2>(d, s, count, scale);
}
void avx512_repeat_1_x3(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<1, 3, ssse3_repeat_1_x3>(d, s, count, scale);
}
void avx512_repeat_1_x4(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<1, 4, portable_repeat_1_x4>(d, s, count, scale);
}
void avx512_repeat_1_wide(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeatWide<1, avx2_repeat_1_wide>(d, s, count, scale);
}
ZELVO_REPEAT_ROUTINES(avx512, avx2, 2, repeat, repeatWide)
ZELVO_REPEAT_ROUTINES(avx512, avx2, 3, repeat, repeatWide)
ZELVO_REPEAT_ROUTINES(avx512, avx2, 4, repeat, repeatWide)
