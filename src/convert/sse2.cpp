// The block routines in SSE2, four pixels a register. Compiled with SSE2 enabled for this file
// alone: it includes no header that defines functions of its own, so nothing compiled here can
// stand in for code that runs on a processor without SSE2.
#include <emmintrin.h>

#include "convert_routines.h"

namespace {

__m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void store(unsigned char* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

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
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  const __m128i m = _mm_set1_epi32(multiplier);
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16, s += 64, d += 32) {
    store(d, narrow<Words, big>(load(s), load(s + 16), m));
    store(d + 16, narrow<Words, big>(load(s + 32), load(s + 48), m));
  }
  for (; i + 4 <= count; i += 4, s += 16, d += 8)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), narrow<Words, big>(load(s), m, m));
  if (i < count)
    twin(d, s, count - i);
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
  for (; n >= 64; n -= 64, s += 64, d += 64) {
    const __m128i a = load(s), b = load(s + 16), c = load(s + 32), e = load(s + 48);
    store(d, a);
    store(d + 16, b);
    store(d + 32, c);
    store(d + 48, e);
  }
  for (; n >= 16; n -= 16, s += 16, d += 16)
    store(d, load(s));
  if (n > 0)
    portable_memcpy(d, s, n);
}

// Blocks of 16 pixels into three 16-byte stores, then 4 pixels into 8 + 4 bytes, then the
// scalar twin.
void sse2_convert_32_to_24_rgb888(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16, s += 64, d += 48) {
    const __m128i a = pack24(load(s)), b = pack24(load(s + 16));
    const __m128i c = pack24(load(s + 32)), e = pack24(load(s + 48));
    store(d, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    store(d + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    store(d + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
  }
  for (; i + 4 <= count; i += 4, s += 16, d += 12) {
    const __m128i a = pack24(load(s));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), a);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(a, 8)));
    __builtin_memcpy(d + 8, &last, 4);
  }
  if (i < count)
    portable_convert_32_to_24_rgb888(d, s, count - i);
}

void sse2_convert_32_to_16_rgb565(void* destination, const void* source, uint32_t count) {
  convert_16<words565>(destination, source, count, 0x20000004, portable_convert_32_to_16_rgb565);
}

void sse2_convert_32_to_16_rgb565_be(void* destination, const void* source, uint32_t count) {
  convert_16<words565, true>(destination, source, count, 0x20000004,
                             portable_convert_32_to_16_rgb565_be);
}

void sse2_convert_32_to_16_bgr565(void* destination, const void* source, uint32_t count) {
  convert_16<words565>(destination, source, count, 0x00042000, portable_convert_32_to_16_bgr565);
}

void sse2_convert_32_to_16_rgb555(void* destination, const void* source, uint32_t count) {
  convert_16<words555>(destination, source, count, 0x20000008, portable_convert_32_to_16_rgb555);
}

void sse2_convert_32_to_16_rgb555_be(void* destination, const void* source, uint32_t count) {
  convert_16<words555, true>(destination, source, count, 0x20000008,
                             portable_convert_32_to_16_rgb555_be);
}

void sse2_convert_32_to_16_bgr555(void* destination, const void* source, uint32_t count) {
  convert_16<words555>(destination, source, count, 0x00082000, portable_convert_32_to_16_bgr555);
}

// Each word's bytes reversed. Blocks of 16 pixels, then of 4, then the scalar twin.
void sse2_convert_32_to_32_rgb888_be(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16, s += 64, d += 64) {
    const __m128i a = load(s), b = load(s + 16), c = load(s + 32), e = load(s + 48);
    store(d, reverse(a));
    store(d + 16, reverse(b));
    store(d + 32, reverse(c));
    store(d + 48, reverse(e));
  }
  for (; i + 4 <= count; i += 4, s += 16, d += 16)
    store(d, reverse(load(s)));
  if (i < count)
    portable_convert_32_to_32_rgb888_be(d, s, count - i);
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
  for (; count >= 64; count -= 64, s += 64, d += 64) {
    const __m128i a = load(s), b = load(s + 16), c = load(s + 32), e = load(s + 48);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 48), e);
  }
  for (; count >= 16; count -= 16, s += 16, d += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), load(s));
  for (; count > 0; --count)
    *d++ = *s++;
}
