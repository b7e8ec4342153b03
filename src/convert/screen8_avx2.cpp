// The routines from 0x00RRGGBB pictures to the 8-bit screens in AVX2. Compiled with AVX2
// enabled for this file alone; its only shared code is luma.h's macro, expanded here. Whole
// blocks here, the rest by the scalar twin.
#include <immintrin.h>

#include "indexed_routines.h"
#include "luma.h"

namespace {

__m256i load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZELVO_LUMA(256)

// The 15-bit colours of 8 pixels: R5 G5 B5 in the low 15 bits of their 32-bit lanes.
__m256i colours15(__m256i p) {
  const __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 9), _mm256_set1_epi32(0x7C00)),
                g = _mm256_and_si256(_mm256_srli_epi32(p, 6), _mm256_set1_epi32(0x03E0)),
                b = _mm256_and_si256(_mm256_srli_epi32(p, 3), _mm256_set1_epi32(0x001F));
  return _mm256_or_si256(_mm256_or_si256(r, g), b);
}

}  // namespace

// Blocks of 32 pixels: four registers of 32-bit results narrowed twice, which interleaves their
// 128-bit lanes; one permute of the 32-bit groups restores the pixels' order.
void avx2_convert_32_to_8_gray(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  uint32_t i = 0;
  for (; i + 32 <= count; i += 32, s += 128, d += 32) {
    const __m256i ab = _mm256_packus_epi32(luma(load(s)), luma(load(s + 32)));
    const __m256i ce = _mm256_packus_epi32(luma(load(s + 64)), luma(load(s + 96)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ab, ce), order));
  }
  if (i < count)
    portable_convert_32_to_8_gray(d, s, count - i);
}

// Blocks of 16 pixels: their 15-bit colours in registers, then each one's byte of the map (the
// processor has no byte gather, and its 32-bit gathers measured no faster than these loads).
void avx2_convert_32_to_8_cmap(void* destination, const void* source, uint32_t count,
                               const uint8_t* index_map) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16, s += 64, d += 16) {
    alignas(32) uint16_t colours[16];
    const __m256i words = _mm256_packus_epi32(colours15(load(s)), colours15(load(s + 32)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(colours), _mm256_permute4x64_epi64(words, 0xD8));
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k)
      d[k] = index_map[colours[k]];
  }
  if (i < count)
    portable_convert_32_to_8_cmap(d, s, count - i, index_map);
}
