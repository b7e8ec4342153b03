// The repeat routines of the scaled converters in SSSE3 byte shuffles. The output of a scale
// repeats with a period of whole blocks and whole 16-byte vectors; each vector of the period is
// one load of the pixels it needs and one shuffle with that vector's mask. The pixels short of a
// whole period are broadcast: each pixel spread into vectors stored over its block, running on
// into the next block, which overwrites the excess. The blocks near the end, where that would
// pass the output, go to the scalar routine.
#include <tmmintrin.h>

#include <cstddef>

#include "convert_routines.h"
#include "with_scale.h"

namespace {

constexpr uint32_t kVector = 16;

// A period of a fixed scale: its pixels, its vectors, and each vector's load offset (bytes
// into the period's pixels) and mask.
template <uint32_t bytes, uint32_t scale>
struct Period {
  static constexpr uint32_t kBlock = bytes * scale;
  static constexpr uint32_t output() {
    uint32_t p = kBlock;
    while (p % kVector != 0)
      p += kBlock;
    return p;
  }
  static constexpr uint32_t kOutput = output();
  static constexpr uint32_t kPixels = kOutput / kBlock;
  static constexpr uint32_t kVectors = kOutput / kVector;
  uint16_t offset[kVectors];
  alignas(16) unsigned char mask[kVectors][kVector];
};

template <uint32_t bytes, uint32_t scale>
constexpr Period<bytes, scale> period() {
  using P = Period<bytes, scale>;
  P p{};
  for (uint32_t v = 0; v < P::kVectors; v++) {
    const uint32_t first = (kVector * v) / P::kBlock * bytes;
    p.offset[v] = static_cast<uint16_t>(first);
    for (uint32_t i = 0; i < kVector; i++) {
      const uint32_t o = kVector * v + i;
      p.mask[v][i] = static_cast<unsigned char>(o / P::kBlock * bytes + o % bytes - first);
    }
  }
  return p;
}

// The masks that spread one pixel at byte 0 over vectors 0, 1, 2 of its block: a 3-byte pixel
// comes back to the same place every three vectors, the others in every vector.
template <uint32_t bytes>
struct Spread {
  alignas(16) unsigned char mask[3][kVector];
};

template <uint32_t bytes>
constexpr Spread<bytes> spread() {
  Spread<bytes> m{};
  for (uint32_t v = 0; v < 3; v++)
    for (uint32_t i = 0; i < kVector; i++)
      m.mask[v][i] = static_cast<unsigned char>((kVector * v + i) % bytes);
  return m;
}

template <uint32_t bytes, zelvo_repeat_routine tail>
void broadcast(void* destination, const void* source, uint32_t count, uint32_t scale) {
  static constexpr Spread<bytes> m = spread<bytes>();
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  const uint32_t block = bytes * scale, vectors = (block + kVector - 1) / kVector;
  // Pixels whose stores, rounded up to whole vectors, stay inside the output.
  const uint32_t reach = (vectors * kVector - block + block - 1) / block;
  const uint32_t stored = count > reach ? count - reach : 0;
  const __m128i m0 = _mm_load_si128(reinterpret_cast<const __m128i*>(m.mask[0]));
  const __m128i m1 = _mm_load_si128(reinterpret_cast<const __m128i*>(m.mask[1]));
  const __m128i m2 = _mm_load_si128(reinterpret_cast<const __m128i*>(m.mask[2]));
  for (uint32_t i = 0; i < stored; i++, s += bytes, d += block) {
    const __m128i pixel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i v0 = _mm_shuffle_epi8(pixel, m0), v1 = _mm_shuffle_epi8(pixel, m1),
                  v2 = _mm_shuffle_epi8(pixel, m2);
    unsigned char* out = d;
    uint32_t v = 0;
    for (; v + 3 <= vectors; v += 3, out += 3 * kVector) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kVector), v1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * kVector), v2);
    }
    if (v < vectors)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v0);
    if (v + 1 < vectors)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kVector), v1);
  }
  tail(d, s, count - stored, scale);
}

// Whole periods; the pixels short of one go to the broadcast stores.
template <uint32_t bytes, uint32_t scale, zelvo_repeat_routine tail>
void repeat(void* destination, const void* source, uint32_t count, uint32_t) {
  using P = Period<bytes, scale>;
  static constexpr P p = period<bytes, scale>();
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  for (; count >= P::kPixels; count -= P::kPixels, s += P::kPixels * bytes, d += P::kOutput) {
    for (uint32_t v = 0; v < P::kVectors; v++) {
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p.offset[v]));
      const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(p.mask[v]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + kVector * v), _mm_shuffle_epi8(in, mask));
    }
  }
  broadcast<bytes, tail>(d, s, count, scale);
}

// Scales 5 to 16 (and any other) by the scale's own period.
template <uint32_t bytes, zelvo_repeat_routine tail>
void repeatWide(void* d, const void* s, uint32_t count, uint32_t scale) {
  if (!withScale<5, 16>(
          scale, [&](auto n) { repeat<bytes, decltype(n)::value, tail>(d, s, count, scale); }))
    broadcast<bytes, tail>(d, s, count, scale);
}

}  // namespace

#define ZELVO_REPEATS(bytes)                                                                 \
  void ssse3_repeat_##bytes##_x2(void* d, const void* s, uint32_t count, uint32_t scale) {   \
    repeat<bytes, 2, portable_repeat_##bytes##_x2>(d, s, count, scale);                      \
  }                                                                                          \
  void ssse3_repeat_##bytes##_x3(void* d, const void* s, uint32_t count, uint32_t scale) {   \
    repeat<bytes, 3, portable_repeat_##bytes##_x3>(d, s, count, scale);                      \
  }                                                                                          \
  void ssse3_repeat_##bytes##_x4(void* d, const void* s, uint32_t count, uint32_t scale) {   \
    repeat<bytes, 4, portable_repeat_##bytes##_x4>(d, s, count, scale);                      \
  }                                                                                          \
  void ssse3_repeat_##bytes##_wide(void* d, const void* s, uint32_t count, uint32_t scale) { \
    repeatWide<bytes, portable_repeat_##bytes##_wide>(d, s, count, scale);                   \
  }
ZELVO_REPEATS(2)
ZELVO_REPEATS(3)
ZELVO_REPEATS(4)
