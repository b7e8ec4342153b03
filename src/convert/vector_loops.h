// The loops the block routines of every vector width share: runs of whole vectors, four at a
// time, each loaded, turned and put, and the copy of a run by whole vectors; with the loads and
// stores of each width the file's instruction set has. Everything here has internal linkage:
// each file compiles it for its own instruction set alone, so no code of one can stand in for
// another's.
#ifndef ZELVO_VECTOR_LOOPS_H
#define ZELVO_VECTOR_LOOPS_H

#include <immintrin.h>

#include <stddef.h>
#include <stdint.h>

namespace {

// The vectors of a width: the type, its bytes, unaligned loads and stores, and non-temporal
// stores to an address aligned to the vector; one row a width the file's instruction set has.
#define ZELVO_VECTORS(name, type, loadu, storeu, streamed) \
  struct name {                                            \
    using Vector = type;                                   \
    static constexpr uint32_t kBytes = sizeof(type);       \
    static Vector load(const unsigned char* p) {           \
      return loadu(reinterpret_cast<const type*>(p));      \
    }                                                      \
    static void store(unsigned char* p, Vector v) {        \
      storeu(reinterpret_cast<type*>(p), v);               \
    }                                                      \
    static void stream(unsigned char* p, Vector v) {       \
      streamed(reinterpret_cast<type*>(p), v);             \
    }                                                      \
  };
#ifdef __SSE2__
ZELVO_VECTORS(Vec128, __m128i, _mm_loadu_si128, _mm_storeu_si128, _mm_stream_si128)
#endif
#ifdef __AVX2__
ZELVO_VECTORS(Vec256, __m256i, _mm256_loadu_si256, _mm256_storeu_si256, _mm256_stream_si256)
#endif
#ifdef __AVX512F__
ZELVO_VECTORS(Vec512, __m512i, _mm512_loadu_si512, _mm512_storeu_si512, _mm512_stream_si512)
#endif
#undef ZELVO_VECTORS

// The byte shuffle within each 16-byte lane, at the widths the file's instruction set has it.
#ifdef __SSSE3__
inline __m128i shuffleBytes(__m128i v, __m128i mask) {
  return _mm_shuffle_epi8(v, mask);
}
#endif
#ifdef __AVX2__
inline __m256i shuffleBytes(__m256i v, __m256i mask) {
  return _mm256_shuffle_epi8(v, mask);
}
#endif

// What a loop does to each vector: nothing (a copy), or a routine's own turn.
struct Same {
  template <typename Vector>
  Vector operator()(Vector v) const {
    return v;
  }
};

// How a loop puts each vector: an ordinary store, or a non-temporal one.
template <typename V>
struct Store {
  void operator()(unsigned char* p, typename V::Vector v) const { V::store(p, v); }
};
template <typename V>
struct Stream {
  void operator()(unsigned char* p, typename V::Vector v) const { V::stream(p, v); }
};

// Whole groups of four vectors of source while `left` bytes last, each loaded and turned, all
// four then put by `put` as `out` bytes; d, s and left move past them. The loop runs on copies
// of its own, so that no store can be taken to change them.
template <typename V, uint32_t out, typename Turn, typename Put>
void groupsOfFour(unsigned char*& d, const unsigned char*& s, uint32_t& left, Turn turn, Put put) {
  constexpr uint32_t k = V::kBytes;
  unsigned char* to = d;
  const unsigned char* from = s;
  uint32_t n = left;
  for (; n >= 4 * k; n -= 4 * k, from += 4 * k, to += out) {
    const typename V::Vector a = turn(V::load(from)), b = turn(V::load(from + k)),
                             c = turn(V::load(from + 2 * k)), e = turn(V::load(from + 3 * k));
    put(to, a, b, c, e);
  }
  d = to, s = from, left = n;
}

// Whole groups of four vectors, each loaded, turned and put in its place.
template <typename V, typename Turn, typename Put>
void fourVectors(unsigned char*& d, const unsigned char*& s, uint32_t& left, Turn turn, Put put) {
  constexpr uint32_t k = V::kBytes;
  using Vector = typename V::Vector;
  groupsOfFour<V, 4 * k>(d, s, left, turn,
                         [&](unsigned char* to, Vector a, Vector b, Vector c, Vector e) {
                           put(to, a);
                           put(to + k, b);
                           put(to + 2 * k, c);
                           put(to + 3 * k, e);
                         });
}

// The same, then single vectors: less than a vector is left.
template <typename V, typename Turn, typename Put>
void eachVector(unsigned char*& d, const unsigned char*& s, uint32_t& left, Turn turn, Put put) {
  fourVectors<V>(d, s, left, turn, put);
  unsigned char* to = d;
  const unsigned char* from = s;
  uint32_t n = left;
  for (; n >= V::kBytes; n -= V::kBytes, from += V::kBytes, to += V::kBytes)
    put(to, turn(V::load(from)));
  d = to, s = from, left = n;
}

// Pixels of 4 bytes, each vector's bytes shuffled within their lanes by `mask`: whole vectors,
// four at a time, then the rest through the layout's scalar twin.
template <typename V>
void shuffleEach(void* destination, const void* source, uint32_t count, typename V::Vector mask,
                 void (*twin)(void*, const void*, uint32_t)) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t left = 4 * count;
  eachVector<V>(
      d, s, left, [&](typename V::Vector v) { return shuffleBytes(v, mask); }, Store<V>{});
  if (left > 0)
    twin(d, s, left / 4);
}

// Pixels to 16-bit words: each four vectors of pixels become two of words, `pair` making one
// of two; then a vector of pixels at a time becomes half a vector, which `half` stores; then the
// rest goes through the layout's scalar twin.
template <typename V, typename Pair, typename Half>
void wordsEach(void* destination, const void* source, uint32_t count, Pair pair, Half half,
               void (*twin)(void*, const void*, uint32_t)) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  using Vector = typename V::Vector;
  uint32_t left = 4 * count;
  groupsOfFour<V, 2 * V::kBytes>(d, s, left, Same{},
                                 [&](unsigned char* to, Vector a, Vector b, Vector c, Vector e) {
                                   V::store(to, pair(a, b));
                                   V::store(to + V::kBytes, pair(c, e));
                                 });
  for (; left >= V::kBytes; left -= V::kBytes, s += V::kBytes, d += V::kBytes / 2)
    half(d, V::load(s));
  if (left > 0)
    twin(d, s, left / 4);
}

#ifdef __SSE2__
// Pixels to 3 bytes each, by a turn that leaves four pixels' 12 bytes at the bottom of a 16-byte
// register (zero above): blocks of 16 joined into three 16-byte stores, then 4 pixels into
// 8 + 4 bytes, then the rest through the layout's scalar twin.
template <typename Turn>
void threeBytesEach(void* destination, const void* source, uint32_t count, Turn turn,
                    void (*twin)(void*, const void*, uint32_t)) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t left = 4 * count;
  groupsOfFour<Vec128, 48>(
      d, s, left, turn, [](unsigned char* to, __m128i a, __m128i b, __m128i c, __m128i e) {
        Vec128::store(to, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        Vec128::store(to + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        Vec128::store(to + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
      });
  for (; left >= 16; left -= 16, s += 16, d += 12) {
    const __m128i a = turn(Vec128::load(s));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), a);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(a, 8)));
    __builtin_memcpy(d + 8, &last, 4);
  }
  if (left > 0)
    twin(d, s, left / 4);
}
#endif

// Defines a level's six 16-bit routines, isa_convert_32_to_16_..., from the file's
// convert_16<Words, big>(d, s, n, multiplier, twin) and its words565 and words555, whose one
// multiply-add places blue and red (AND 0xF8) where the multiplier says: 4 puts a colour in bits
// 5-9 and 0x2000 in bits 16-20 of the 5-6-5 word, 8 and 0x2000 in bits 6-10 and 16-20 of the
// 5-5-5 one.
#define ZELVO_ROUTINES_16(isa)                                                               \
  ZELVO_ROUTINE(isa##_convert_32_to_16_rgb565,                                               \
                convert_16<words565>(d, s, n, 0x20000004, portable_convert_32_to_16_rgb565)) \
  ZELVO_ROUTINE(                                                                             \
      isa##_convert_32_to_16_rgb565_be,                                                      \
      convert_16<words565, true>(d, s, n, 0x20000004, portable_convert_32_to_16_rgb565_be))  \
  ZELVO_ROUTINE(isa##_convert_32_to_16_bgr565,                                               \
                convert_16<words565>(d, s, n, 0x00042000, portable_convert_32_to_16_bgr565)) \
  ZELVO_ROUTINE(isa##_convert_32_to_16_rgb555,                                               \
                convert_16<words555>(d, s, n, 0x20000008, portable_convert_32_to_16_rgb555)) \
  ZELVO_ROUTINE(                                                                             \
      isa##_convert_32_to_16_rgb555_be,                                                      \
      convert_16<words555, true>(d, s, n, 0x20000008, portable_convert_32_to_16_rgb555_be))  \
  ZELVO_ROUTINE(isa##_convert_32_to_16_bgr555,                                               \
                convert_16<words555>(d, s, n, 0x00082000, portable_convert_32_to_16_bgr555))

// A copy of n bytes, at least a vector's: the first vector, then whole vectors from the
// destination's next vector boundary, then the last vector ending at the last byte, overlapping
// what came before rather than running past it.
template <typename V>
void copyByVectors(unsigned char* d, const unsigned char* s, uint32_t n) {
  unsigned char* const end = d + n;
  const unsigned char* const sourceEnd = s + n;
  V::store(d, V::load(s));
  const uint32_t head =
      V::kBytes - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d) % V::kBytes);
  d += head, s += head, n -= head;
  eachVector<V>(d, s, n, Same{}, Store<V>{});
  if (n > 0)
    V::store(end - V::kBytes, V::load(sourceEnd - V::kBytes));
}

}  // namespace

#endif
