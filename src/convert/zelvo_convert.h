/* Pixel converters: one row of 0x00RRGGBB picture pixels into a frame-buffer layout. */
#ifndef ZELVO_CONVERT_H
#define ZELVO_CONVERT_H

#include <stdint.h>

#ifndef ZELVO_EXPORT
#define ZELVO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Converts count pixels from source into destination; neither needs alignment. */
typedef void (*zelvo_converter)(const void* source, void* destination, uint32_t count);

/* 32-bit copy: B, G, R, source byte 3. */
ZELVO_EXPORT void zelvo_convert_32_to_32_rgb888(const void* source, void* destination, uint32_t count);
/* 32-bit, red and blue exchanged: R, G, B, 0. */
ZELVO_EXPORT void zelvo_convert_32_to_32_bgr888(const void* source, void* destination, uint32_t count);
/* 24-bit: B, G, R. */
ZELVO_EXPORT void zelvo_convert_32_to_24_rgb888(const void* source, void* destination, uint32_t count);
/* 24-bit, red and blue exchanged: R, G, B. */
ZELVO_EXPORT void zelvo_convert_32_to_24_bgr888(const void* source, void* destination, uint32_t count);
/* 16-bit words, low byte first: R5 G6 B5, B5 G6 R5, 0 R5 G5 B5, 0 B5 G5 R5 from the top bit down. */
ZELVO_EXPORT void zelvo_convert_32_to_16_rgb565(const void* source, void* destination, uint32_t count);
ZELVO_EXPORT void zelvo_convert_32_to_16_bgr565(const void* source, void* destination, uint32_t count);
ZELVO_EXPORT void zelvo_convert_32_to_16_rgb555(const void* source, void* destination, uint32_t count);
ZELVO_EXPORT void zelvo_convert_32_to_16_bgr555(const void* source, void* destination, uint32_t count);

/* The converter for a color_space code of the platform, or null when the code is not served. */
ZELVO_EXPORT zelvo_converter zelvo_request_converter(int32_t format);

#ifdef __cplusplus
}
#endif

#endif
