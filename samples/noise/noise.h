/* Grey noise from a 31-bit shift register with feedback from bits 0 and 3, one step a
 * pixel. Bit 31 of the seed is never set, so the signed shifts act as logical ones. */
#ifndef NOISE_H
#define NOISE_H

#include <stdint.h>

enum { NOISE_WIDTH = 320, NOISE_HEIGHT = 200 };

static const int32_t NOISE_FIRST_SEED = 0x12345;

/* Advances the seed one step and returns the grey level (0..255) it gives. */
static inline int32_t noise_step(int32_t* seed) {
  int32_t noise = *seed >> 3;
  noise = noise ^ *seed;
  int32_t carry = noise & 1;
  noise = noise >> 1;
  *seed = (*seed >> 1) | (carry << 30);
  return noise & 0xFF;
}

/* Fills count pixels with grey levels in blue, green and red, continuing from *seed. */
static inline void noise_fill(uint32_t* pixel, int32_t count, int32_t* seed) {
  for (int32_t index = 0; index < count; index++)
    pixel[index] = (uint32_t)noise_step(seed) * 0x010101u;
}

#endif
