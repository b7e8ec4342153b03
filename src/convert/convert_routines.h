// Block routines behind the converters: (destination, source, count), no alignment needed on
// either pointer, nothing read or written outside the count. Internal to the library.
#ifndef ZELVO_CONVERT_ROUTINES_H
#define ZELVO_CONVERT_ROUTINES_H

#include <stdint.h>

#define ZELVO_INTERNAL __attribute__((visibility("hidden")))

#ifdef __cplusplus
extern "C" {
#endif

// Masks and multipliers of the MMX routines, each 32-bit value twice so that one
// register operation treats two pixels alike. Kept in this order, 8-byte aligned.
typedef struct mmx_constant_table {
    uint64_t mmx_mask_888;        // the three colour bytes
    uint64_t mmx_mask_blue5;      // top five bits of blue
    uint64_t mmx_mask_green6;     // top six bits of green
    uint64_t mmx_mask_red5;       // top five bits of red
    uint64_t mmx_mask_blue_red5;  // top five bits of blue (low 16-bit lane) and red (high lane)
    uint64_t mmx_mask_green5;     // top five bits of green
    uint64_t mmx_mul_rgb555;      // lane multipliers placing blue low, red high
    uint64_t mmx_mul_bgr555;      // lane multipliers placing red low, blue high
} mmx_constant_table;

ZELVO_INTERNAL extern const mmx_constant_table mmx_constants;

// Copies count - count % 4 bytes.
ZELVO_INTERNAL void mmx_memcpy(void* destination, const void* source, uint32_t count);
// Pixels to bytes B, G, R.
ZELVO_INTERNAL void mmx_convert_32_to_24_rgb888(void* destination, const void* source, uint32_t count);
// Pixels to 16-bit words, low byte first.
ZELVO_INTERNAL void mmx_convert_32_to_16_rgb565(void* destination, const void* source, uint32_t count);
ZELVO_INTERNAL void mmx_convert_32_to_16_bgr565(void* destination, const void* source, uint32_t count);
ZELVO_INTERNAL void mmx_convert_32_to_16_rgb555(void* destination, const void* source, uint32_t count);
ZELVO_INTERNAL void mmx_convert_32_to_16_bgr555(void* destination, const void* source, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
