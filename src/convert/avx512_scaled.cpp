// The repeat routines of the scaled converters in AVX-512 byte permutes (VBMI), a period of
// the output at a time (avx512_shared.h). The pixels short of a whole period go to the AVX2
// routine.
#include <immintrin.h>

#include <cstddef>

#include "avx512_shared.h"
#include "convert_routines.h"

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

}  // namespace

// Only the slots where a permute a vector beats the AVX2 level's shared-window shuffles; the
// others run those (bench/RESULTS.md, "Scaled converters").
ZELVO_REPEAT_ROUTINE(avx512, avx2, 2, 3, repeat)
ZELVO_REPEAT_ROUTINE(avx512, avx2, 3, 2, repeat)
ZELVO_REPEAT_ROUTINE(avx512, avx2, 3, 4, repeat)
ZELVO_REPEAT_ROUTINE(avx512, avx2, 4, 3, repeat)
