// The block routines in AVX2, eight pixels a register, with the same results as the MMX ones.
// Compiled with AVX2 enabled for this file alone: the only functions it takes from headers
// have internal linkage (vector_loops.h), so nothing compiled here can stand in for code run on
// an older processor.
#include <immintrin.h>

#include "convert_routines.h"
#include "vector_loops.h"

namespace {

constexpr auto load = Vec256::load;
void store(unsigned char* p, __m256i v) {
  Vec256::store(p, v);
}
void store(unsigned char* p, __m128i v) {
  Vec128::store(p, v);
}

// 5-6-5 words of eight pixels in the 32-bit lanes: the multiply-add puts blue and red
// (AND 0xF8) where the multiplier says (4: bits 5-9, 0x2000: bits 16-20), green stays in
// bits 10-15, and the shift leaves the word.
__m256i words565(__m256i p, __m256i multiplier) {
  const __m256i t =
      _mm256_madd_epi16(_mm256_and_si256(p, _mm256_set1_epi32(0x00F800F8)), multiplier);
  return _mm256_srli_epi32(_mm256_or_si256(t, _mm256_and_si256(p, _mm256_set1_epi32(0x0000FC00))),
                           5);
}

// 5-5-5 words: the MMX body's multiply-add, green ORed in, shifted down by 6.
__m256i words555(__m256i p, __m256i multiplier) {
  const __m256i t =
      _mm256_madd_epi16(_mm256_and_si256(p, _mm256_set1_epi32(0x00F800F8)), multiplier);
  return _mm256_srli_epi32(_mm256_or_si256(t, _mm256_and_si256(p, _mm256_set1_epi32(0x0000F800))),
                           6);
}

// The words of 16 pixels in order: the narrowing works per 128-bit lane, the permute puts
// the four 64-bit groups back in pixel order. No word exceeds 0xFFFF, so nothing clamps.
__m256i narrow(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
}

// Byte order of the 16-bit words: as they are (low byte first), or each word's two bytes
// exchanged (high byte first).
__m256i order16(__m256i w, bool big) {
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,  //
                                        1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  return big ? _mm256_shuffle_epi8(w, swap) : w;
}
__m128i order16(__m128i w, bool big) {
  return big ? _mm_shuffle_epi8(w,
                                _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14))
             : w;
}

// Blocks of 32 pixels, then of 8, then the layout's scalar twin; each word low byte first, or
// high byte first if big.
template <__m256i (*Words)(__m256i, __m256i), bool big = false>
void convert_16(void* destination, const void* source, uint32_t count, int32_t multiplier,
                zelvo_block_routine twin) {
  const __m256i m = _mm256_set1_epi32(multiplier);
  wordsEach<Vec256>(
      destination, source, count,
      [&](__m256i a, __m256i b) { return order16(narrow(Words(a, m), Words(b, m)), big); },
      [&](unsigned char* d, __m256i a) {
        const __m256i w = Words(a, m);
        store(d,
              order16(_mm_packus_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)),
                      big));
      },
      twin);
}

__m256i dwords(int a, int b, int c, int d, int e, int f, int g, int h) {
  return _mm256_setr_epi32(a, b, c, d, e, f, g, h);
}

// 24-bit output. The shuffle leaves each 128-bit lane's four pixels as 12 bytes in its dwords
// 0-2 (4-6 of the register), so every output dword is one whole register dword: blocks of 32
// pixels are gathered into three full registers with dword permutes and blends; 8 pixels
// are compacted to 24 bytes and stored as 16 + 8; the rest goes to the layout's scalar twin.
void convert_24(void* destination, const void* source, uint32_t count, __m256i shuffle,
                zelvo_block_routine twin) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  const __m256i pick0a = dwords(0, 1, 2, 4, 5, 6, 0, 0), pick0b = dwords(0, 0, 0, 0, 0, 0, 0, 1);
  const __m256i pick1b = dwords(2, 4, 5, 6, 0, 0, 0, 0), pick1c = dwords(0, 0, 0, 0, 0, 1, 2, 4);
  const __m256i pick2c = dwords(5, 6, 0, 0, 0, 0, 0, 0), pick2d = dwords(0, 0, 0, 1, 2, 4, 5, 6);
  uint32_t left = 4 * count;
  groupsOfFour<Vec256, 96>(
      d, s, left, [&](__m256i v) { return _mm256_shuffle_epi8(v, shuffle); },
      [&](unsigned char* to, __m256i a, __m256i b, __m256i c, __m256i e) {
        store(to, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, pick0a),
                                     _mm256_permutevar8x32_epi32(b, pick0b), 0xC0));
        store(to + 32, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(b, pick1b),
                                          _mm256_permutevar8x32_epi32(c, pick1c), 0xF0));
        store(to + 64, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(c, pick2c),
                                          _mm256_permutevar8x32_epi32(e, pick2d), 0xFC));
      });
  for (; left >= 32; left -= 32, s += 32, d += 24) {
    const __m256i a = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(load(s), shuffle), pick0a);
    store(d, _mm256_castsi256_si128(a));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(a, 1));
  }
  if (left > 0)
    twin(d, s, left / 4);
}

// Blocks of 32 pixels, then of 8, each register shuffled; then the layout's scalar twin.
constexpr auto convert_32 = shuffleEach<Vec256>;

}  // namespace

// Whole 32-byte stores. Past the first (unaligned) one the destination advances to a 32-byte
// boundary, and the last 32 bytes are stored ending at the last word, overlapping what came
// before rather than running past it.
void avx2_memcpy(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  const uint32_t n = count - count % 4;
  if (n < 32)
    portable_memcpy(d, s, n);
  else
    copyByVectors<Vec256>(d, s, n);
}

void avx2_convert_32_to_24_rgb888(void* destination, const void* source, uint32_t count) {
  const __m256i shuffle =
      _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                       0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  convert_24(destination, source, count, shuffle, portable_convert_32_to_24_rgb888);
}

void avx2_convert_32_to_24_bgr888(void* destination, const void* source, uint32_t count) {
  const __m256i shuffle =
      _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                       2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  convert_24(destination, source, count, shuffle, portable_convert_32_to_24_bgr888);
}

// Red and blue exchanged, byte 3 cleared: R, G, B, 0.
void avx2_convert_32_to_32_bgr888(void* destination, const void* source, uint32_t count) {
  const __m256i shuffle =
      _mm256_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1,  //
                       2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
  convert_32(destination, source, count, shuffle, portable_convert_32_to_32_bgr888);
}

// Each word's bytes reversed: byte 3, R, G, B.
void avx2_convert_32_to_32_rgb888_be(void* destination, const void* source, uint32_t count) {
  const __m256i shuffle = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  convert_32(destination, source, count, shuffle, portable_convert_32_to_32_rgb888_be);
}

ZELVO_ROUTINES_16(avx2)
