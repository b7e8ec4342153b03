// Each layout as the plain loop a user would write, for the benchmark's "clang-loop" peer:
// built apart from the rest with clang -O3 -march=native, which vectorises it for this machine.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

extern "C" {

// Source words already have the destination's form, so n pixels are copied as n * 4 bytes, the
// unused top byte included. As with any memcpy, the two ranges must not overlap.
void plain_loop_rgb32(const uint32_t* s, uint8_t* d, size_t n) {
  memcpy(d, s, n * 4);
}

// Swaps the lowest and third bytes, keeps the second and clears the top one: 0x00112233 becomes
// 0x00332211.
void plain_loop_bgr32(const uint32_t* s, uint8_t* d, size_t n) {
  uint32_t* out = reinterpret_cast<uint32_t*>(d);
  for (size_t i = 0; i < n; ++i)
    out[i] = ((s[i] & 0xFF) << 16) | (s[i] & 0xFF00) | ((s[i] >> 16) & 0xFF);
}

// Stores each pixel low byte first and drops the top byte, so 0x112233 becomes 33 22 11 and d
// receives 3 * n bytes.
void plain_loop_rgb24(const uint32_t* s, uint8_t* d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    d[3 * i] = uint8_t(s[i]);
    d[3 * i + 1] = uint8_t(s[i] >> 8);
    d[3 * i + 2] = uint8_t(s[i] >> 16);
  }
}

// The same three bytes with the high one first: 0x112233 becomes 11 22 33.
void plain_loop_rgb24_big(const uint32_t* s, uint8_t* d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    d[3 * i] = uint8_t(s[i] >> 16);
    d[3 * i + 1] = uint8_t(s[i] >> 8);
    d[3 * i + 2] = uint8_t(s[i]);
  }
}

// The expression must refer to the pixel as p, the loop's local; its result is cut to 16 bits.
#define LOOP16(name, expression)                       \
  void name(const uint32_t* s, uint8_t* d, size_t n) { \
    uint16_t* out = reinterpret_cast<uint16_t*>(d);    \
    for (size_t i = 0; i < n; ++i) {                   \
      const uint32_t p = s[i];                         \
      out[i] = uint16_t(expression);                   \
    }                                                  \
  }
// Each field keeps its colour's top bits: 0xFF8040 gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
LOOP16(plain_loop_rgb16, ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F))
LOOP16(plain_loop_bgr16, ((p << 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 19) & 0x001F))
LOOP16(plain_loop_rgb15, ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F))
LOOP16(plain_loop_bgr15, ((p << 7) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 19) & 0x001F))
LOOP16(plain_loop_rgb16_big,
       __builtin_bswap16(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F)))
LOOP16(plain_loop_rgb15_big,
       __builtin_bswap16(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F)))

void plain_loop_rgb32_big(const uint32_t* s, uint8_t* d, size_t n) {
  uint32_t* out = reinterpret_cast<uint32_t*>(d);
  for (size_t i = 0; i < n; ++i)
    out[i] = __builtin_bswap32(s[i]);
}
}
