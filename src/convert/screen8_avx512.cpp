// The luminance of 0x00RRGGBB pictures for B_GRAY8 screens in AVX-512 F, BW and VL, 16 pixels a
// register. Compiled with the AVX-512 flags; it takes functions only from avx512_shared.h and
// luma.h's macro, internal to each file. The last partial block goes under masks, so nothing
// outside the row is read or written.
#include <immintrin.h>

#include "avx512_shared.h"
#include "indexed_routines.h"
#include "luma.h"

namespace {

ZELVO_LUMA(512)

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
