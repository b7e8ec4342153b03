// The block routines in AVX-512 (F, BW, VL and VBMI), sixteen pixels a register. Compiled with
// those sets enabled for this file and the other AVX-512 ones alone; the only headers it takes
// functions from (avx512_shared.h, vector_loops.h) keep them internal to each file. Every
// routine ends with masked loads and stores of the last partial block, so nothing
// outside the row is read or written and no scalar tail is needed. Each has a streaming twin,
// the same body with non-temporal stores straight from the registers for the whole cache lines
// of the destination; it leaves the store fence to its caller.
#include <immintrin.h>

#include "avx512_shared.h"
#include "convert_routines.h"
#include "vector_loops.h"

namespace {

constexpr auto load = Vec512::load;

bool lineAligned(const unsigned char* p) {
  return reinterpret_cast<uintptr_t>(p) % 64 == 0;
}

// Runs blocks with the stores a routine asks for: streamed where it streams and the head has
// brought the destination to a cache line (a 16- or 32-bit row at an address no pixel aligns
// never gets there, and keeps ordinary stores).
template <bool streaming, typename Blocks>
void runBlocks(const unsigned char* d, Blocks blocks) {
  if (streaming && lineAligned(d))
    blocks(Stream<Vec512>{});
  else
    blocks(Store<Vec512>{});
}

void store_bytes(unsigned char* p, __m512i v, uint32_t n) {
  _mm512_mask_storeu_epi8(p, first_bytes(n), v);
}

// The pixels of `bytes` bytes each that end at the destination's next 64-byte boundary (none
// when no whole pixel does): written first, they let every block store fill whole cache lines.
uint32_t head(const unsigned char* d, uint32_t bytes) {
  const uint32_t gap = (64 - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d) % 64)) % 64;
  if (bytes == 3)
    return gap * 43 % 64;  // 3 * 43 = 129, 1 more than a multiple of 64
  return gap % bytes ? 0 : gap / bytes;
}

// --- 16-bit words ---------------------------------------------------------------------------
//
// The words of 32 pixels at a time (avx512_shared.h), one 64-byte store.
template <const Fields16& f, bool big = false, bool streaming = false>
void convert_16(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  const Words16 c = words16<f, big>();
  auto convert = [&](__m512i a, __m512i b) { return words < f.keep_high == 0xFF > (c, a, b); };
  // Fewer than 32 pixels under masks.
  auto part = [&](unsigned char* to, const unsigned char* from, uint32_t n) {
    store_bytes(to, convert(load_pixels(from, n), load_pixels(from + 64, after(n, 16))), 2 * n);
  };
  uint32_t i = 0;
  if (count >= (streaming ? 32 : ZELVO_ALIGNED_ROW_PIXELS) && (i = head(d, 2)) > 0)
    part(d, s, i), s += 4 * i, d += 2 * i;
  runBlocks<streaming>(d, [&](auto put) {
    for (; i + 32 <= count; i += 32, s += 128, d += 64)
      put(d, convert(load(s), load(s + 64)));
  });
  if (i < count)
    part(d, s, count - i);
}

// --- 24-bit ---------------------------------------------------------------------------------
//
// 64 pixels (four registers) make 192 bytes (three): output register k takes its bytes from
// input registers k and k + 1 in one two-register byte permute.
constexpr ByteTable pack24(unsigned k, bool exchanged) {
  ByteTable t{};
  for (unsigned j = 0; j < 64; ++j) {
    const unsigned byte = 64 * k + j, pixel = byte / 3, channel = byte % 3;
    t.b[j] = static_cast<unsigned char>(4 * pixel + (exchanged ? 2 - channel : channel) - 64 * k);
  }
  return t;
}
constexpr ByteTable kPack24[2][3] = {{pack24(0, false), pack24(1, false), pack24(2, false)},
                                     {pack24(0, true), pack24(1, true), pack24(2, true)}};

template <bool streaming = false>
void convert_24(void* destination, const void* source, uint32_t count, bool exchanged) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  const ByteTable* pack = kPack24[exchanged];
  const __m512i p0 = table(pack[0]), p1 = table(pack[1]), p2 = table(pack[2]);
  // Fewer than 64 pixels under masks.
  auto part = [&](unsigned char* to, const unsigned char* from, uint32_t n) {
    const uint32_t bytes = 3 * n;
    const __m512i a = load_pixels(from, n), b = load_pixels(from + 64, after(n, 16));
    store_bytes(to, _mm512_permutex2var_epi8(a, p0, b), bytes);
    if (bytes <= 64)
      return;
    const __m512i c = load_pixels(from + 128, after(n, 32));
    store_bytes(to + 64, _mm512_permutex2var_epi8(b, p1, c), bytes - 64);
    if (bytes <= 128)
      return;
    store_bytes(to + 128, _mm512_permutex2var_epi8(c, p2, load_pixels(from + 192, after(n, 48))),
                bytes - 128);
  };
  uint32_t i = 0;
  if (count >= (streaming ? 64 : ZELVO_ALIGNED_ROW_PIXELS) && (i = head(d, 3)) > 0)
    part(d, s, i), s += 4 * i, d += 3 * i;
  runBlocks<streaming>(d, [&](auto put) {
    for (; i + 64 <= count; i += 64, s += 256, d += 192) {
      const __m512i a = load(s), b = load(s + 64), c = load(s + 128), e = load(s + 192);
      put(d, _mm512_permutex2var_epi8(a, p0, b));
      put(d + 64, _mm512_permutex2var_epi8(b, p1, c));
      put(d + 128, _mm512_permutex2var_epi8(c, p2, e));
    }
  });
  if (i < count)
    part(d, s, count - i);
}

// --- 32-bit ---------------------------------------------------------------------------------

// Up to 16 pixels shuffled under a mask.
void shuffle_pixels(unsigned char* d, const unsigned char* s, uint32_t n, __m512i shuffle) {
  const __mmask16 m = first_dwords(n);
  _mm512_mask_storeu_epi32(d, m, _mm512_shuffle_epi8(_mm512_maskz_loadu_epi32(m, s), shuffle));
}

// The pixels up to the destination's 64-byte boundary, blocks of 64 pixels, then of up to 16
// with masks, each register's bytes shuffled. A run too long for the L2 goes in 256-bit halves
// instead, from the first pixel (zelvo_convert_long_shuffle_pixels).
template <bool streaming = false>
void convert_32(void* destination, const void* source, uint32_t count, __m512i shuffle) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t i = 0;
  if (!streaming && count >= zelvo_convert_long_shuffle_pixels()) {
    // 32 pixels a step; the masked blocks below take the last 31 or fewer.
    const __m256i half = _mm512_castsi512_si256(shuffle);
    auto put = [&](uint32_t at) {
      const auto* from = reinterpret_cast<const __m256i*>(s + at);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + at),
                          _mm256_shuffle_epi8(_mm256_loadu_si256(from), half));
    };
    for (; i + 32 <= count; i += 32, s += 128, d += 128)
      put(0), put(32), put(64), put(96);
  } else if (count >= 64 && (i = head(d, 4)) > 0)
    shuffle_pixels(d, s, i, shuffle), s += 4 * i, d += 4 * i;
  uint32_t left = 4 * (count - i);
  runBlocks<streaming>(d, [&](auto put) {
    fourVectors<Vec512>(
        d, s, left, [&](__m512i v) { return _mm512_shuffle_epi8(v, shuffle); }, put);
  });
  i = count - left / 4;
  for (; i < count; i += 16, s += 64, d += 64)
    shuffle_pixels(d, s, count - i, shuffle);
}

// Red and blue exchanged, byte 3 cleared: R, G, B, 0. Bytes 2, 1, 0 and a zero of each word
// of a 16-byte lane, highest word first.
__m512i exchange32() {
  return _mm512_set4_epi32(0xFF0C0D0E, 0xFF08090A, 0xFF040506, 0xFF000102);
}

// Each word's bytes reversed: byte 3, R, G, B. Bytes 3, 2, 1, 0 of each word of a 16-byte
// lane, highest word first.
__m512i reverse32() {
  return _mm512_set4_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203);
}

}  // namespace

// Up to 64 bytes by one masked move; beyond, the first 64 bytes, then whole 64-byte stores
// from the next 64-byte boundary of the destination, and the last 64 bytes ending at the last
// word (overlapping what came before rather than running past it). From
// ZELVO_FAST_STRING_BYTES on, the processor's fast string copy where it has one.
void avx512_memcpy(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uint32_t n = count - count % 4;
  if (n >= ZELVO_FAST_STRING_BYTES && zelvo_cpu_fast_strings()) {
    size_t left = n;
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(left) : : "memory");
    return;
  }
  if (n <= 64) {
    const __mmask64 m = first_bytes(n);
    _mm512_mask_storeu_epi8(d, m, _mm512_maskz_loadu_epi8(m, s));
    return;
  }
  copyByVectors<Vec512>(d, s, n);
}

ZELVO_ROUTINE(avx512_convert_32_to_24_rgb888, convert_24(d, s, n, false))

ZELVO_ROUTINE(avx512_convert_32_to_24_bgr888, convert_24(d, s, n, true))

ZELVO_ROUTINE(avx512_convert_32_to_32_bgr888, convert_32(d, s, n, exchange32()))

ZELVO_ROUTINE(avx512_convert_32_to_32_rgb888_be, convert_32(d, s, n, reverse32()))

ZELVO_ROUTINE(avx512_convert_32_to_16_rgb565, convert_16<kRgb565>(d, s, n))

ZELVO_ROUTINE(avx512_convert_32_to_16_rgb565_be, convert_16<kRgb565, true>(d, s, n))

ZELVO_ROUTINE(avx512_convert_32_to_16_bgr565, convert_16<kBgr565>(d, s, n))

ZELVO_ROUTINE(avx512_convert_32_to_16_rgb555, convert_16<kRgb555>(d, s, n))

ZELVO_ROUTINE(avx512_convert_32_to_16_rgb555_be, convert_16<kRgb555, true>(d, s, n))

ZELVO_ROUTINE(avx512_convert_32_to_16_bgr555, convert_16<kBgr555>(d, s, n))

// The streaming twins. The copy: exactly count bytes, by masked moves up to the destination's
// next cache line and after its last whole one, streamed between. From
// ZELVO_STREAM_STRING_BYTES on, the processor's fast string copy where it has one: it too writes
// whole lines without reading them, and long runs go faster that way.
void avx512_stream_copy(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  if (count >= ZELVO_STREAM_STRING_BYTES && zelvo_cpu_fast_strings()) {
    size_t left = count;
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(left) : : "memory");
    return;
  }
  const uint32_t gap = (64 - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d) % 64)) % 64;
  const uint32_t first = gap < count ? gap : count;
  const __mmask64 m = first_bytes(first);
  _mm512_mask_storeu_epi8(d, m, _mm512_maskz_loadu_epi8(m, s));
  d += first, s += first, count -= first;
  eachVector<Vec512>(d, s, count, Same{}, Stream<Vec512>{});
  const __mmask64 last = first_bytes(count);
  _mm512_mask_storeu_epi8(d, last, _mm512_maskz_loadu_epi8(last, s));
}

ZELVO_ROUTINE(avx512_stream_convert_32_to_24_rgb888, convert_24<true>(d, s, n, false))

ZELVO_ROUTINE(avx512_stream_convert_32_to_24_bgr888, convert_24<true>(d, s, n, true))

ZELVO_ROUTINE(avx512_stream_convert_32_to_32_bgr888, convert_32<true>(d, s, n, exchange32()))

ZELVO_ROUTINE(avx512_stream_convert_32_to_32_rgb888_be, convert_32<true>(d, s, n, reverse32()))

ZELVO_ROUTINE(avx512_stream_convert_32_to_16_rgb565, convert_16<kRgb565, false, true>(d, s, n))

ZELVO_ROUTINE(avx512_stream_convert_32_to_16_rgb565_be, convert_16<kRgb565, true, true>(d, s, n))

ZELVO_ROUTINE(avx512_stream_convert_32_to_16_bgr565, convert_16<kBgr565, false, true>(d, s, n))

ZELVO_ROUTINE(avx512_stream_convert_32_to_16_rgb555, convert_16<kRgb555, false, true>(d, s, n))

ZELVO_ROUTINE(avx512_stream_convert_32_to_16_rgb555_be, convert_16<kRgb555, true, true>(d, s, n))

ZELVO_ROUTINE(avx512_stream_convert_32_to_16_bgr555, convert_16<kBgr555, false, true>(d, s, n))
