// The routines from indices through a prepared palette in AVX-512 F, BW and VBMI, 64 indices a
// register. Compiled with the AVX-512 flags; the only headers it takes functions from are
// avx512_shared.h and indexed_rows.h, internal to each file. A plane of the palette (one byte of
// every colour's pixel) is four registers: one two-register byte permute looks 64 indices up in
// colours 0-127, another in 128-255, and the index's top bit picks. A rectangle loads its planes
// once for all its rows. The last partial block of a row goes under masks, so nothing outside the
// rows is read or written.
#include <immintrin.h>

#include "avx512_shared.h"
#include "indexed_routines.h"
#include "indexed_rows.h"

namespace {

struct Plane {
  __m512i q0, q1, q2, q3;  // colours 0-63, 64-127, 128-191, 192-255
};

Plane planeOf(const zelvo_palette* palette, int b) {
  const unsigned char* p = palette->planes[b];
  return {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64), _mm512_loadu_si512(p + 128),
          _mm512_loadu_si512(p + 192)};
}

// The plane's bytes of the 64 indices in x; high: the indices with the top bit set.
__m512i look(const Plane& t, __m512i x, __mmask64 high) {
  return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t.q0, x, t.q1),
                                _mm512_permutex2var_epi8(t.q2, x, t.q3));
}

// The pixels of `bytes` bytes each that end at the destination's next 64-byte boundary (none
// when no whole pixel does).
uint32_t head(const unsigned char* d, uint32_t bytes) {
  const uint32_t gap = (64 - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d) % 64)) % 64;
  if (bytes == 3)
    return gap * 43 % 64;  // 3 * 43 = 129, 1 more than a multiple of 64
  return gap % bytes ? 0 : gap / bytes;
}

// Each row in blocks of 64 indices, then the rest under masks: block(d, x, n) stores at d the
// pixels of the indices in x, n of them (all 64 from n = 64 on). A long row starts with the pixels
// up to the destination's next cache line, so that every block's stores fill whole lines (in
// shorter rows that head costs more than it gains).
template <uint32_t bytes, typename Block>
void eachBlock(void* destination, ptrdiff_t destinationPitch, const void* source,
               ptrdiff_t sourcePitch, uint32_t width, uint32_t height, Block block) {
  eachRow(destination, destinationPitch, source, sourcePitch, width, height,
          [&](unsigned char* d, const unsigned char* s, uint32_t count) {
            uint32_t i = 0;
            if (count >= ZELVO_ALIGNED_ROW_PIXELS && (i = head(d, bytes)) > 0) {
              block(d, _mm512_maskz_loadu_epi8(first_bytes(i), s), i);
              s += i, d += i * bytes;
            }
            for (; i + 64 <= count; i += 64, s += 64, d += 64 * bytes)
              block(d, _mm512_loadu_si512(s), 64);
            if (i < count)
              block(d, _mm512_maskz_loadu_epi8(first_bytes(count - i), s), count - i);
          });
}

// The first n bytes of v at p, n at most 64; all 64 from n = 64 on.
void put(unsigned char* p, __m512i v, uint32_t n) {
  if (n >= 64)
    _mm512_storeu_si512(p, v);
  else
    _mm512_mask_storeu_epi8(p, first_bytes(n), v);
}

// The byte-interleaving unpacks work within 128-bit lanes: these orders of the 64 indices put
// each pixel where the unpacks then take it from. 16-bit: the low and high bytes of pixels
// 8l-8l+7 and 32+8l-32+8l+7 at lane l's first and second 8 bytes. 32-bit: lane l's four
// 4-byte groups hold pixels 4l-4l+3 of each 16.
constexpr ByteTable order(uint32_t bytes) {
  ByteTable t{};
  for (unsigned p = 0; p < 64; ++p) {
    const unsigned lane = p / 16, j = p % 16;
    t.b[p] = static_cast<unsigned char>(bytes == 2 ? j / 8 * 32 + 8 * lane + j % 8
                                                   : j / 4 * 16 + 4 * lane + j % 4);
  }
  return t;
}
constexpr ByteTable kOrder16 = order(2), kOrder32 = order(4);

// 24-bit: output byte j of register k is byte c = (64k + j) % 3 of pixel (64k + j) / 3: from the
// first plane (index the pixel) or the second (64 + the pixel) by one two-register permute, then
// from the third (the same index's low six bits) under the mask of the c = 2 bytes.
constexpr ByteTable spread24(unsigned k) {
  ByteTable t{};
  for (unsigned j = 0; j < 64; ++j) {
    const unsigned byte = 64 * k + j;
    t.b[j] = static_cast<unsigned char>(byte / 3 + (byte % 3 == 1 ? 64 : 0));
  }
  return t;
}
constexpr uint64_t thirdBytes24(unsigned k) {
  uint64_t m = 0;
  for (unsigned j = 0; j < 64; ++j)
    if ((64 * k + j) % 3 == 2)
      m |= uint64_t{1} << j;
  return m;
}
constexpr ByteTable kSpread24[3] = {spread24(0), spread24(1), spread24(2)};
constexpr uint64_t kThird24[3] = {thirdBytes24(0), thirdBytes24(1), thirdBytes24(2)};

}  // namespace

void avx512_indexed_to_8(void* destination, ptrdiff_t destination_pitch, const void* source,
                         ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                         const zelvo_palette* palette) {
  const Plane p0 = planeOf(palette, 0);
  eachBlock<1>(destination, destination_pitch, source, source_pitch, width, height,
               [&](unsigned char* d, __m512i x, uint32_t n) {
                 put(d, look(p0, x, _mm512_movepi8_mask(x)), n);
               });
}

void avx512_indexed_to_16(void* destination, ptrdiff_t destination_pitch, const void* source,
                          ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                          const zelvo_palette* palette) {
  const Plane p0 = planeOf(palette, 0), p1 = planeOf(palette, 1);
  const __m512i ordered = table(kOrder16);
  eachBlock<2>(destination, destination_pitch, source, source_pitch, width, height,
               [&](unsigned char* d, __m512i indices, uint32_t n) {
                 const __m512i x = _mm512_permutexvar_epi8(ordered, indices);
                 const __mmask64 high = _mm512_movepi8_mask(x);
                 const __m512i low = look(p0, x, high), top = look(p1, x, high);
                 put(d, _mm512_unpacklo_epi8(low, top), 2 * n);
                 put(d + 64, _mm512_unpackhi_epi8(low, top), after(2 * n, 64));
               });
}

void avx512_indexed_to_24(void* destination, ptrdiff_t destination_pitch, const void* source,
                          ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                          const zelvo_palette* palette) {
  const Plane p0 = planeOf(palette, 0), p1 = planeOf(palette, 1), p2 = planeOf(palette, 2);
  const __m512i s0 = table(kSpread24[0]), s1 = table(kSpread24[1]), s2 = table(kSpread24[2]);
  eachBlock<3>(
      destination, destination_pitch, source, source_pitch, width, height,
      [&](unsigned char* d, __m512i x, uint32_t n) {
        const __mmask64 high = _mm512_movepi8_mask(x);
        const __m512i b0 = look(p0, x, high), b1 = look(p1, x, high), b2 = look(p2, x, high);
        auto spread = [&](__m512i s, uint64_t third) {
          return _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(b0, s, b1), third, s, b2);
        };
        put(d, spread(s0, kThird24[0]), 3 * n);
        put(d + 64, spread(s1, kThird24[1]), after(3 * n, 64));
        put(d + 128, spread(s2, kThird24[2]), after(3 * n, 128));
      });
}

void avx512_indexed_to_32(void* destination, ptrdiff_t destination_pitch, const void* source,
                          ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                          const zelvo_palette* palette) {
  const Plane p0 = planeOf(palette, 0), p1 = planeOf(palette, 1), p2 = planeOf(palette, 2),
              p3 = planeOf(palette, 3);
  const __m512i ordered = table(kOrder32);
  eachBlock<4>(
      destination, destination_pitch, source, source_pitch, width, height,
      [&](unsigned char* d, __m512i indices, uint32_t n) {
        const __m512i x = _mm512_permutexvar_epi8(ordered, indices);
        const __mmask64 high = _mm512_movepi8_mask(x);
        const __m512i b0 = look(p0, x, high), b1 = look(p1, x, high), b2 = look(p2, x, high),
                      b3 = look(p3, x, high);
        const __m512i low01 = _mm512_unpacklo_epi8(b0, b1), high01 = _mm512_unpackhi_epi8(b0, b1);
        const __m512i low23 = _mm512_unpacklo_epi8(b2, b3), high23 = _mm512_unpackhi_epi8(b2, b3);
        put(d, _mm512_unpacklo_epi16(low01, low23), 4 * n);
        put(d + 64, _mm512_unpackhi_epi16(low01, low23), after(4 * n, 64));
        put(d + 128, _mm512_unpacklo_epi16(high01, high23), after(4 * n, 128));
        put(d + 192, _mm512_unpackhi_epi16(high01, high23), after(4 * n, 192));
      });
}
