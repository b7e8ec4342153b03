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

/* The platform's color_space codes of the eight served screen formats, and each one's bytes in
   ascending address order for the pixel R, G, B (-: the picture's byte 3). Every layout is
   defined by addresses, whatever the host's byte order. */
enum {
  ZELVO_RGB32 = 0x0008,     /* B, G, R, - */
  ZELVO_RGB32_BIG = 0x1008, /* -, R, G, B */
  ZELVO_RGB24 = 0x0003,     /* B, G, R */
  ZELVO_RGB24_BIG = 0x1003, /* R, G, B */
  ZELVO_RGB16 = 0x0005,     /* the word R5 G6 B5 (top bit down), low byte first */
  ZELVO_RGB16_BIG = 0x1005, /* the same word, high byte first */
  ZELVO_RGB15 = 0x0010,     /* the word 0 R5 G5 B5, low byte first */
  ZELVO_RGB15_BIG = 0x1010  /* the same word, high byte first */
};

/* Converts count pixels from source into destination; neither needs alignment. The source is
   count 32-bit words 0x00RRGGBB in the host's byte order. Any count is converted whole, up to
   2^32 - 1 pixels: 4 x count bytes read and count pixels of the layout written. Source and
   destination must not overlap, unless they start at the same byte (in place: each pixel's
   bytes are read before any written over them). */
typedef void (*zelvo_converter)(const void* source, void* destination, uint32_t count);

/* 32-bit copy: B, G, R, source byte 3 (ZELVO_RGB32). */
ZELVO_EXPORT void zelvo_convert_32_to_32_rgb888(const void* source, void* destination,
                                                uint32_t count);
/* 32-bit, the same word high byte first: source byte 3, R, G, B (ZELVO_RGB32_BIG). */
ZELVO_EXPORT void zelvo_convert_32_to_32_rgb888_be(const void* source, void* destination,
                                                   uint32_t count);
/* 32-bit, red and blue exchanged: R, G, B, 0. */
ZELVO_EXPORT void zelvo_convert_32_to_32_bgr888(const void* source, void* destination,
                                                uint32_t count);
/* 24-bit: B, G, R (ZELVO_RGB24). */
ZELVO_EXPORT void zelvo_convert_32_to_24_rgb888(const void* source, void* destination,
                                                uint32_t count);
/* 24-bit, red and blue exchanged: R, G, B, which is also the word high byte first
 * (ZELVO_RGB24_BIG). */
ZELVO_EXPORT void zelvo_convert_32_to_24_bgr888(const void* source, void* destination,
                                                uint32_t count);
/* 16-bit words, low byte first: R5 G6 B5 (ZELVO_RGB16), B5 G6 R5, 0 R5 G5 B5 (ZELVO_RGB15),
   0 B5 G5 R5 from the top bit down. */
ZELVO_EXPORT void zelvo_convert_32_to_16_rgb565(const void* source, void* destination,
                                                uint32_t count);
ZELVO_EXPORT void zelvo_convert_32_to_16_bgr565(const void* source, void* destination,
                                                uint32_t count);
ZELVO_EXPORT void zelvo_convert_32_to_16_rgb555(const void* source, void* destination,
                                                uint32_t count);
ZELVO_EXPORT void zelvo_convert_32_to_16_bgr555(const void* source, void* destination,
                                                uint32_t count);
/* 16-bit words R5 G6 B5 (ZELVO_RGB16_BIG) and 0 R5 G5 B5 (ZELVO_RGB15_BIG), high byte first. */
ZELVO_EXPORT void zelvo_convert_32_to_16_rgb565_be(const void* source, void* destination,
                                                   uint32_t count);
ZELVO_EXPORT void zelvo_convert_32_to_16_rgb555_be(const void* source, void* destination,
                                                   uint32_t count);

/* The converter for a color_space code of the platform (one of the ZELVO_ codes above), or null
   when the code is not served. */
ZELVO_EXPORT zelvo_converter zelvo_request_converter(int32_t format);

/* Converts a rectangle of width x height pixels into the layout of the code format, as that
   code's converter would row by row: source row y starts at source + y * source_pitch_bytes,
   destination row y at destination + y * destination_pitch_bytes (a pitch may be negative, 0
   or leave rows unaligned). Only the rectangle's bytes are read and written. Returns 1; returns
   0 and writes nothing when the code is not served. A width or height of 0 writes nothing.
   Widths and heights up to 2^32 - 1 pixels each are converted whole, as far as the rows fit
   in memory. Source and destination must not overlap,
   unless they start at the same byte with the same pitch, or with rows without gaps on both
   sides (in place).
   At the AVX-512 level, a rectangle whose bytes read plus written exceed half the processor's
   last-level cache is written with streaming stores, which bypass the caches. */
ZELVO_EXPORT int32_t zelvo_convert_rect(int32_t format, const void* source,
                                        int32_t source_pitch_bytes, void* destination,
                                        int32_t destination_pitch_bytes, uint32_t width,
                                        uint32_t height);

/* The instruction-set level the converters run, chosen once for the processor: "portable",
   "mmx", "sse2", "ssse3", "avx2" or "avx512". */
ZELVO_EXPORT const char* zelvo_convert_level_name(void);

/* Converts a row scaled up by a whole factor: each source pixel becomes scale destination
   pixels. count is in destination pixels, any count up to 2^32 - 1 converted whole; phase (0
   to scale - 1) is how many destination pixels of the first source pixel's block lie before
   destination. Reads source pixels 0 to (phase + count - 1) / scale, nothing for a count of 0.
   Source and destination must not overlap (at scale 1, as the row converters). */
typedef void (*zelvo_scaled_converter)(const void* source, void* destination, uint32_t count,
                                       uint32_t phase);

/* The scaled converter for a color_space code (as zelvo_request_converter takes) and a scale
   from 1 to 16, or null when the code is not served or the scale is out of range. */
ZELVO_EXPORT zelvo_scaled_converter zelvo_request_scaled_converter(int32_t format, int32_t scale);

/* Converts a rectangle of a picture scaled up by a whole factor, as the scaled converter would
   row by row: width and height are in destination pixels; phase_x and phase_y (0 to scale - 1)
   are how many destination columns and rows of the first source pixel's block lie before the
   rectangle. Destination row y shows source row (phase_y + y) / scale. Each source row is
   converted once for the rows of its block that the rectangle holds (where the processor
   allows, each converted vector is stored to all of them at once; otherwise they are copied
   from a row in ordinary memory or converted again, whichever is faster for the layout); the
   destination is only written. Large rectangles stream as zelvo_convert_rect does. Returns 1;
   returns 0 and writes nothing for a code not served, a scale outside 1 to 16 or a phase not
   below the scale. Widths and heights up to 2^32 - 1 destination pixels each are converted
   whole, as far as the rows fit in memory. Source and destination must not overlap (at scale
   1, as zelvo_convert_rect). */
ZELVO_EXPORT int32_t zelvo_convert_rect_scaled(int32_t format, int32_t scale, uint32_t phase_x,
                                               uint32_t phase_y, const void* source,
                                               int32_t source_pitch_bytes, void* destination,
                                               int32_t destination_pitch_bytes, uint32_t width,
                                               uint32_t height);

#ifdef __cplusplus
}
#endif

#endif
