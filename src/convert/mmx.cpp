// The block routines in the MMX registers, two pixels a register. Each block loop is one asm
// statement ending with EMMS, so the x87 unit is usable again before the remainder goes to the
// layout's scalar twin.
#include "convert_routines.h"

namespace {

// Everything an MMX block loop may change besides its operands. The MMX registers alias the x87
// stack, so that is declared clobbered as well.
#define MMX_CLOBBERS                                                                              \
  "cc", "memory", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "st", "st(1)", "st(2)", \
      "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

// Exchanges the two bytes of every 16-bit lane of register r, using t: the big-endian order of
// the 16-bit layouts.
#define MMX_SWAP16(r, t) \
  "movq %%" r ", %%" t   \
  "\n\t"                 \
  "psllw $8, %%" r       \
  "\n\t"                 \
  "psrlw $8, %%" t       \
  "\n\t"                 \
  "por %%" t ", %%" r "\n\t"

// A routine of `block` pixels a block (bytes for the copy): `count / block` times the asm text
// `body` on %0 the destination and %1 the source, each stepped by the bytes of a block (out and
// in), %2 the blocks left, the inputs from %3 on (none: "i"(0)); then EMMS, so that the x87 unit
// is usable again before the rest goes to the layout's scalar twin.
// clang-format off
#define MMX_BLOCK_ROUTINE(name, block, twin, in, out, body, ...)          \
  void name(void* destination, const void* source, uint32_t count) {      \
    auto* d = static_cast<unsigned char*>(destination);                   \
    auto* s = static_cast<const unsigned char*>(source);                  \
    uintptr_t blocks = count / (block);                                   \
    asm volatile("test %2, %2\n\t"                                        \
                 "jz 2f\n"                                                \
                 "1:\n\t"                                                 \
                 body                                                     \
                 "add $" #in ", %1\n\t"                                   \
                 "add $" #out ", %0\n\t"                                  \
                 "dec %2\n\t"                                             \
                 "jnz 1b\n"                                               \
                 "2:\n\t"                                                 \
                 "emms"                                                   \
                 : "+r"(d), "+r"(s), "+r"(blocks)                         \
                 : __VA_ARGS__                                            \
                 : MMX_CLOBBERS);                                         \
    if (count % (block))                                                  \
      twin(d, s, count % (block));                                        \
  }
// clang-format on

// The shared 5-5-5 body. Blocks of eight pixels, done as two halves of four: while one half is
// shifted, narrowed and stored, the loads and multiply-adds of the other are under way, the first
// half of the next block only once it is known to exist. swap_a and swap_b turn each half's
// words high byte first (or are empty).
#define MMX_555_BLOCKS(swap_a, swap_b) \
  asm volatile("test %2, %2\n\t"                                                           \
                 "jz 3f\n\t"                                                                 \
                 HALF_STAGE1(0, "mm0", "mm1", "mm4", "mm5")                                  \
                 "1:\n\t"                                                                    \
                 HALF_STAGE1(16, "mm2", "mm3", "mm6", "mm7")                                 \
                 HALF_STAGE2(0, "mm0", "mm1", "mm4", "mm5", swap_a)                          \
                 "add $32, %1\n\t"                                                           \
                 "dec %2\n\t"                                                                \
                 "jz 2f\n\t"                                                                 \
                 HALF_STAGE1(0, "mm0", "mm1", "mm4", "mm5")                                  \
                 HALF_STAGE2(8, "mm2", "mm3", "mm6", "mm7", swap_b)                          \
                 "add $16, %0\n\t"                                                           \
                 "jmp 1b\n"                                                                  \
                 "2:\n\t"                                                                    \
                 HALF_STAGE2(8, "mm2", "mm3", "mm6", "mm7", swap_b)                          \
                 "add $16, %0\n"                                                             \
                 "3:\n\t"                                                                    \
                 "emms"                                                                      \
                 : "+r"(d), "+r"(s), "+r"(blocks)                                            \
                 : "m"(mmx_constants.mmx_mask_blue_red5), "m"(mmx_constants.mmx_mask_green5), \
                   "m"(multiplier)                                                           \
                 : MMX_CLOBBERS)

// Half A: pixels 0-3 in mm0/mm1, their blue/red products in mm4/mm5. Half B: pixels 4-7 in
// mm2/mm3 and mm6/mm7. Stage 1 loads and multiplies, stage 2 adds green, shifts and stores.
#define HALF_STAGE1(offset, p0, p1, t0, t1) \
  "movq " #offset "(%1), %%" p0             \
  "\n\t"                                    \
  "movq " #offset "+8(%1), %%" p1           \
  "\n\t"                                    \
  "movq %%" p0 ", %%" t0                    \
  "\n\t"                                    \
  "movq %%" p1 ", %%" t1                    \
  "\n\t"                                    \
  "pand %3, %%" t0                          \
  "\n\t"                                    \
  "pand %3, %%" t1                          \
  "\n\t"                                    \
  "pmaddwd %5, %%" t0                       \
  "\n\t"                                    \
  "pmaddwd %5, %%" t1 "\n\t"
#define HALF_STAGE2(offset, p0, p1, t0, t1, swap) \
  "pand %4, %%" p0                                \
  "\n\t"                                          \
  "pand %4, %%" p1                                \
  "\n\t"                                          \
  "por %%" t0 ", %%" p0                           \
  "\n\t"                                          \
  "por %%" t1 ", %%" p1                           \
  "\n\t"                                          \
  "psrld $6, %%" p0                               \
  "\n\t"                                          \
  "psrld $6, %%" p1                               \
  "\n\t"                                          \
  "packssdw %%" p1 ", %%" p0 "\n\t" swap "movq %%" p0 ", " #offset "(%0)\n\t"

template <bool big>
void convert_555(void* destination, const void* source, uint32_t count, const uint64_t& multiplier,
                 zelvo_block_routine twin) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  uintptr_t blocks = count / 8;
  if constexpr (big)
    MMX_555_BLOCKS(MMX_SWAP16("mm0", "mm1"), MMX_SWAP16("mm2", "mm3"));
  else
    MMX_555_BLOCKS("", "");
  if (count % 8)
    twin(d, s, count % 8);
}
#undef HALF_STAGE1
#undef HALF_STAGE2
#undef MMX_555_BLOCKS

}  // namespace

// All eight loads, then all eight stores.
MMX_BLOCK_ROUTINE(mmx_memcpy, 64, portable_memcpy, 64, 64,
                  "movq   (%1), %%mm0\n\t"
                  "movq  8(%1), %%mm1\n\t"
                  "movq 16(%1), %%mm2\n\t"
                  "movq 24(%1), %%mm3\n\t"
                  "movq 32(%1), %%mm4\n\t"
                  "movq 40(%1), %%mm5\n\t"
                  "movq 48(%1), %%mm6\n\t"
                  "movq 56(%1), %%mm7\n\t"
                  "movq %%mm0,   (%0)\n\t"
                  "movq %%mm1,  8(%0)\n\t"
                  "movq %%mm2, 16(%0)\n\t"
                  "movq %%mm3, 24(%0)\n\t"
                  "movq %%mm4, 32(%0)\n\t"
                  "movq %%mm5, 40(%0)\n\t"
                  "movq %%mm6, 48(%0)\n\t"
                  "movq %%mm7, 56(%0)\n\t",
                  "i"(0))

// mm0 = p1:p0, mm1 = p3:p2, masked to their colour bytes. First 8 bytes:
// p0 | p1 << 24 | p2 << 48; next 4 bytes: p2 >> 16 | p3 << 8.
MMX_BLOCK_ROUTINE(mmx_convert_32_to_24_rgb888, 4, portable_convert_32_to_24_rgb888, 16, 12,
                  "movq   (%1), %%mm0\n\t"
                  "movq  8(%1), %%mm1\n\t"
                  "pand %3, %%mm0\n\t"
                  "pand %3, %%mm1\n\t"
                  "movq %%mm0, %%mm2\n\t"
                  "psllq $32, %%mm0\n\t"
                  "psrlq $32, %%mm2\n\t"  // p1
                  "psrlq $32, %%mm0\n\t"  // p0
                  "movq %%mm1, %%mm3\n\t"
                  "psllq $24, %%mm2\n\t"  // p1 << 24
                  "psllq $48, %%mm3\n\t"  // blue and green of p2, at the top
                  "por %%mm2, %%mm0\n\t"
                  "movq %%mm1, %%mm4\n\t"
                  "por %%mm3, %%mm0\n\t"
                  "psllq $32, %%mm1\n\t"
                  "psrlq $32, %%mm4\n\t"  // p3
                  "psrlq $48, %%mm1\n\t"  // red of p2
                  "psllq $8, %%mm4\n\t"
                  "movq %%mm0, (%0)\n\t"
                  "por %%mm4, %%mm1\n\t"
                  "movd %%mm1, 8(%0)\n\t",
                  "m"(mmx_constants.mmx_mask_888))

// 5-6-5 blocks of four pixels: mm0 = p1:p0 and mm1 = p3:p2. The low and middle fields go
// to 32-bit lanes (mm2, mm3) and are narrowed with signed saturation; the top field stays
// masked in place, and narrowing its 16-bit lanes to bytes leaves (colour & 0xF8) << 8 per
// pixel. Neither narrowing clamps anything. The inputs %3..%5 are the masks of blue, green
// and red.
#define MMX_565_MASKS                                                    \
  "m"(mmx_constants.mmx_mask_blue5), "m"(mmx_constants.mmx_mask_green6), \
      "m"(mmx_constants.mmx_mask_red5)

// The RGB 5-6-5 words of four pixels into mm0.
#define MMX_RGB565_WORDS           \
  "movq  (%1), %%mm0\n\t"          \
  "movq 8(%1), %%mm1\n\t"          \
  "movq %%mm0, %%mm2\n\t"          \
  "movq %%mm1, %%mm3\n\t"          \
  "movq %%mm0, %%mm4\n\t"          \
  "movq %%mm1, %%mm5\n\t"          \
  "pand %4, %%mm2\n\t" /* green */ \
  "pand %4, %%mm3\n\t"             \
  "pand %3, %%mm4\n\t" /* blue */  \
  "pand %3, %%mm5\n\t"             \
  "pslld $2, %%mm4\n\t"            \
  "pslld $2, %%mm5\n\t"            \
  "por %%mm4, %%mm2\n\t"           \
  "por %%mm5, %%mm3\n\t"           \
  "psrld $5, %%mm2\n\t"            \
  "psrld $5, %%mm3\n\t"            \
  "pand %5, %%mm0\n\t" /* red */   \
  "pand %5, %%mm1\n\t"             \
  "packssdw %%mm3, %%mm2\n\t"      \
  "packuswb %%mm1, %%mm0\n\t"      \
  "por %%mm2, %%mm0\n\t"

MMX_BLOCK_ROUTINE(mmx_convert_32_to_16_rgb565, 4, portable_convert_32_to_16_rgb565, 16, 8,
                  MMX_RGB565_WORDS "movq %%mm0, (%0)\n\t", MMX_565_MASKS)

// The same words, each stored high byte first.
MMX_BLOCK_ROUTINE(mmx_convert_32_to_16_rgb565_be, 4, portable_convert_32_to_16_rgb565_be, 16, 8,
                  MMX_RGB565_WORDS MMX_SWAP16("mm0", "mm1") "movq %%mm0, (%0)\n\t", MMX_565_MASKS)

MMX_BLOCK_ROUTINE(mmx_convert_32_to_16_bgr565, 4, portable_convert_32_to_16_bgr565, 16, 8,
                  "movq  (%1), %%mm0\n\t"
                  "movq 8(%1), %%mm1\n\t"
                  "movq %%mm0, %%mm2\n\t"
                  "movq %%mm1, %%mm3\n\t"
                  "movq %%mm0, %%mm4\n\t"
                  "movq %%mm1, %%mm5\n\t"
                  "pand %4, %%mm2\n\t"  // green
                  "pand %4, %%mm3\n\t"
                  "pand %5, %%mm4\n\t"  // red
                  "pand %5, %%mm5\n\t"
                  "psrld $14, %%mm4\n\t"
                  "psrld $14, %%mm5\n\t"
                  "por %%mm4, %%mm2\n\t"
                  "por %%mm5, %%mm3\n\t"
                  "psrld $5, %%mm2\n\t"
                  "psrld $5, %%mm3\n\t"
                  "pand %3, %%mm0\n\t"  // blue, moved to where red was
                  "pand %3, %%mm1\n\t"
                  "psllq $16, %%mm0\n\t"
                  "psllq $16, %%mm1\n\t"
                  "packssdw %%mm3, %%mm2\n\t"
                  "packuswb %%mm1, %%mm0\n\t"
                  "por %%mm2, %%mm0\n\t"
                  "movq %%mm0, (%0)\n\t",
                  MMX_565_MASKS)

void mmx_convert_32_to_16_rgb555(void* destination, const void* source, uint32_t count) {
  convert_555<false>(destination, source, count, mmx_constants.mmx_mul_rgb555,
                     portable_convert_32_to_16_rgb555);
}

void mmx_convert_32_to_16_bgr555(void* destination, const void* source, uint32_t count) {
  convert_555<false>(destination, source, count, mmx_constants.mmx_mul_bgr555,
                     portable_convert_32_to_16_bgr555);
}

void mmx_convert_32_to_16_rgb555_be(void* destination, const void* source, uint32_t count) {
  convert_555<true>(destination, source, count, mmx_constants.mmx_mul_rgb555,
                    portable_convert_32_to_16_rgb555_be);
}

// Each word's bytes reversed, blocks of eight pixels: in every 32-bit lane the 16-bit halves
// change places (shifts by 16), then the bytes of each half (shifts by 8).
#define SWAP_HALVES(r, t) \
  "movq %%" r ", %%" t    \
  "\n\t"                  \
  "pslld $16, %%" r       \
  "\n\t"                  \
  "psrld $16, %%" t       \
  "\n\t"                  \
  "por %%" t ", %%" r "\n\t"
// The words of mm0-mm3 reversed, using mm4-mm7.
#define REVERSE_WORDS       \
  SWAP_HALVES("mm0", "mm4") \
  SWAP_HALVES("mm1", "mm5") \
  SWAP_HALVES("mm2", "mm6") \
  SWAP_HALVES("mm3", "mm7") \
  MMX_SWAP16("mm0", "mm4")  \
  MMX_SWAP16("mm1", "mm5") MMX_SWAP16("mm2", "mm6") MMX_SWAP16("mm3", "mm7")
MMX_BLOCK_ROUTINE(mmx_convert_32_to_32_rgb888_be, 8, portable_convert_32_to_32_rgb888_be, 32, 32,
                  "movq   (%1), %%mm0\n\t"
                  "movq  8(%1), %%mm1\n\t"
                  "movq 16(%1), %%mm2\n\t"
                  "movq 24(%1), %%mm3\n\t" REVERSE_WORDS
                  "movq %%mm0,   (%0)\n\t"
                  "movq %%mm1,  8(%0)\n\t"
                  "movq %%mm2, 16(%0)\n\t"
                  "movq %%mm3, 24(%0)\n\t",
                  "i"(0))
#undef REVERSE_WORDS
#undef SWAP_HALVES
