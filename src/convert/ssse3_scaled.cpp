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

// Every slot but 1-byte pixels at scale 2, 2-byte ones at 2 and 4-byte ones at 2 and 4, where
// the portable routines, which the compiler turns into byte interleaves, are as fast or faster
// (bench/RESULTS.md, "Scaled converters").
ZELVO_REPEAT_ROUTINE(ssse3, portable, 1, 3, R::repeat)
ZELVO_REPEAT_ROUTINE(ssse3, portable, 1, 4, R::repeat)
ZELVO_REPEAT_WIDE(ssse3, portable, 1, R::repeatWide)
ZELVO_REPEAT_ROUTINE(ssse3, portable, 2, 3, R::repeat)
ZELVO_REPEAT_ROUTINE(ssse3, portable, 2, 4, R::repeat)
ZELVO_REPEAT_WIDE(ssse3, portable, 2, R::repeatWide)
ZELVO_REPEAT_ROUTINES(ssse3, portable, 3, R::repeat, R::repeatWide)
ZELVO_REPEAT_ROUTINE(ssse3, portable, 4, 3, R::repeat)
ZELVO_REPEAT_WIDE(ssse3, portable, 4, R::repeatWide)
