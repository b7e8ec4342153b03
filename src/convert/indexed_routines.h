// The 8-bit kernels: 0x00RRGGBB pictures to the 8-bit screens (B_CMAP8 through the screen's
// index map, B_GRAY8 by luminance), and indexed pictures (a byte a pixel, an index into 256
// 0x00RRGGBB colours) to every screen through a palette prepared for the screen's layout.
// Neither pointer needs alignment; nothing outside the rows is read or written. Internal to
// the library.
#ifndef ZELVO_INDEXED_ROUTINES_H
#define ZELVO_INDEXED_ROUTINES_H

#include <stddef.h>
#include <stdint.h>

#include "convert_routines.h"

#ifdef __cplusplus
extern "C" {
#endif

// --- Pictures to 8-bit screens ----------------------------------------------------------------

// B_GRAY8: the luma of Rec. 601 in 8.8 fixed point, Y = (77 R + 150 G + 29 B + 128) >> 8,
// rounded to nearest. The weights sum to 256, so every grey (R = G = B = v) stays v and white
// stays 255. Byte 3 of the pixel is ignored. A block routine: (destination, source, count).
ZELVO_INTERNAL void portable_convert_32_to_8_gray(void* destination, const void* source,
                                                  uint32_t count);

// B_CMAP8: the byte index_map[c] for the pixel's 15-bit colour c (red's top five bits in bits
// 14-10, green's in 9-5, blue's in 4-0), index_map being the screen's 32768 bytes.
typedef void (*zelvo_cmap_routine)(void* destination, const void* source, uint32_t count,
                                   const uint8_t* index_map);
ZELVO_INTERNAL void portable_convert_32_to_8_cmap(void* destination, const void* source,
                                                  uint32_t count, const uint8_t* index_map);

// --- Indexed pictures ---------------------------------------------------------------------------

// A palette prepared for one screen format: each of the 256 colours as that format's pixel,
// as its converter writes it (for B_CMAP8 the screen index of the colour, for B_GRAY8 its
// luminance). Every routine below reads only this, at any alignment.
typedef struct zelvo_prepared_palette {
  // Colour i's pixel, its bytes in ascending address order from entries[i][0]; the bytes past
  // the pixel's are zero.
  unsigned char entries[256][4];
  // The same bytes by position: planes[b][i] is entries[i][b].
  unsigned char planes[4][256];
  uint32_t bytes;  // a pixel's bytes in the format: 1 to 4
} zelvo_prepared_palette;

// Fills palette for a screen format: one of the eight served color_space codes, B_CMAP8 with
// the screen's index map, or B_GRAY8. Returns 1; returns 0 and leaves palette as it was for
// any other code, or B_CMAP8 without a map. To be called once per change of the colours or of
// the screen's format, not once per frame.
ZELVO_INTERNAL int32_t zelvo_prepare_palette(zelvo_prepared_palette* palette,
                                             const uint32_t colours[256], int32_t format,
                                             const uint8_t* index_map);

// A rectangle of indices to pixels of palette->bytes bytes: row y of width indices at
// source + y * source_pitch to destination + y * destination_pitch (pitches in bytes, either
// sign). Each routine serves the one pixel size its name says, whatever the layout: the layout
// is in the prepared palette. A row is a rectangle of height 1 (its pitches unused); a
// rectangle routine sets up its palette registers once for all its rows.
typedef void (*zelvo_indexed_routine)(void* destination, ptrdiff_t destination_pitch,
                                      const void* source, ptrdiff_t source_pitch, uint32_t width,
                                      uint32_t height, const zelvo_prepared_palette* palette);

// The portable level, and the tail of the AVX2 routines.
ZELVO_INTERNAL void portable_indexed_to_8(void* destination, ptrdiff_t destination_pitch,
                                          const void* source, ptrdiff_t source_pitch,
                                          uint32_t width, uint32_t height,
                                          const zelvo_prepared_palette* palette);
ZELVO_INTERNAL void portable_indexed_to_16(void* destination, ptrdiff_t destination_pitch,
                                           const void* source, ptrdiff_t source_pitch,
                                           uint32_t width, uint32_t height,
                                           const zelvo_prepared_palette* palette);
ZELVO_INTERNAL void portable_indexed_to_24(void* destination, ptrdiff_t destination_pitch,
                                           const void* source, ptrdiff_t source_pitch,
                                           uint32_t width, uint32_t height,
                                           const zelvo_prepared_palette* palette);
ZELVO_INTERNAL void portable_indexed_to_32(void* destination, ptrdiff_t destination_pitch,
                                           const void* source, ptrdiff_t source_pitch,
                                           uint32_t width, uint32_t height,
                                           const zelvo_prepared_palette* palette);

#ifndef ZELVO_CONVERT_PORTABLE
// AVX2 (screen8_avx2.cpp): the luminance from 8 pixels a register; the 15-bit colours of 16
// pixels in registers, their index-map bytes read one at a time.
ZELVO_INTERNAL void avx2_convert_32_to_8_gray(void* destination, const void* source,
                                              uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_8_cmap(void* destination, const void* source, uint32_t count,
                                              const uint8_t* index_map);
// AVX-512 F and BW (screen8_avx512.cpp): the luminance from 16 pixels a register.
ZELVO_INTERNAL void avx512_convert_32_to_8_gray(void* destination, const void* source,
                                                uint32_t count);

// AVX2 (indexed_avx2.cpp), for processors without AVX-512 VBMI: 8-bit pixels by 16-entry byte
// lookups on the indices' nibbles, 32 a register; 2-, 3- and 4-byte pixels inserted into
// registers one at a time from the palette and stored 8 at a time.
ZELVO_INTERNAL void avx2_indexed_to_8(void* destination, ptrdiff_t destination_pitch,
                                      const void* source, ptrdiff_t source_pitch, uint32_t width,
                                      uint32_t height, const zelvo_prepared_palette* palette);
ZELVO_INTERNAL void avx2_indexed_to_16(void* destination, ptrdiff_t destination_pitch,
                                       const void* source, ptrdiff_t source_pitch, uint32_t width,
                                       uint32_t height, const zelvo_prepared_palette* palette);
ZELVO_INTERNAL void avx2_indexed_to_24(void* destination, ptrdiff_t destination_pitch,
                                       const void* source, ptrdiff_t source_pitch, uint32_t width,
                                       uint32_t height, const zelvo_prepared_palette* palette);
ZELVO_INTERNAL void avx2_indexed_to_32(void* destination, ptrdiff_t destination_pitch,
                                       const void* source, ptrdiff_t source_pitch, uint32_t width,
                                       uint32_t height, const zelvo_prepared_palette* palette);

// AVX-512 F, BW and VBMI (indexed_avx512.cpp): the palette's byte planes in registers, each
// byte of 64 pixels looked up by two two-register byte permutes and a blend.
ZELVO_INTERNAL void avx512_indexed_to_8(void* destination, ptrdiff_t destination_pitch,
                                        const void* source, ptrdiff_t source_pitch, uint32_t width,
                                        uint32_t height, const zelvo_prepared_palette* palette);
ZELVO_INTERNAL void avx512_indexed_to_16(void* destination, ptrdiff_t destination_pitch,
                                         const void* source, ptrdiff_t source_pitch, uint32_t width,
                                         uint32_t height, const zelvo_prepared_palette* palette);
ZELVO_INTERNAL void avx512_indexed_to_24(void* destination, ptrdiff_t destination_pitch,
                                         const void* source, ptrdiff_t source_pitch, uint32_t width,
                                         uint32_t height, const zelvo_prepared_palette* palette);
ZELVO_INTERNAL void avx512_indexed_to_32(void* destination, ptrdiff_t destination_pitch,
                                         const void* source, ptrdiff_t source_pitch, uint32_t width,
                                         uint32_t height, const zelvo_prepared_palette* palette);
#endif

#ifdef __cplusplus
}
#endif

#endif
