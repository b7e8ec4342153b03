// The repeat routines of the scaled converters in SSSE3 byte shuffles, one 16-byte lane a
// vector (repeat_shuffles.h). Compiled with SSSE3 enabled for this file alone.
#include <tmmintrin.h>

#include "convert_routines.h"
#include "repeat_shuffles.h"

namespace {

struct Ssse3 {
  using Vector = __m128i;
  static constexpr uint32_t kLanes = 1;
  static Vector loadMask(const unsigned char* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  }
  static Vector loadPixel(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static Vector loadLanes(const unsigned char* s, const uint16_t* offset) {
    return loadPixel(s + offset[0]);
  }
  static Vector shuffle(Vector v, Vector mask) { return _mm_shuffle_epi8(v, mask); }
  static void store(unsigned char* p, Vector v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
};

using R = Repeats<Ssse3>;

}  // namespace

ZELVO_REPEAT_ROUTINES(ssse3, portable, 2, R::repeat, R::repeatWide)
ZELVO_REPEAT_ROUTINES(ssse3, portable, 3, R::repeat, R::repeatWide)
ZELVO_REPEAT_ROUTINES(ssse3, portable, 4, R::repeat, R::repeatWide)
