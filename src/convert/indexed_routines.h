// The 8-bit kernels: 0x00RRGGBB pictures to the 8-bit screens (B_CMAP8 through the screen's
// index map, B_GRAY8 by luminance), and indexed pictures (a byte a pixel, an index into 256
// 0x00RRGGBB colours) to every screen through a palette prepared for the screen's layout
// (zelvo_palette, filled by zelvo_prepare_palette).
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

// B_CMAP8 (a zelvo_cmap_routine).
ZELVO_INTERNAL void portable_convert_32_to_8_cmap(void* destination, const void* source,
                                                  uint32_t count, const uint8_t* index_map);

// --- Indexed pictures (zelvo_indexed_routine)
// -----------------------------------------------------

// The portable level, and the tail of the AVX2 routines.
ZELVO_INTERNAL void portable_indexed_to_8(void* destination, ptrdiff_t destination_pitch,
                                          const void* source, ptrdiff_t source_pitch,
                                          uint32_t width, uint32_t height,
                                          const zelvo_palette* palette);
ZELVO_INTERNAL void portable_indexed_to_16(void* destination, ptrdiff_t destination_pitch,
                                           const void* source, ptrdiff_t source_pitch,
                                           uint32_t width, uint32_t height,
                                           const zelvo_palette* palette);
ZELVO_INTERNAL void portable_indexed_to_24(void* destination, ptrdiff_t destination_pitch,
                                           const void* source, ptrdiff_t source_pitch,
                                           uint32_t width, uint32_t height,
                                           const zelvo_palette* palette);
ZELVO_INTERNAL void portable_indexed_to_32(void* destination, ptrdiff_t destination_pitch,
                                           const void* source, ptrdiff_t source_pitch,
                                           uint32_t width, uint32_t height,
                                           const zelvo_palette* palette);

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
                                      uint32_t height, const zelvo_palette* palette);
ZELVO_INTERNAL void avx2_indexed_to_16(void* destination, ptrdiff_t destination_pitch,
                                       const void* source, ptrdiff_t source_pitch, uint32_t width,
                                       uint32_t height, const zelvo_palette* palette);
ZELVO_INTERNAL void avx2_indexed_to_24(void* destination, ptrdiff_t destination_pitch,
                                       const void* source, ptrdiff_t source_pitch, uint32_t width,
                                       uint32_t height, const zelvo_palette* palette);
ZELVO_INTERNAL void avx2_indexed_to_32(void* destination, ptrdiff_t destination_pitch,
                                       const void* source, ptrdiff_t source_pitch, uint32_t width,
                                       uint32_t height, const zelvo_palette* palette);

// AVX-512 F, BW and VBMI (indexed_avx512.cpp): the palette's byte planes in registers, each
// byte of 64 pixels looked up by two two-register byte permutes and a blend.
ZELVO_INTERNAL void avx512_indexed_to_8(void* destination, ptrdiff_t destination_pitch,
                                        const void* source, ptrdiff_t source_pitch, uint32_t width,
                                        uint32_t height, const zelvo_palette* palette);
ZELVO_INTERNAL void avx512_indexed_to_16(void* destination, ptrdiff_t destination_pitch,
                                         const void* source, ptrdiff_t source_pitch, uint32_t width,
                                         uint32_t height, const zelvo_palette* palette);
ZELVO_INTERNAL void avx512_indexed_to_24(void* destination, ptrdiff_t destination_pitch,
                                         const void* source, ptrdiff_t source_pitch, uint32_t width,
                                         uint32_t height, const zelvo_palette* palette);
ZELVO_INTERNAL void avx512_indexed_to_32(void* destination, ptrdiff_t destination_pitch,
                                         const void* source, ptrdiff_t source_pitch, uint32_t width,
                                         uint32_t height, const zelvo_palette* palette);
#endif

#ifdef __cplusplus
}
#endif

#endif
