/* Pixel converters: rows and rectangles of 0x00RRGGBB pictures, or of 8-bit indices into a
   256-colour palette, into a frame-buffer layout, scaled up by whole factors. */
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

/* The 8-bit screens' codes: a byte a pixel. ZELVO_GRAY8 is the luma of Rec. 601 in 8.8 fixed
   point, (77 R + 150 G + 29 B + 128) >> 8: a grey (R = G = B) stays itself. ZELVO_CMAP8 is the
   screen's palette index of the pixel's 15-bit colour, read from the screen's index map of 32768
   bytes (the platform's color_map index_map: red's top five bits in bits 14-10 of the colour,
   green's in 9-5, blue's in 4-0). The calls that take no map serve ZELVO_GRAY8 and refuse
   ZELVO_CMAP8; zelvo_convert_rect_xy takes the map. */
enum { ZELVO_GRAY8 = 0x0002, ZELVO_CMAP8 = 0x0004 };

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

/* 8-bit luma (ZELVO_GRAY8). */
ZELVO_EXPORT void zelvo_convert_32_to_8_gray(const void* source, void* destination, uint32_t count);

/* The converter for a color_space code of the platform (one of the ZELVO_ codes above), or null
   when the code is not served (ZELVO_CMAP8 among them: its converter needs the screen's map). */
ZELVO_EXPORT zelvo_converter zelvo_request_converter(int32_t format);

/* Converts a rectangle of width x height pixels into the layout of the code format, as that
   code's converter would row by row: source row y starts at source + y * source_pitch_bytes,
   destination row y at destination + y * destination_pitch_bytes (a pitch may be negative, 0
   or leave rows unaligned). Only the rectangle's bytes are read and written. Returns 1; returns
   0 and writes nothing when the code is not served (ZELVO_CMAP8 among them:
   zelvo_convert_rect_xy takes its map). A width or height of 0 writes nothing.
   Widths and heights up to 2^32 - 1 pixels each are converted whole, as far as the rows fit
   in memory. Source and destination must not overlap,
   unless they start at the same byte with the same pitch, or with rows without gaps on both
   sides (in place).
   At the AVX-512 level, a rectangle of 2 to 4 bytes a pixel whose bytes read plus written exceed
   half the processor's last-level cache is written with streaming stores, which bypass the
   caches. */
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
   from 1 to 16, or null when the code is not served (ZELVO_CMAP8 among them) or the scale is out
   of range. */
ZELVO_EXPORT zelvo_scaled_converter zelvo_request_scaled_converter(int32_t format, int32_t scale);

/* Converts a rectangle of a picture scaled up by a whole factor, as the scaled converter would
   row by row: width and height are in destination pixels; phase_x and phase_y (0 to scale - 1)
   are how many destination columns and rows of the first source pixel's block lie before the
   rectangle. Destination row y shows source row (phase_y + y) / scale. Each source row is
   converted once for the rows of its block that the rectangle holds (where the processor
   allows, each converted vector is stored to all of them at once; otherwise they are copied
   from a row in ordinary memory or converted again, whichever is faster for the layout); the
   destination is only written. Large rectangles stream as zelvo_convert_rect does. Returns 1;
   returns 0 and writes nothing for a code not served (ZELVO_CMAP8 among them), a scale outside 1
   to 16 or a phase not below the scale. Widths and heights up to 2^32 - 1 destination pixels
   each are converted whole, as far as the rows fit in memory. Source and destination must not
   overlap (at scale 1, as zelvo_convert_rect). */
ZELVO_EXPORT int32_t zelvo_convert_rect_scaled(int32_t format, int32_t scale, uint32_t phase_x,
                                               uint32_t phase_y, const void* source,
                                               int32_t source_pitch_bytes, void* destination,
                                               int32_t destination_pitch_bytes, uint32_t width,
                                               uint32_t height);

/* Converts a rectangle of a picture into the layout of the code format, each axis scaled up by
   its own whole factor, as zelvo_convert_rect_scaled does for one factor: width and height are
   in destination pixels; phase_x (0 to scale_x - 1) and phase_y (0 to scale_y - 1) are how many
   destination columns and rows of the first source pixel's block lie before the rectangle.
   Destination row y shows source row (phase_y + y) / scale_y, column x source column
   (phase_x + x) / scale_x. Every code of this header is served; index_map is the screen's map for
   ZELVO_CMAP8 and unread for the others. Factors 1 and 1 are zelvo_convert_rect. Returns 1;
   returns 0 and writes nothing for a code not served, ZELVO_CMAP8 without a map, a factor
   outside 1 to 16, a phase not below its factor, or a null source or destination of a rectangle
   that is not empty. Sizes, streaming and overlap as for zelvo_convert_rect_scaled. */
ZELVO_EXPORT int32_t zelvo_convert_rect_xy(int32_t format, const uint8_t* index_map,
                                           int32_t scale_x, int32_t scale_y, uint32_t phase_x,
                                           uint32_t phase_y, const void* source,
                                           int32_t source_pitch_bytes, void* destination,
                                           int32_t destination_pitch_bytes, uint32_t width,
                                           uint32_t height);

/* A palette of 256 colours prepared for one screen format by zelvo_prepare_palette: each colour
   as that format's pixel, as its converter writes it (for ZELVO_CMAP8 the screen's index of the
   colour). Prepare it once per change of the colours or of the screen's format; the indexed calls
   then read only it. Any alignment; its fields are the converters' and are not to be written. */
typedef struct zelvo_palette {
  /* Colour i's pixel, its bytes in ascending address order from entries[i][0], zero past it. */
  unsigned char entries[256][4];
  /* The same bytes by position: planes[b][i] is entries[i][b]. */
  unsigned char planes[4][256];
  int32_t format; /* the code it was prepared for */
  uint32_t bytes; /* a pixel's bytes in that format: 1 to 4 */
} zelvo_palette;

/* Prepares palette from 256 colours 0x00RRGGBB (byte 3 as a picture's) for a code of this
   header; index_map is the screen's map for ZELVO_CMAP8 and unread for the others. Returns 1;
   returns 0 and leaves palette as it was for a code not served, ZELVO_CMAP8 without a map, or a
   null palette or colours. */
ZELVO_EXPORT int32_t zelvo_prepare_palette(zelvo_palette* palette, const uint32_t colours[256],
                                           int32_t format, const uint8_t* index_map);

/* Converts a rectangle of an indexed picture, a byte a pixel, each byte an index into the
   prepared palette, into the layout the palette was prepared for, each axis scaled up by its own
   whole factor as zelvo_convert_rect_xy does (source_pitch_bytes counts bytes, that is indices,
   from one source row to the next). Returns 1; returns 0 and writes nothing for a null palette,
   one whose format is not a code of this header or whose bytes are not that code's pixel size
   (not a palette zelvo_prepare_palette filled), a factor outside 1 to 16, a phase not below its
   factor, or a null source or destination of a rectangle that is not empty. Sizes as for
   zelvo_convert_rect_scaled. Source and destination must not overlap. */
ZELVO_EXPORT int32_t zelvo_convert_indexed_rect(const zelvo_palette* palette, int32_t scale_x,
                                                int32_t scale_y, uint32_t phase_x, uint32_t phase_y,
                                                const void* source, int32_t source_pitch_bytes,
                                                void* destination, int32_t destination_pitch_bytes,
                                                uint32_t width, uint32_t height);

#ifdef __cplusplus
}
#endif

#endif
