// The scalar twins: one routine in plain C++ per layout, one pixel a step. They are the portable
// level, the tail of every wider level (each fast routine does whole blocks and leaves the rest
// to its twin) and the reference the fast routines are tested against. Compiled without any
// instruction-set option. The channels come from each pixel as a host-order word, never from
// its bytes in memory, so a big-endian host writes the same bytes as a little-endian one.
#include <cstring>

#include "convert_routines.h"

namespace {

inline uint32_t load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Writes each pixel's word of `bytes` bytes through pack, low byte first or high byte first.
template <unsigned bytes, bool big, typename Pack>
void convert(void* destination, const void* source, uint32_t count, Pack pack) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  for (uint32_t i = 0; i < count; ++i, s += 4, d += bytes) {
    const uint32_t word = pack(load32(s));
    for (unsigned b = 0; b < bytes; ++b)
      d[big ? bytes - 1 - b : b] = static_cast<unsigned char>(word >> (8 * b));
  }
}

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

uint32_t whole(uint32_t p) {
  return p;
}
// R, G, B as the word 0xBBGGRR, written low byte first; byte 3 cleared.
uint32_t exchanged(uint32_t p) {
  return ((p << 16) & 0xFF0000) | (p & 0x00FF00) | ((p >> 16) & 0x0000FF);
}
uint32_t rgb565(uint32_t p) {
  return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
}
uint32_t bgr565(uint32_t p) {
  return ((p << 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 19) & 0x001F);
}
uint32_t rgb555(uint32_t p) {
  return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
}
uint32_t bgr555(uint32_t p) {
  return ((p << 7) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 19) & 0x001F);
}

}  // namespace

void portable_memcpy(void* destination, const void* source, uint32_t count) {
  std::memcpy(destination, source, count - count % 4);
}

// Where the host stores words low byte first, the picture already is this layout.
void portable_convert_32_to_32_rgb888(void* destination, const void* source, uint32_t count) {
  if (kLittleEndianHost) {
    std::memcpy(destination, source, size_t{count} * 4);
    return;
  }
  convert<4, false>(destination, source, count, whole);
}

// Where the host stores words high byte first, the picture already is this layout.
void portable_convert_32_to_32_rgb888_be(void* destination, const void* source, uint32_t count) {
  if (!kLittleEndianHost) {
    std::memcpy(destination, source, size_t{count} * 4);
    return;
  }
  convert<4, true>(destination, source, count, whole);
}

ZELVO_ROUTINE(portable_convert_32_to_32_bgr888, convert<4, false>(d, s, n, exchanged))

ZELVO_ROUTINE(portable_convert_32_to_24_rgb888, convert<3, false>(d, s, n, whole))

ZELVO_ROUTINE(portable_convert_32_to_24_bgr888, convert<3, false>(d, s, n, exchanged))

ZELVO_ROUTINE(portable_convert_32_to_16_rgb565, convert<2, false>(d, s, n, rgb565))

ZELVO_ROUTINE(portable_convert_32_to_16_rgb565_be, convert<2, true>(d, s, n, rgb565))

ZELVO_ROUTINE(portable_convert_32_to_16_bgr565, convert<2, false>(d, s, n, bgr565))

ZELVO_ROUTINE(portable_convert_32_to_16_rgb555, convert<2, false>(d, s, n, rgb555))

ZELVO_ROUTINE(portable_convert_32_to_16_rgb555_be, convert<2, true>(d, s, n, rgb555))

ZELVO_ROUTINE(portable_convert_32_to_16_bgr555, convert<2, false>(d, s, n, bgr555))

namespace {

// Each of count pixels of `bytes` bytes written `scale` times (a scale of 0: the argument's).
template <unsigned bytes, unsigned fixed>
void repeat(void* destination, const void* source, uint32_t count, uint32_t given) {
  const uint32_t scale = fixed ? fixed : given;
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  for (uint32_t i = 0; i < count; ++i, s += bytes)
    for (uint32_t r = 0; r < scale; ++r, d += bytes)
      std::memcpy(d, s, bytes);
}

}  // namespace

void portable_repeat_1_x2(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<1, 2>(d, s, count, scale);
}
void portable_repeat_1_x3(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<1, 3>(d, s, count, scale);
}
void portable_repeat_1_x4(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<1, 4>(d, s, count, scale);
}
void portable_repeat_1_wide(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<1, 0>(d, s, count, scale);
}
void portable_repeat_2_x2(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<2, 2>(d, s, count, scale);
}
void portable_repeat_2_x3(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<2, 3>(d, s, count, scale);
}
void portable_repeat_2_x4(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<2, 4>(d, s, count, scale);
}
void portable_repeat_2_wide(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<2, 0>(d, s, count, scale);
}
void portable_repeat_3_x2(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<3, 2>(d, s, count, scale);
}
void portable_repeat_3_x3(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<3, 3>(d, s, count, scale);
}
void portable_repeat_3_x4(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<3, 4>(d, s, count, scale);
}
void portable_repeat_3_wide(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<3, 0>(d, s, count, scale);
}
void portable_repeat_4_x2(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<4, 2>(d, s, count, scale);
}
void portable_repeat_4_x3(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<4, 3>(d, s, count, scale);
}
void portable_repeat_4_x4(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<4, 4>(d, s, count, scale);
}
void portable_repeat_4_wide(void* d, const void* s, uint32_t count, uint32_t scale) {
  repeat<4, 0>(d, s, count, scale);
}
