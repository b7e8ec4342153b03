// Block routines behind the converters: (destination, source, count), no alignment needed on
// either pointer, nothing read or written outside the count. Internal to the library.
#ifndef ZELVO_CONVERT_ROUTINES_H
#define ZELVO_CONVERT_ROUTINES_H

#include <stddef.h>
#include <stdint.h>

#include "zelvo_convert.h"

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

// The scalar twins, one per layout (portable.cpp): the portable level, the tail of every wider
// routine and the reference of the tests. Copies count - count % 4 bytes.
ZELVO_INTERNAL void portable_memcpy(void* destination, const void* source, uint32_t count);
// Pixels to bytes B, G, R, byte 3 (the copy on a little-endian host).
ZELVO_INTERNAL void portable_convert_32_to_32_rgb888(void* destination, const void* source,
                                                     uint32_t count);
// The same word high byte first: byte 3, R, G, B.
ZELVO_INTERNAL void portable_convert_32_to_32_rgb888_be(void* destination, const void* source,
                                                        uint32_t count);
// Red and blue exchanged: R, G, B, 0.
ZELVO_INTERNAL void portable_convert_32_to_32_bgr888(void* destination, const void* source,
                                                     uint32_t count);
// Pixels to bytes B, G, R, and red and blue exchanged: R, G, B.
ZELVO_INTERNAL void portable_convert_32_to_24_rgb888(void* destination, const void* source,
                                                     uint32_t count);
ZELVO_INTERNAL void portable_convert_32_to_24_bgr888(void* destination, const void* source,
                                                     uint32_t count);
// Pixels to 16-bit words, low byte first, or (_be) high byte first.
ZELVO_INTERNAL void portable_convert_32_to_16_rgb565(void* destination, const void* source,
                                                     uint32_t count);
ZELVO_INTERNAL void portable_convert_32_to_16_rgb565_be(void* destination, const void* source,
                                                        uint32_t count);
ZELVO_INTERNAL void portable_convert_32_to_16_bgr565(void* destination, const void* source,
                                                     uint32_t count);
ZELVO_INTERNAL void portable_convert_32_to_16_rgb555(void* destination, const void* source,
                                                     uint32_t count);
ZELVO_INTERNAL void portable_convert_32_to_16_rgb555_be(void* destination, const void* source,
                                                        uint32_t count);
ZELVO_INTERNAL void portable_convert_32_to_16_bgr555(void* destination, const void* source,
                                                     uint32_t count);

// Defines the block routine `name` as the call given, of (d, s, n): the destination, the source
// and the count. One line a routine in the files that make many from one body.
#define ZELVO_ROUTINE(name, ...)                  \
  void name(void* d, const void* s, uint32_t n) { \
    __VA_ARGS__;                                  \
  }

// The scalar repeat routines (portable.cpp), the portable level's and the tails of the wider ones.
ZELVO_INTERNAL void portable_repeat_1_x2(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_1_x3(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_1_x4(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_1_wide(void* destination, const void* source, uint32_t count,
                                           uint32_t scale);
ZELVO_INTERNAL void portable_repeat_2_x2(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_2_x3(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_2_x4(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_2_wide(void* destination, const void* source, uint32_t count,
                                           uint32_t scale);
ZELVO_INTERNAL void portable_repeat_3_x2(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_3_x3(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_3_x4(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_3_wide(void* destination, const void* source, uint32_t count,
                                           uint32_t scale);
ZELVO_INTERNAL void portable_repeat_4_x2(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_4_x3(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_4_x4(void* destination, const void* source, uint32_t count,
                                         uint32_t scale);
ZELVO_INTERNAL void portable_repeat_4_wide(void* destination, const void* source, uint32_t count,
                                           uint32_t scale);

// Row lengths from which the AVX-512 routines work differently. The 16- and 24-bit ones start
// with the pixels up to the destination's next 64-byte boundary, so that the block stores
// after them fill whole cache lines (in shorter rows that head costs more than it gains); the
// copy uses the processor's fast string copy where it has one, which writes whole cache lines
// without reading them first (below, its start-up costs more than it saves).
#define ZELVO_ALIGNED_ROW_PIXELS 1024u
#define ZELVO_FAST_STRING_BYTES 4096u
// The AVX-512 streaming copy turns to the fast string copy only from here: the 4 KiB chunks of
// a kept 32-bit row, copied out to the rows of scaled blocks, go faster with streaming stores,
// whole frames with the string copy (bench/RESULTS.md).
#define ZELVO_STREAM_STRING_BYTES 8192u

#ifndef ZELVO_CONVERT_PORTABLE
// The MMX block routines, x86 only. Copies count - count % 4 bytes.
ZELVO_INTERNAL void mmx_memcpy(void* destination, const void* source, uint32_t count);
// Pixels to bytes B, G, R.
ZELVO_INTERNAL void mmx_convert_32_to_24_rgb888(void* destination, const void* source,
                                                uint32_t count);
// Pixels to 16-bit words, low byte first.
ZELVO_INTERNAL void mmx_convert_32_to_16_rgb565(void* destination, const void* source,
                                                uint32_t count);
ZELVO_INTERNAL void mmx_convert_32_to_16_bgr565(void* destination, const void* source,
                                                uint32_t count);
ZELVO_INTERNAL void mmx_convert_32_to_16_rgb555(void* destination, const void* source,
                                                uint32_t count);
ZELVO_INTERNAL void mmx_convert_32_to_16_bgr555(void* destination, const void* source,
                                                uint32_t count);
// The big-endian layouts: each pixel's word high byte first. 32-bit: byte 3, R, G, B.
ZELVO_INTERNAL void mmx_convert_32_to_32_rgb888_be(void* destination, const void* source,
                                                   uint32_t count);
ZELVO_INTERNAL void mmx_convert_32_to_16_rgb565_be(void* destination, const void* source,
                                                   uint32_t count);
ZELVO_INTERNAL void mmx_convert_32_to_16_rgb555_be(void* destination, const void* source,
                                                   uint32_t count);

// The same contract in wider registers, each file compiled for its instruction set alone.
ZELVO_INTERNAL void sse2_memcpy(void* destination, const void* source, uint32_t count);
ZELVO_INTERNAL void sse2_convert_32_to_24_rgb888(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void sse2_convert_32_to_16_rgb565(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void sse2_convert_32_to_16_bgr565(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void sse2_convert_32_to_16_rgb555(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void sse2_convert_32_to_16_bgr555(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void sse2_convert_32_to_32_rgb888_be(void* destination, const void* source,
                                                    uint32_t count);
ZELVO_INTERNAL void sse2_convert_32_to_16_rgb565_be(void* destination, const void* source,
                                                    uint32_t count);
ZELVO_INTERNAL void sse2_convert_32_to_16_rgb555_be(void* destination, const void* source,
                                                    uint32_t count);
// Exactly count bytes, non-temporal stores for the destination's 16-byte-aligned middle; the
// caller fences.
ZELVO_INTERNAL void sse2_stream_copy(void* destination, const void* source, uint32_t count);

ZELVO_INTERNAL void ssse3_convert_32_to_24_rgb888(void* destination, const void* source,
                                                  uint32_t count);
ZELVO_INTERNAL void ssse3_convert_32_to_32_bgr888(void* destination, const void* source,
                                                  uint32_t count);
ZELVO_INTERNAL void ssse3_convert_32_to_24_bgr888(void* destination, const void* source,
                                                  uint32_t count);
ZELVO_INTERNAL void ssse3_convert_32_to_32_rgb888_be(void* destination, const void* source,
                                                     uint32_t count);

ZELVO_INTERNAL void avx2_memcpy(void* destination, const void* source, uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_24_rgb888(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_16_rgb565(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_16_bgr565(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_16_rgb555(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_16_bgr555(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_32_bgr888(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_24_bgr888(void* destination, const void* source,
                                                 uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_32_rgb888_be(void* destination, const void* source,
                                                    uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_16_rgb565_be(void* destination, const void* source,
                                                    uint32_t count);
ZELVO_INTERNAL void avx2_convert_32_to_16_rgb555_be(void* destination, const void* source,
                                                    uint32_t count);

// The repeat routines in byte shuffles and permutes (ssse3_scaled.cpp, avx2_scaled.cpp,
// avx512_scaled.cpp).
ZELVO_INTERNAL void ssse3_repeat_1_x3(void* destination, const void* source, uint32_t count,
                                      uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_1_x4(void* destination, const void* source, uint32_t count,
                                      uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_1_wide(void* destination, const void* source, uint32_t count,
                                        uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_2_x3(void* destination, const void* source, uint32_t count,
                                      uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_2_x4(void* destination, const void* source, uint32_t count,
                                      uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_2_wide(void* destination, const void* source, uint32_t count,
                                        uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_3_x2(void* destination, const void* source, uint32_t count,
                                      uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_3_x3(void* destination, const void* source, uint32_t count,
                                      uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_3_x4(void* destination, const void* source, uint32_t count,
                                      uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_3_wide(void* destination, const void* source, uint32_t count,
                                        uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_4_x3(void* destination, const void* source, uint32_t count,
                                      uint32_t scale);
ZELVO_INTERNAL void ssse3_repeat_4_wide(void* destination, const void* source, uint32_t count,
                                        uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_1_x2(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_1_x3(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_1_x4(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_1_wide(void* destination, const void* source, uint32_t count,
                                       uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_2_x2(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_2_x3(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_2_x4(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_2_wide(void* destination, const void* source, uint32_t count,
                                       uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_3_x2(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_3_x3(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_3_x4(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_3_wide(void* destination, const void* source, uint32_t count,
                                       uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_4_x2(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_4_x3(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_4_x4(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
ZELVO_INTERNAL void avx2_repeat_4_wide(void* destination, const void* source, uint32_t count,
                                       uint32_t scale);
ZELVO_INTERNAL void avx512_repeat_2_x3(void* destination, const void* source, uint32_t count,
                                       uint32_t scale);
ZELVO_INTERNAL void avx512_repeat_3_x2(void* destination, const void* source, uint32_t count,
                                       uint32_t scale);
ZELVO_INTERNAL void avx512_repeat_3_x4(void* destination, const void* source, uint32_t count,
                                       uint32_t scale);
ZELVO_INTERNAL void avx512_repeat_4_x3(void* destination, const void* source, uint32_t count,
                                       uint32_t scale);

// The AVX-512 block-row routines (avx512_blocks.cpp).
ZELVO_INTERNAL void avx512_block_rows_rgb32(void* destination, ptrdiff_t pitch, uint32_t rows,
                                            const void* source, uint32_t count, uint32_t scale);
ZELVO_INTERNAL void avx512_block_rows_rgb32_big(void* destination, ptrdiff_t pitch, uint32_t rows,
                                                const void* source, uint32_t count, uint32_t scale);
ZELVO_INTERNAL void avx512_block_rows_bgr32(void* destination, ptrdiff_t pitch, uint32_t rows,
                                            const void* source, uint32_t count, uint32_t scale);
ZELVO_INTERNAL void avx512_block_rows_rgb24(void* destination, ptrdiff_t pitch, uint32_t rows,
                                            const void* source, uint32_t count, uint32_t scale);
ZELVO_INTERNAL void avx512_block_rows_rgb24_big(void* destination, ptrdiff_t pitch, uint32_t rows,
                                                const void* source, uint32_t count, uint32_t scale);
ZELVO_INTERNAL void avx512_block_rows_rgb16(void* destination, ptrdiff_t pitch, uint32_t rows,
                                            const void* source, uint32_t count, uint32_t scale);
ZELVO_INTERNAL void avx512_block_rows_rgb16_big(void* destination, ptrdiff_t pitch, uint32_t rows,
                                                const void* source, uint32_t count, uint32_t scale);
ZELVO_INTERNAL void avx512_block_rows_rgb15(void* destination, ptrdiff_t pitch, uint32_t rows,
                                            const void* source, uint32_t count, uint32_t scale);
ZELVO_INTERNAL void avx512_block_rows_rgb15_big(void* destination, ptrdiff_t pitch, uint32_t rows,
                                                const void* source, uint32_t count, uint32_t scale);
ZELVO_INTERNAL void avx512_block_rows_bgr16(void* destination, ptrdiff_t pitch, uint32_t rows,
                                            const void* source, uint32_t count, uint32_t scale);
ZELVO_INTERNAL void avx512_block_rows_bgr15(void* destination, ptrdiff_t pitch, uint32_t rows,
                                            const void* source, uint32_t count, uint32_t scale);

// AVX-512 (F, BW, VL, VBMI): the 32-bit copy, the 24-bit layouts, the exchanged and
// big-endian 32-bit layouts and the six 16-bit layouts.
ZELVO_INTERNAL void avx512_memcpy(void* destination, const void* source, uint32_t count);
ZELVO_INTERNAL void avx512_convert_32_to_24_rgb888(void* destination, const void* source,
                                                   uint32_t count);
ZELVO_INTERNAL void avx512_convert_32_to_24_bgr888(void* destination, const void* source,
                                                   uint32_t count);
ZELVO_INTERNAL void avx512_convert_32_to_32_bgr888(void* destination, const void* source,
                                                   uint32_t count);
ZELVO_INTERNAL void avx512_convert_32_to_32_rgb888_be(void* destination, const void* source,
                                                      uint32_t count);
ZELVO_INTERNAL void avx512_convert_32_to_16_rgb565(void* destination, const void* source,
                                                   uint32_t count);
ZELVO_INTERNAL void avx512_convert_32_to_16_rgb565_be(void* destination, const void* source,
                                                      uint32_t count);
ZELVO_INTERNAL void avx512_convert_32_to_16_bgr565(void* destination, const void* source,
                                                   uint32_t count);
ZELVO_INTERNAL void avx512_convert_32_to_16_rgb555(void* destination, const void* source,
                                                   uint32_t count);
ZELVO_INTERNAL void avx512_convert_32_to_16_rgb555_be(void* destination, const void* source,
                                                      uint32_t count);
ZELVO_INTERNAL void avx512_convert_32_to_16_bgr555(void* destination, const void* source,
                                                   uint32_t count);
// Their streaming twins: the same output, with non-temporal stores for the destination's
// whole cache lines and no store fence. The copy copies exactly count bytes.
ZELVO_INTERNAL void avx512_stream_copy(void* destination, const void* source, uint32_t count);
ZELVO_INTERNAL void avx512_stream_convert_32_to_24_rgb888(void* destination, const void* source,
                                                          uint32_t count);
ZELVO_INTERNAL void avx512_stream_convert_32_to_24_bgr888(void* destination, const void* source,
                                                          uint32_t count);
ZELVO_INTERNAL void avx512_stream_convert_32_to_32_bgr888(void* destination, const void* source,
                                                          uint32_t count);
ZELVO_INTERNAL void avx512_stream_convert_32_to_32_rgb888_be(void* destination, const void* source,
                                                             uint32_t count);
ZELVO_INTERNAL void avx512_stream_convert_32_to_16_rgb565(void* destination, const void* source,
                                                          uint32_t count);
ZELVO_INTERNAL void avx512_stream_convert_32_to_16_rgb565_be(void* destination, const void* source,
                                                             uint32_t count);
ZELVO_INTERNAL void avx512_stream_convert_32_to_16_bgr565(void* destination, const void* source,
                                                          uint32_t count);
ZELVO_INTERNAL void avx512_stream_convert_32_to_16_rgb555(void* destination, const void* source,
                                                          uint32_t count);
ZELVO_INTERNAL void avx512_stream_convert_32_to_16_rgb555_be(void* destination, const void* source,
                                                             uint32_t count);
ZELVO_INTERNAL void avx512_stream_convert_32_to_16_bgr555(void* destination, const void* source,
                                                          uint32_t count);

// What the processor and the operating system report, as far as the choice of the AVX-512
// level reads it.
typedef struct zelvo_cpu_report {
  uint32_t max_leaf;   // CPUID leaf 0, EAX
  uint32_t leaf1_ecx;  // leaf 1, ECX (bit 27: OSXSAVE)
  uint32_t leaf7_ebx;  // leaf 7 subleaf 0, EBX and ECX (the AVX-512 sets)
  uint32_t leaf7_ecx;
  uint64_t xcr0;  // XGETBV(0): the register state the operating system saves; 0 without OSXSAVE
} zelvo_cpu_report;

// This processor's report.
ZELVO_INTERNAL zelvo_cpu_report zelvo_cpu_read(void);
// Whether this processor has the enhanced string copy (ERMS, CPUID leaf 7 EBX bit 9); read
// once.
ZELVO_INTERNAL int zelvo_cpu_fast_strings(void);
// The AVX-512 features of a report: ZELVO_CPU_AVX512 where the processor has F, BW and VL and
// the operating system saves the SSE, AVX, opmask and upper-register state, and with it
// ZELVO_CPU_AVX512_VBMI where it has VBMI too.
ZELVO_INTERNAL uint32_t zelvo_cpu_avx512_features(const zelvo_cpu_report* report);
// Whether the AVX-512 level may run: both of those features.
ZELVO_INTERNAL int zelvo_cpu_runs_avx512(const zelvo_cpu_report* report);
#endif

// Instruction-set levels of the converters, lowest first. The portable level (the scalar
// twins) runs everywhere; the portable build has no other.
enum zelvo_convert_level {
  ZELVO_LEVEL_PORTABLE = 0,
  ZELVO_LEVEL_MMX = 1,
  ZELVO_LEVEL_SSE2 = 2,
  ZELVO_LEVEL_SSSE3 = 3,
  ZELVO_LEVEL_AVX2 = 4,
  ZELVO_LEVEL_AVX512 = 5,
  ZELVO_LEVEL_COUNT
};

// The processor features the rows of the table of levels require (converters.cpp), as a mask.
enum zelvo_cpu_feature {
  ZELVO_CPU_MMX = 1 << 0,  // the floor of every x86 build, assumed without a check
  ZELVO_CPU_SSE2 = 1 << 1,
  ZELVO_CPU_SSSE3 = 1 << 2,
  ZELVO_CPU_AVX2 = 1 << 3,
  ZELVO_CPU_AVX512 = 1 << 4,  // F, BW and VL, with the register state the operating system saves
  ZELVO_CPU_AVX512_VBMI = 1 << 5,
};
// This processor's features; read once.
ZELVO_INTERNAL uint32_t zelvo_cpu_features(void);

// The slots of a level: the layouts the converters write, one row each in the table of layouts
// (convert_layouts.h), in this order. bgr32, bgr16 and bgr15 are the red/blue-exchanged layouts
// of rgb32, rgb16 and rgb15, which no code names (rgb24_big already is rgb24 exchanged). The
// cmap8 slot has no block routine: its routine also reads the screen's index map (the cmap
// routine of a set).
enum zelvo_convert_slot {
  ZELVO_SLOT_RGB32,      // B, G, R, byte 3 (the copy)
  ZELVO_SLOT_RGB32_BIG,  // byte 3, R, G, B
  ZELVO_SLOT_RGB24,      // B, G, R
  ZELVO_SLOT_RGB24_BIG,  // R, G, B
  ZELVO_SLOT_RGB16,      // the word R5 G6 B5, low byte first
  ZELVO_SLOT_RGB16_BIG,  // the same word, high byte first
  ZELVO_SLOT_RGB15,      // the word 0 R5 G5 B5, low byte first
  ZELVO_SLOT_RGB15_BIG,  // the same word, high byte first
  ZELVO_SLOT_BGR32,      // R, G, B, 0
  ZELVO_SLOT_BGR16,      // the word B5 G6 R5, low byte first
  ZELVO_SLOT_BGR15,      // the word 0 B5 G5 R5, low byte first
  ZELVO_SLOT_GRAY8,      // the luma
  ZELVO_SLOT_CMAP8,      // the screen's index of the 15-bit colour
  ZELVO_SLOT_COUNT
};

// A new level is an enumerator above and a row of the table of levels (converters.cpp) naming
// the features it needs and the slots it fills, with its expected slots and public name in the
// tests. A routine that needs a feature beyond its level's goes in a row of its own after the
// level's, with the same level and that feature added: the processor runs the highest row whose
// features it has. A new layout is an enumerator here and a row of the table of layouts; a new
// kind of routine is an array in zelvo_routine_set and a kind of fill in the table of levels.

// The longest run, in pixels, that the converters and the rectangle calls hand a routine at
// once: they split longer runs, so a routine's counts and byte counts stay well within 32 bits.
#define ZELVO_CHUNK_PIXELS (1u << 24)

// A slot's routine: (destination, source, count in pixels, at most ZELVO_CHUNK_PIXELS).
typedef void (*zelvo_block_routine)(void* destination, const void* source, uint32_t count);

// Pictures to B_CMAP8: the byte index_map[c] for each pixel's 15-bit colour c (red's top five
// bits in bits 14-10, green's in 9-5, blue's in 4-0), index_map being the screen's 32768 bytes.
typedef void (*zelvo_cmap_routine)(void* destination, const void* source, uint32_t count,
                                   const uint8_t* index_map);

// A rectangle of indices to pixels of palette->bytes bytes: row y of width indices at
// source + y * source_pitch to destination + y * destination_pitch (pitches in bytes, either
// sign). Each routine serves the one pixel size its name says, whatever the layout: the layout
// is in the prepared palette. A row is a rectangle of height 1 (its pitches unused); a
// rectangle routine sets up its palette registers once for all its rows. Widths of at most
// ZELVO_CHUNK_PIXELS.
typedef void (*zelvo_indexed_routine)(void* destination, ptrdiff_t destination_pitch,
                                      const void* source, ptrdiff_t source_pitch, uint32_t width,
                                      uint32_t height, const zelvo_palette* palette);

// The repeat step of the scaled converters: count converted pixels of 1 to 4 bytes, each
// written scale times in a row, exactly count * scale pixels. It depends only on the pixel's
// size and the scale, so one routine serves every layout of that size. It may read up to 64
// bytes past the count's pixels (the caller's buffer has room for them). A fixed-scale routine
// ignores the scale argument; the wide one serves every scale. Counts of a few hundred pixels.
typedef void (*zelvo_repeat_routine)(void* destination, const void* source, uint32_t count,
                                     uint32_t scale);
#define ZELVO_REPEAT_READ_BEYOND 64

// The repeat slots: by pixel size, scales 2, 3, 4, then the wide one for every other scale.
enum zelvo_repeat_slot {
  ZELVO_REPEAT_1_X2,
  ZELVO_REPEAT_1_X3,
  ZELVO_REPEAT_1_X4,
  ZELVO_REPEAT_1_WIDE,
  ZELVO_REPEAT_2_X2,
  ZELVO_REPEAT_2_X3,
  ZELVO_REPEAT_2_X4,
  ZELVO_REPEAT_2_WIDE,
  ZELVO_REPEAT_3_X2,
  ZELVO_REPEAT_3_X3,
  ZELVO_REPEAT_3_X4,
  ZELVO_REPEAT_3_WIDE,
  ZELVO_REPEAT_4_X2,
  ZELVO_REPEAT_4_X3,
  ZELVO_REPEAT_4_X4,
  ZELVO_REPEAT_4_WIDE,
  ZELVO_REPEAT_COUNT
};
// The repeat slot for a pixel size (1 to 4) and scale (2 to 16).
#define ZELVO_REPEAT_SLOT_OF(bytes, scale) (((bytes) - 1) * 4 + ((scale) <= 4 ? (scale) - 2 : 3))

// Defines a level's repeat routine isa_repeat_<bytes>_x<scale> from the file's template
// repeat<bytes, scale, tail>, with tail_repeat_<bytes>_x<scale> for what it leaves; the wide one,
// isa_repeat_<bytes>_wide, from repeatWide<bytes, tail>; and all four of a pixel size.
#define ZELVO_REPEAT_ROUTINE(isa, tail, bytes, scale, repeat)                                    \
  void isa##_repeat_##bytes##_x##scale(void* d, const void* s, uint32_t count, uint32_t given) { \
    repeat<bytes, scale, tail##_repeat_##bytes##_x##scale>(d, s, count, given);                  \
  }
#define ZELVO_REPEAT_WIDE(isa, tail, bytes, repeatWide)                                      \
  void isa##_repeat_##bytes##_wide(void* d, const void* s, uint32_t count, uint32_t scale) { \
    repeatWide<bytes, tail##_repeat_##bytes##_wide>(d, s, count, scale);                     \
  }
#define ZELVO_REPEAT_ROUTINES(isa, tail, bytes, repeat, repeatWide) \
  ZELVO_REPEAT_ROUTINE(isa, tail, bytes, 2, repeat)                 \
  ZELVO_REPEAT_ROUTINE(isa, tail, bytes, 3, repeat)                 \
  ZELVO_REPEAT_ROUTINE(isa, tail, bytes, 4, repeat)                 \
  ZELVO_REPEAT_WIDE(isa, tail, bytes, repeatWide)

// The block-row step of the scaled rectangle call, at the levels that have one for a layout:
// count screen pixels of a row of blocks from the picture pixels at source, the first block
// whole, converted, each written scale times in a row, and the row written to each of `rows`
// rows pitch bytes apart, straight from the registers. It reads only the (count - 1) / scale + 1
// pixels the count needs and writes only the rows' count pixels. Scales 2 to 16; counts of at
// most ZELVO_CHUNK_PIXELS.
typedef void (*zelvo_block_rows_routine)(void* destination, ptrdiff_t pitch, uint32_t rows,
                                         const void* source, uint32_t count, uint32_t scale);

// A row of the table of levels with every slot resolved: the routines it fills itself, the row
// below's in the others (converters.cpp holds the table, each row naming only what it fills).
typedef struct zelvo_routine_set {
  int32_t level;
  const char* name;   // "portable", "mmx", "sse2", ...
  uint32_t features;  // what the processor must have to run it (zelvo_cpu_feature)
  zelvo_block_routine slots[ZELVO_SLOT_COUNT];
  // The level's streaming copy: (destination, source, exactly count bytes), non-temporal
  // stores for the aligned middle, ordinary ones before and after it; null where the level
  // never streams (portable, MMX).
  zelvo_block_routine stream_copy;
  // The level's streaming row routines, by slot: the slot's conversion with non-temporal
  // stores straight from the registers for the whole cache lines of the destination, no store
  // fence. Null where the level has none: its streamed rows go through a buffer and the
  // streaming copy.
  zelvo_block_routine stream_slots[ZELVO_SLOT_COUNT];
  // The repeat routines of the scaled converters, by repeat slot.
  zelvo_repeat_routine repeats[ZELVO_REPEAT_COUNT];
  // The block-row routines, by slot; null where no level up to this one has one for the
  // layout.
  zelvo_block_rows_routine block_rows[ZELVO_SLOT_COUNT];
  // Pictures to B_CMAP8, through the screen's index map.
  zelvo_cmap_routine cmap;
  // Indexed pictures through a prepared palette, by the pixel's bytes less one.
  zelvo_indexed_routine indexed[4];
} zelvo_routine_set;

// Streaming stores for large rectangles. By size (the default), zelvo_convert_rect streams a
// rectangle whose bytes read plus written exceed zelvo_convert_streaming_threshold() at a
// level with a streaming row routine for its layout, which converts each row with
// non-temporal stores straight from the registers; one store fence before the call returns.
// The other two modes are the tests' and the benchmark's seam: always or never, whatever the
// size. Forced on, a level without streaming row routines converts each row in chunks into a
// buffer that stays in the first-level cache and writes it out through its streaming copy
// (the 32-bit copy streams straight from the source); a level without a streaming copy never
// streams.
enum zelvo_convert_streaming {
  ZELVO_STREAMING_BY_SIZE = 0,
  ZELVO_STREAMING_ALWAYS = 1,
  ZELVO_STREAMING_NEVER = 2,
};
// Sets the mode for every later rectangle call.
ZELVO_INTERNAL void zelvo_convert_force_streaming(int32_t mode);
// Half the last-level cache (CPUID leaf 4 or 0x8000001D; 8 MiB when it says nothing).
ZELVO_INTERNAL uint64_t zelvo_convert_streaming_threshold(void);
// The run from which the AVX-512 32-bit shuffles take 256-bit loads and stores: the pixels whose
// 8 bytes read plus written fill the L2 (CPUID leaf 4 or 0x8000001D; 1 MiB when it says
// nothing). Runs beyond the L2 go faster that way, runs within it slower (bench/RESULTS.md,
// "Behind the code's thresholds").
ZELVO_INTERNAL uint32_t zelvo_convert_long_shuffle_pixels(void);
// The run a routine is handed at most (ZELVO_CHUNK_PIXELS); sets it, 0 for the default. The
// tests' seam: a small chunk takes the calls across the ends of their chunks, and from one
// chunk to the last, in small buffers.
ZELVO_INTERNAL void zelvo_convert_force_chunk(uint32_t pixels);
// Whether a rectangle call would stream, at the level in use, in the mode in force.
ZELVO_INTERNAL int zelvo_convert_rect_streams(int32_t format, uint32_t width, uint32_t height);

// How the scaled rectangle call makes the rows of a block: by the layout (the default, the
// benchmark's choice: the level's block-row routine where it has one, otherwise the first row
// converted and the others copied from it in ordinary memory, or each row converted again),
// always copied from the kept row, always converted again, or by the block-row routine where
// the level has one and copied otherwise. The tests' and the benchmark's seam; a streamed
// rectangle always copies.
enum zelvo_convert_kept_rows {
  ZELVO_KEPT_ROWS_BY_LAYOUT = 0,
  ZELVO_KEPT_ROWS_ALWAYS = 1,
  ZELVO_KEPT_ROWS_NEVER = 2,
  ZELVO_KEPT_ROWS_BLOCK_ROWS = 3,
};
// Sets the mode for every later scaled rectangle call.
ZELVO_INTERNAL void zelvo_convert_force_kept_rows(int32_t mode);

// The resolved set of a level of this build (its highest row), or null when the build lacks
// the level.
ZELVO_INTERNAL const zelvo_routine_set* zelvo_convert_level(int32_t level);
// The set a processor with these features runs at a level at most: the highest row at or below
// the level whose features it has.
ZELVO_INTERNAL const zelvo_routine_set* zelvo_convert_set_for(int32_t level, uint32_t features);
// The label of a slot ("rgb16_big"), or null.
ZELVO_INTERNAL const char* zelvo_convert_slot_name(int32_t slot);
// The highest level this processor runs.
ZELVO_INTERNAL int32_t zelvo_convert_supported_level(void);
// The set the converters use: the supported level's unless another was forced.
ZELVO_INTERNAL const zelvo_routine_set* zelvo_convert_routines(void);
// Makes the converters use min(level, supported level) from now on, the portable level at
// least; returns that level. For tests that run every level in one program.
ZELVO_INTERNAL int32_t zelvo_convert_force_level(int32_t level);

#ifdef __cplusplus
}
#endif

#endif
