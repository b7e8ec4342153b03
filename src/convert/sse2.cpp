// The block routines in SSE2, four pixels a register. Compiled with SSE2 enabled for this file
// alone: the only functions it takes from headers have internal linkage (vector_loops.h), so
// nothing compiled here can stand in for code that runs on a processor without SSE2.
#include <emmintrin.h>

#include "convert_routines.h"
#include "vector_loops.h"

namespace {

// 5-6-5 words of four pixels in the 32-bit lanes, sign-extended from bits 16-31 so that the
// signed narrowing keeps them whole. The multiply-add puts blue and red (AND 0xF8) where the
// multiplier says: 4 places a colour in bits 5-9, 0x2000 in bits 16-20; green stays in 10-15.
__m128i words565(__m128i p, __m128i multiplier) {
  const __m128i t = _mm_madd_epi16(_mm_and_si128(p, _mm_set1_epi32(0x00F800F8)), multiplier);
  const __m128i w = _mm_or_si128(t, _mm_and_si128(p, _mm_set1_epi32(0x0000FC00)));
  return _mm_srai_epi32(_mm_slli_epi32(w, 11), 16);
}

// 5-5-5 words: as the MMX body, multiply-add of blue and red, green ORed in, shifted down.
__m128i words555(__m128i p, __m128i multiplier) {
  const __m128i t = _mm_madd_epi16(_mm_and_si128(p, _mm_set1_epi32(0x00F800F8)), multiplier);
  return _mm_srli_epi32(_mm_or_si128(t, _mm_and_si128(p, _mm_set1_epi32(0x0000F800))), 6);
}

// The two bytes of every 16-bit lane exchanged.
__m128i swap16(__m128i v) {
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// The four bytes of every 32-bit lane reversed: its 16-bit halves change places, then the bytes
// of each half.
__m128i reverse(__m128i v) {
  return swap16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1));
}

// Eight pixels' words narrowed with signed saturation (no value clamps), high byte first if big.
template <__m128i (*Words)(__m128i, __m128i), bool big>
__m128i narrow(__m128i a, __m128i b, __m128i m) {
  const __m128i w = _mm_packs_epi32(Words(a, m), Words(b, m));
  return big ? swap16(w) : w;
}

// Blocks of 16 pixels, then of 4, then the rest through the layout's scalar twin; each word
// low byte first, or high byte first if big.
template <__m128i (*Words)(__m128i, __m128i), bool big = false>
void convert_16(void* destination, const void* source, uint32_t count, int32_t multiplier,
                zelvo_block_routine twin) {
  const __m128i m = _mm_set1_epi32(multiplier);
  wordsEach<Vec128>(
      destination, source, count, [&](__m128i a, __m128i b) { return narrow<Words, big>(a, b, m); },
      [&](unsigned char* d, __m128i a) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), narrow<Words, big>(a, m, m));
      },
      twin);
}

// Four pixels to their 12 bytes B, G, R in bytes 0-11, zero above. In each 64-bit lane the
// masked pair p0 | p1 << 32 becomes p0 | p1 << 24; the upper lane's six bytes then move
// down next to the lower lane's.
__m128i pack24(__m128i p) {
  const __m128i v = _mm_and_si128(p, _mm_set1_epi32(0x00FFFFFF));
  const __m128i pair = _mm_or_si128(
      _mm_and_si128(v, _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF)),
      _mm_and_si128(_mm_srli_epi64(v, 8), _mm_set_epi32(0xFFFF, 0xFF000000, 0xFFFF, 0xFF000000)));
  return _mm_or_si128(_mm_move_epi64(pair), _mm_slli_si128(_mm_srli_si128(pair, 8), 6));
}

}  // namespace

void sse2_memcpy(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t n = count - count % 4;
  eachVector<Vec128>(d, s, n, Same{}, Store<Vec128>{});
  if (n > 0)
    portable_memcpy(d, s, n);
}

ZELVO_ROUTINE(sse2_convert_32_to_24_rgb888,
              threeBytesEach(d, s, n, pack24, portable_convert_32_to_24_rgb888))

ZELVO_ROUTINES_16(sse2)

// Each word's bytes reversed. Blocks of 16 pixels, then of 4, then the scalar twin.
void sse2_convert_32_to_32_rgb888_be(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t left = 4 * count;
  eachVector<Vec128>(d, s, left, reverse, Store<Vec128>{});
  if (left > 0)
    portable_convert_32_to_32_rgb888_be(d, s, left / 4);
}

// Exactly count bytes, the 16-byte-aligned middle of the destination with non-temporal stores
// (past the caches, no read of the lines first), the bytes before and after it one at a
// time. The caller fences once after its last call.
void sse2_stream_copy(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  const uint32_t misalignment = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d) % 16);
  uint32_t head = misalignment ? 16 - misalignment : 0;
  if (head > count)
    head = count;
  count -= head;
  for (; head > 0; --head)
    *d++ = *s++;
  eachVector<Vec128>(d, s, count, Same{}, Stream<Vec128>{});
  for (; count > 0; --count)
    *d++ = *s++;
}
