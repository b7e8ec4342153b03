// The repeat routines of the scaled converters in AVX2 byte shuffles, two 16-byte lanes a
// vector (repeat_shuffles.h): the shuffle stays within each lane, so each lane is loaded on its
// own from where its pixels start. Compiled with AVX2 enabled for this file alone.
#include <immintrin.h>

#include "convert_routines.h"
#include "repeat_shuffles.h"
#include "vector_loops.h"

namespace {

struct Avx2 : Vec256 {
  static constexpr uint32_t kLanes = 2;
  static Vector loadMask(const unsigned char* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  // The pixel at p at the start of both lanes.
  static Vector loadPixel(const unsigned char* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static Vector loadLanes(const unsigned char* s, const uint16_t* offset) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + offset[1]),
                               reinterpret_cast<const __m128i*>(s + offset[0]));
  }
};

using R = Repeats<Avx2>;

}  // namespace

ZELVO_REPEAT_ROUTINES(avx2, portable, 1, R::repeat, R::repeatWide)
ZELVO_REPEAT_ROUTINES(avx2, portable, 2, R::repeat, R::repeatWide)
ZELVO_REPEAT_ROUTINES(avx2, portable, 3, R::repeat, R::repeatWide)
ZELVO_REPEAT_ROUTINES(avx2, portable, 4, R::repeat, R::repeatWide)
