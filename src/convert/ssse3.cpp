// Byte-shuffle routines in SSSE3, four pixels a register: the 24-bit layouts, the
// red/blue-exchanged 32-bit one and the big-endian 32-bit one. Compiled with SSSE3 enabled for
// this file alone; it includes no header that defines functions of its own.
#include <tmmintrin.h>

#include "convert_routines.h"

namespace {

__m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void store(unsigned char* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Blocks of 16 pixels, each four shuffled to 12 bytes at the bottom of a register and the four
// joined into three 16-byte stores; then 4 pixels into 8 + 4 bytes; then the layout's scalar
// twin.
void convert_24(void* destination, const void* source, uint32_t count, __m128i shuffle,
                zelvo_block_routine twin) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16, s += 64, d += 48) {
    const __m128i a = _mm_shuffle_epi8(load(s), shuffle),
                  b = _mm_shuffle_epi8(load(s + 16), shuffle);
    const __m128i c = _mm_shuffle_epi8(load(s + 32), shuffle),
                  e = _mm_shuffle_epi8(load(s + 48), shuffle);
    store(d, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    store(d + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    store(d + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
  }
  for (; i + 4 <= count; i += 4, s += 16, d += 12) {
    const __m128i a = _mm_shuffle_epi8(load(s), shuffle);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), a);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(a, 8)));
    __builtin_memcpy(d + 8, &last, 4);
  }
  if (i < count)
    twin(d, s, count - i);
}

// Blocks of 16 pixels, then of 4, each register shuffled; then the layout's scalar twin.
void convert_32(void* destination, const void* source, uint32_t count, __m128i shuffle,
                zelvo_block_routine twin) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16, s += 64, d += 64) {
    const __m128i a = load(s), b = load(s + 16), c = load(s + 32), e = load(s + 48);
    store(d, _mm_shuffle_epi8(a, shuffle));
    store(d + 16, _mm_shuffle_epi8(b, shuffle));
    store(d + 32, _mm_shuffle_epi8(c, shuffle));
    store(d + 48, _mm_shuffle_epi8(e, shuffle));
  }
  for (; i + 4 <= count; i += 4, s += 16, d += 16)
    store(d, _mm_shuffle_epi8(load(s), shuffle));
  if (i < count)
    twin(d, s, count - i);
}

}  // namespace

void ssse3_convert_32_to_24_rgb888(void* destination, const void* source, uint32_t count) {
  convert_24(destination, source, count,
             _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1),
             portable_convert_32_to_24_rgb888);
}

void ssse3_convert_32_to_24_bgr888(void* destination, const void* source, uint32_t count) {
  convert_24(destination, source, count,
             _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1),
             portable_convert_32_to_24_bgr888);
}

// Red and blue exchanged, byte 3 cleared: R, G, B, 0.
void ssse3_convert_32_to_32_bgr888(void* destination, const void* source, uint32_t count) {
  convert_32(destination, source, count,
             _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1),
             portable_convert_32_to_32_bgr888);
}

// Each word's bytes reversed: byte 3, R, G, B.
void ssse3_convert_32_to_32_rgb888_be(void* destination, const void* source, uint32_t count) {
  convert_32(destination, source, count,
             _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12),
             portable_convert_32_to_32_rgb888_be);
}
