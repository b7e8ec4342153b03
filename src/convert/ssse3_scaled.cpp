// The repeat routines of the scaled converters in SSSE3 byte shuffles, one 16-byte lane a
// vector (repeat_shuffles.h). Compiled with SSSE3 enabled for this file alone.
#include <tmmintrin.h>

#include "convert_routines.h"
#include "repeat_shuffles.h"
#include "vector_loops.h"

namespace {

// One lane a vector: a pixel's bytes and a lane's are loaded alike.
struct Ssse3 : Vec128 {
  static constexpr uint32_t kLanes = 1;
  static Vector loadMask(const unsigned char* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  }
  static Vector loadPixel(const unsigned char* p) { return load(p); }
  static Vector loadLanes(const unsigned char* s, const uint16_t* offset) {
    return load(s + offset[0]);
  }
};

using R = Repeats<Ssse3>;

}  // namespace

// 1-byte pixels at scales 3 and 5 to 16; at 2 and 4 the portable routines, which the compiler
// turns into byte interleaves, are faster (bench/RESULTS.md).
void ssse3_repeat_1_x3(void* d, const void* s, uint32_t count, uint32_t scale) {
  R::repeat<1, 3, portable_repeat_1_x3>(d, s, count, scale);
}
void ssse3_repeat_1_wide(void* d, const void* s, uint32_t count, uint32_t scale) {
  R::repeatWide<1, portable_repeat_1_wide>(d, s, count, scale);
}
ZELVO_REPEAT_ROUTINES(ssse3, portable, 2, R::repeat, R::repeatWide)
ZELVO_REPEAT_ROUTINES(ssse3, portable, 3, R::repeat, R::repeatWide)
ZELVO_REPEAT_ROUTINES(ssse3, portable, 4, R::repeat, R::repeatWide)
