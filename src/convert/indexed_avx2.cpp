// The routines from indices through a prepared palette in AVX2, for processors without AVX-512
// VBMI. Compiled with AVX2 enabled for this file alone; the only header it takes functions from
// is indexed_rows.h, internal to each file. Whole blocks here, the rest of each row by the scalar
// twin.
#include <immintrin.h>

#include <cstring>

#include "indexed_routines.h"
#include "indexed_rows.h"

namespace {

// --- 8-bit pixels -------------------------------------------------------------------------------
//
// A byte shuffle is a lookup in 16 bytes by an index's low nibble, giving 0 where the index's top
// bit is set. The plane's 256 bytes are 16 such tables T0-T15, by the high nibble. Shuffling the
// indices less 16 h (wrapping) by the table D_h = T_h ^ T_(h-1) (D_0 = T_0) gives D_h of the
// index's low nibble for h up to its high nibble when that is below 8, and 0 for the h above it;
// so the XOR over h = 0-7 is T of the index where its top bit is clear. The same from D_8 = T_8
// over h = 8-15 serves the indices with the top bit set, and the top bit picks between the two.
struct Nibbles {
  __m256i d[16];  // D_h in both 128-bit lanes
};

Nibbles nibbles(const unsigned char* plane) {
  Nibbles n;
  for (int h = 0; h < 16; ++h) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + 16 * h));
    if (h % 8 != 0)
      t = _mm_xor_si128(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + 16 * h - 16)));
    n.d[h] = _mm256_broadcastsi128_si256(t);
  }
  return n;
}

__m256i lookup8(const Nibbles& n, __m256i index) {
  const __m256i step = _mm256_set1_epi8(-16);
  __m256i x = index, low = _mm256_shuffle_epi8(n.d[0], x);
  for (int h = 1; h < 8; ++h) {
    x = _mm256_add_epi8(x, step);
    low = _mm256_xor_si256(low, _mm256_shuffle_epi8(n.d[h], x));
  }
  x = _mm256_add_epi8(x, step);
  __m256i high = _mm256_shuffle_epi8(n.d[8], x);
  for (int h = 9; h < 16; ++h) {
    x = _mm256_add_epi8(x, step);
    high = _mm256_xor_si256(high, _mm256_shuffle_epi8(n.d[h], x));
  }
  return _mm256_blendv_epi8(low, high, index);
}

// --- 2-, 3- and 4-byte pixels ------------------------------------------------------------------
//
// The prepared pixels of 8 indices in the 32-bit lanes of two registers (pixels 0-3 and 4-7),
// their bytes past the pixel's zero: each index read on its own and its pixel inserted into its
// lane straight from the palette. Two reads a pixel bound this; neither the processor's 32-bit
// gathers nor indices cut from wider reads in general registers are faster (bench/RESULTS.md).
struct Eight {
  __m128i low, high;
};

Eight pixels8(const unsigned char* s, const zelvo_palette* palette) {
  auto entry = [&](int k) {
    int32_t pixel;
    std::memcpy(&pixel, palette->entries[s[k]], 4);
    return pixel;
  };
  auto four = [&](int k) {
    const __m128i v = _mm_insert_epi32(_mm_cvtsi32_si128(entry(k)), entry(k + 1), 1);
    return _mm_insert_epi32(_mm_insert_epi32(v, entry(k + 2), 2), entry(k + 3), 3);
  };
  return {four(0), four(4)};
}

void store(unsigned char* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Blocks of 8 pixels of `bytes` bytes, stored by put(d, pixels), then the scalar twin.
template <uint32_t bytes, typename Put>
void eachEight(void* destination, ptrdiff_t destinationPitch, const void* source,
               ptrdiff_t sourcePitch, uint32_t width, uint32_t height, const zelvo_palette* palette,
               zelvo_indexed_routine twin, Put put) {
  eachRow(destination, destinationPitch, source, sourcePitch, width, height,
          [&](unsigned char* d, const unsigned char* s, uint32_t count) {
            uint32_t i = 0;
            for (; i + 8 <= count; i += 8)
              put(d + bytes * i, pixels8(s + i, palette));
            if (i < count)
              twin(d + bytes * i, 0, s + i, 0, count - i, 1, palette);
          });
}

}  // namespace

// Blocks of 32 indices.
void avx2_indexed_to_8(void* destination, ptrdiff_t destination_pitch, const void* source,
                       ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                       const zelvo_palette* palette) {
  const Nibbles n = nibbles(palette->planes[0]);
  eachRow(destination, destination_pitch, source, source_pitch, width, height,
          [&](unsigned char* d, const unsigned char* s, uint32_t count) {
            uint32_t i = 0;
            for (; i + 32 <= count; i += 32)
              _mm256_storeu_si256(
                  reinterpret_cast<__m256i*>(d + i),
                  lookup8(n, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i))));
            if (i < count)
              portable_indexed_to_8(d + i, 0, s + i, 0, count - i, 1, palette);
          });
}

// The words in the low halves of the 32-bit lanes, narrowed (none exceeds 0xFFFF, so nothing
// clamps).
void avx2_indexed_to_16(void* destination, ptrdiff_t destination_pitch, const void* source,
                        ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                        const zelvo_palette* palette) {
  eachEight<2>(destination, destination_pitch, source, source_pitch, width, height, palette,
               portable_indexed_to_16,
               [](unsigned char* d, const Eight& e) { store(d, _mm_packus_epi32(e.low, e.high)); });
}

// Blocks of 8: each four pixels' three bytes shuffled to the bottom 12 bytes of a register and
// stored as 16, the 4 bytes past them overwritten by the next store or the tail; so a block
// ends at least two pixels before the row does.
void avx2_indexed_to_24(void* destination, ptrdiff_t destination_pitch, const void* source,
                        ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                        const zelvo_palette* palette) {
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  eachRow(destination, destination_pitch, source, source_pitch, width, height,
          [&](unsigned char* d, const unsigned char* s, uint32_t count) {
            uint32_t i = 0;
            for (; i + 10 <= count; i += 8, d += 24) {
              const Eight e = pixels8(s + i, palette);
              store(d, _mm_shuffle_epi8(e.low, pack));
              store(d + 12, _mm_shuffle_epi8(e.high, pack));
            }
            portable_indexed_to_24(d, 0, s + i, 0, count - i, 1, palette);
          });
}

void avx2_indexed_to_32(void* destination, ptrdiff_t destination_pitch, const void* source,
                        ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                        const zelvo_palette* palette) {
  eachEight<4>(destination, destination_pitch, source, source_pitch, width, height, palette,
               portable_indexed_to_32, [](unsigned char* d, const Eight& e) {
                 store(d, e.low);
                 store(d + 16, e.high);
               });
}
