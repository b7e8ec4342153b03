// What the AVX-512 row, repeat and block-row routines share: masks of a row's first bytes and
// pixels, the 16-bit words and the period of repeated pixels. Included only by files built
// with the AVX-512 flags; everything here has internal linkage, so no other file's code can be
// merged with it.
#ifndef ZELVO_AVX512_SHARED_H
#define ZELVO_AVX512_SHARED_H

#include <immintrin.h>

#include <stdint.h>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the unused source of its unmasked byte-permute intrinsics, an undefined
// register, for an uninitialised value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// The first n lanes (all of them from 64 bytes or 16 pixels on). Built as 64-bit values, which
// the 32-bit build loads into the mask registers from memory.
inline __mmask64 first_bytes(uint32_t n) {
  return n >= 64 ? ~0ull : (1ull << n) - 1;
}
inline __mmask16 first_dwords(uint32_t n) {
  return static_cast<__mmask16>(n >= 16 ? 0xFFFF : (1u << n) - 1);
}

// The first n of the 16 pixels at p, zero for the rest; nothing past them is read.
inline __m512i load_pixels(const unsigned char* p, uint32_t n) {
  return _mm512_maskz_loadu_epi32(first_dwords(n), p);
}

// What is left of n after the first `done`, 0 when that is all.
inline uint32_t after(uint32_t n, uint32_t done) {
  return n > done ? n - done : 0;
}

// --- 16-bit words ---------------------------------------------------------------------------
//
// Each byte of a word is two bit fields of its pixel: the low bits from one 8-bit window
// (x), the high bits from another (y), e.g. the low byte of R5 G6 B5 is blue's top five bits
// (pixel bits 3-7) under green's bits 2-4 (pixel bits 10-12). The bit-field byte shuffle
// (vpmultishiftqb) cuts both windows of both pixels of a 64-bit lane at once: x windows into
// the lane's bytes 0-3, y windows into 4-7. Two byte permutes gather the x and the y bytes
// of 32 pixels (two registers) into one register each, and a bit select joins them.
struct Fields16 {
  unsigned char x_low, x_high, y_low, y_high;  // first pixel bit of each window
  unsigned char x_bits_low, x_bits_high;       // the bits a byte takes from its x window
  unsigned char keep_high;                     // the bits of the high byte that are used
};

// Windows x low, x high, y low, y high; x bits of the low and high byte; used high bits.
constexpr Fields16 kRgb565{3, 13, 5, 16, 0x1F, 0x07, 0xFF};  // B5 | G6 << 5 | R5 << 11
constexpr Fields16 kBgr565{19, 13, 5, 0, 0x1F, 0x07, 0xFF};  // R5 | G6 << 5 | B5 << 11
constexpr Fields16 kRgb555{3, 14, 6, 17, 0x1F, 0x03, 0x7F};  // B5 | G5 << 5 | R5 << 10
constexpr Fields16 kBgr555{19, 14, 6, 1, 0x1F, 0x03, 0x7F};  // R5 | G5 << 5 | B5 << 10

struct alignas(64) ByteTable {
  unsigned char b[64];
};
inline __m512i table(const ByteTable& t) {
  return _mm512_load_si512(t.b);
}

// Byte j of the gathered register: word j / 2 (pixels 0-15 from the first register, 16-31
// from the second), its byte j % 2 among the x bytes (bytes 0-3 of a lane) or, 4 on, the y.
constexpr ByteTable gather16(unsigned y) {
  ByteTable t{};
  for (unsigned j = 0; j < 64; ++j)
    t.b[j] = static_cast<unsigned char>(j / 32 * 64 + j % 32 / 4 * 8 + j % 4 + y);
  return t;
}
constexpr ByteTable kGatherX = gather16(0), kGatherY = gather16(4);

// The window starts of one 64-bit lane: its two pixels' words, each byte in the order stored
// (big: high byte first), x windows then y windows.
constexpr uint64_t windows(const Fields16& f, bool big) {
  const uint64_t xa = big ? f.x_high : f.x_low, xb = big ? f.x_low : f.x_high;
  const uint64_t ya = big ? f.y_high : f.y_low, yb = big ? f.y_low : f.y_high;
  return xa | xb << 8 | (xa + 32) << 16 | (xb + 32) << 24 | ya << 32 | yb << 40 | (ya + 32) << 48 |
         (yb + 32) << 56;
}

// The same order for the 16 bits of a word.
constexpr int32_t word_bits(unsigned char low, unsigned char high, bool big) {
  const uint32_t word = big ? uint32_t{low} << 8 | high : uint32_t{high} << 8 | low;
  return static_cast<int32_t>(word | word << 16);
}

// The constants of one layout's words.
struct Words16 {
  __m512i cut, gx, gy, fromX, keep;
};

template <const Fields16& f, bool big>
Words16 words16() {
  return {_mm512_set1_epi64(static_cast<long long>(windows(f, big))), table(kGatherX),
          table(kGatherY), _mm512_set1_epi32(word_bits(f.x_bits_low, f.x_bits_high, big)),
          _mm512_set1_epi32(word_bits(0xFF, f.keep_high, big))};
}

// 32 pixels in two registers to their 32 words in one. everyBit: the layout uses all 16 bits
// of its word, so the unused ones need no clearing (a body that serves every layout clears them
// whatever the layout).
template <bool everyBit>
__m512i words(const Words16& c, __m512i a, __m512i b) {
  const __m512i ca = _mm512_multishift_epi64_epi8(c.cut, a),
                cb = _mm512_multishift_epi64_epi8(c.cut, b);
  const __m512i x = _mm512_permutex2var_epi8(ca, c.gx, cb),
                y = _mm512_permutex2var_epi8(ca, c.gy, cb);
  const __m512i w = _mm512_ternarylogic_epi32(x, y, c.fromX, 0xE4);  // fromX ? x : y
  return everyBit ? w : _mm512_and_si512(w, c.keep);
}

// --- repeated pixels --------------------------------------------------------------------------
//
// Pixels of `bytes` bytes each written `scale` times repeat with a period of whole blocks and
// whole 64-byte vectors. Each vector of the period is one load of the pixels it needs, which
// are `from` bytes apart where they are read (the pixels themselves, or the 4-byte picture
// pixels they are made from), and one byte permute, which takes any of the 64 bytes loaded.
template <uint32_t bytes, uint32_t scale, uint32_t from>
struct Period {
  static constexpr uint32_t kVector = 64;
  static constexpr uint32_t kBlock = bytes * scale;  // one pixel's output
  static constexpr uint32_t output() {
    uint32_t p = kBlock;
    while (p % kVector != 0)
      p += kBlock;
    return p;
  }
  static constexpr uint32_t kOutput = output();  // bytes
  static constexpr uint32_t kPixels = kOutput / kBlock;
  static constexpr uint32_t kVectors = kOutput / kVector;
  uint32_t offset[kVectors];  // where each vector's load starts, bytes into the period's pixels
  uint32_t reach;             // the bytes from the period's first pixel that its loads read
  alignas(64) unsigned char index[kVectors][kVector];
};

template <uint32_t bytes, uint32_t scale, uint32_t from>
constexpr Period<bytes, scale, from> period() {
  using P = Period<bytes, scale, from>;
  P p{};
  for (uint32_t v = 0; v < P::kVectors; v++) {
    const uint32_t first = P::kVector * v / P::kBlock * from;
    p.offset[v] = first;
    p.reach = first + P::kVector;
    for (uint32_t i = 0; i < P::kVector; i++) {
      const uint32_t o = P::kVector * v + i;
      p.index[v][i] = static_cast<unsigned char>(o / P::kBlock * from + o % bytes - first);
    }
  }
  return p;
}

}  // namespace

#endif
