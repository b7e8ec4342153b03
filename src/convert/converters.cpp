// The converters, the routines each level runs for them, and the choice among the converters
// by the frame buffer's color_space code.
#include <GraphicsDefs.h>

#include <atomic>

#include "convert_routines.h"
#include "zelvo_convert.h"

namespace {

constexpr bool same(int zelvo, color_space platform) { return zelvo == static_cast<int>(platform); }
static_assert(same(ZELVO_RGB32, B_RGB32) && same(ZELVO_RGB32_BIG, B_RGB32_BIG) && same(ZELVO_RGB24, B_RGB24) &&
                  same(ZELVO_RGB24_BIG, B_RGB24_BIG) && same(ZELVO_RGB16, B_RGB16) &&
                  same(ZELVO_RGB16_BIG, B_RGB16_BIG) && same(ZELVO_RGB15, B_RGB15) &&
                  same(ZELVO_RGB15_BIG, B_RGB15_BIG),
              "the header's codes are the platform's");

#ifndef ZELVO_CONVERT_PORTABLE
// The 32-bit copy of a level, counted in pixels (the copies count bytes).
template <zelvo_block_routine copy>
void copy_pixels(void* destination, const void* source, uint32_t count) {
    copy(destination, source, count * 4);
}
#endif

// Lowest level first, one entry each. Below SSSE3 the two red/blue-exchanged 8-bit layouts
// are their scalar twins. The AVX2 level copies with SSE2: 32-byte moves measured slower out
// of cache, as fast in it.
const zelvo_routine_set kLevels[] = {
    {ZELVO_LEVEL_PORTABLE,
     {portable_convert_32_to_32_rgb888, portable_convert_32_to_32_rgb888_be, portable_convert_32_to_32_bgr888,
      portable_convert_32_to_24_rgb888, portable_convert_32_to_24_bgr888, portable_convert_32_to_16_rgb565,
      portable_convert_32_to_16_rgb565_be, portable_convert_32_to_16_bgr565, portable_convert_32_to_16_rgb555,
      portable_convert_32_to_16_rgb555_be, portable_convert_32_to_16_bgr555}},
#ifndef ZELVO_CONVERT_PORTABLE
    {ZELVO_LEVEL_MMX,
     {copy_pixels<mmx_memcpy>, mmx_convert_32_to_32_rgb888_be, portable_convert_32_to_32_bgr888,
      mmx_convert_32_to_24_rgb888, portable_convert_32_to_24_bgr888, mmx_convert_32_to_16_rgb565,
      mmx_convert_32_to_16_rgb565_be, mmx_convert_32_to_16_bgr565, mmx_convert_32_to_16_rgb555,
      mmx_convert_32_to_16_rgb555_be, mmx_convert_32_to_16_bgr555}},
    {ZELVO_LEVEL_SSE2,
     {copy_pixels<sse2_memcpy>, sse2_convert_32_to_32_rgb888_be, portable_convert_32_to_32_bgr888,
      sse2_convert_32_to_24_rgb888, portable_convert_32_to_24_bgr888, sse2_convert_32_to_16_rgb565,
      sse2_convert_32_to_16_rgb565_be, sse2_convert_32_to_16_bgr565, sse2_convert_32_to_16_rgb555,
      sse2_convert_32_to_16_rgb555_be, sse2_convert_32_to_16_bgr555}},
    {ZELVO_LEVEL_SSSE3,
     {copy_pixels<sse2_memcpy>, ssse3_convert_32_to_32_rgb888_be, ssse3_convert_32_to_32_bgr888,
      ssse3_convert_32_to_24_rgb888, ssse3_convert_32_to_24_bgr888, sse2_convert_32_to_16_rgb565,
      sse2_convert_32_to_16_rgb565_be, sse2_convert_32_to_16_bgr565, sse2_convert_32_to_16_rgb555,
      sse2_convert_32_to_16_rgb555_be, sse2_convert_32_to_16_bgr555}},
    {ZELVO_LEVEL_AVX2,
     {copy_pixels<sse2_memcpy>, avx2_convert_32_to_32_rgb888_be, avx2_convert_32_to_32_bgr888,
      avx2_convert_32_to_24_rgb888, avx2_convert_32_to_24_bgr888, avx2_convert_32_to_16_rgb565,
      avx2_convert_32_to_16_rgb565_be, avx2_convert_32_to_16_bgr565, avx2_convert_32_to_16_rgb555,
      avx2_convert_32_to_16_rgb555_be, avx2_convert_32_to_16_bgr555}},
    {ZELVO_LEVEL_AVX512,
     {copy_pixels<avx512_memcpy>, avx512_convert_32_to_32_rgb888_be, avx512_convert_32_to_32_bgr888,
      avx512_convert_32_to_24_rgb888, avx512_convert_32_to_24_bgr888, avx512_convert_32_to_16_rgb565,
      avx512_convert_32_to_16_rgb565_be, avx512_convert_32_to_16_bgr565, avx512_convert_32_to_16_rgb555,
      avx512_convert_32_to_16_rgb555_be, avx512_convert_32_to_16_bgr555}},
#endif
};

// The entry of a level of this build (every level from the portable one to the supported one
// is there).
const zelvo_routine_set* entryOf(int32_t level) {
    for (const zelvo_routine_set& entry : kLevels)
        if (entry.level == level) return &entry;
    return &kLevels[0];
}

int32_t detectLevel() {
#ifdef ZELVO_CONVERT_PORTABLE
    return ZELVO_LEVEL_PORTABLE;
#else
    const zelvo_cpu_report report = zelvo_cpu_read();
    if (zelvo_cpu_runs_avx512(&report)) return ZELVO_LEVEL_AVX512;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return ZELVO_LEVEL_AVX2;
    if (__builtin_cpu_supports("ssse3")) return ZELVO_LEVEL_SSSE3;
    if (__builtin_cpu_supports("sse2")) return ZELVO_LEVEL_SSE2;
    return ZELVO_LEVEL_MMX;
#endif
}

// Null until the first converter call or query; then the set in use. Written again only by
// a forced level.
std::atomic<const zelvo_routine_set*> gActive{nullptr};

inline const zelvo_routines& active() {
    const zelvo_routine_set* set = gActive.load(std::memory_order_acquire);
    return (set ? set : zelvo_convert_routines())->routines;
}

}  // namespace

int32_t zelvo_convert_supported_level(void) {
    static const int32_t level = detectLevel();
    return level;
}

const zelvo_routine_set* zelvo_convert_routines(void) {
    const zelvo_routine_set* set = gActive.load(std::memory_order_acquire);
    if (set) return set;
    // First use: every thread that gets here computes the same set; the first to store wins.
    const zelvo_routine_set* detected = entryOf(zelvo_convert_supported_level());
    return gActive.compare_exchange_strong(set, detected, std::memory_order_acq_rel) ? detected : set;
}

int32_t zelvo_convert_force_level(int32_t level) {
    const int32_t supported = zelvo_convert_supported_level();
    const int32_t chosen = level < ZELVO_LEVEL_PORTABLE ? ZELVO_LEVEL_PORTABLE : level > supported ? supported : level;
    gActive.store(entryOf(chosen), std::memory_order_release);
    return chosen;
}

void zelvo_convert_32_to_32_rgb888(const void* source, void* destination, uint32_t count) {
    active().rgb_32(destination, source, count);
}

void zelvo_convert_32_to_32_rgb888_be(const void* source, void* destination, uint32_t count) {
    active().rgb_32_be(destination, source, count);
}

void zelvo_convert_32_to_32_bgr888(const void* source, void* destination, uint32_t count) {
    active().bgr_32(destination, source, count);
}

void zelvo_convert_32_to_24_rgb888(const void* source, void* destination, uint32_t count) {
    active().rgb_24(destination, source, count);
}

void zelvo_convert_32_to_24_bgr888(const void* source, void* destination, uint32_t count) {
    active().bgr_24(destination, source, count);
}

void zelvo_convert_32_to_16_rgb565(const void* source, void* destination, uint32_t count) {
    active().rgb_565(destination, source, count);
}

void zelvo_convert_32_to_16_rgb565_be(const void* source, void* destination, uint32_t count) {
    active().rgb_565_be(destination, source, count);
}

void zelvo_convert_32_to_16_bgr565(const void* source, void* destination, uint32_t count) {
    active().bgr_565(destination, source, count);
}

void zelvo_convert_32_to_16_rgb555(const void* source, void* destination, uint32_t count) {
    active().rgb_555(destination, source, count);
}

void zelvo_convert_32_to_16_rgb555_be(const void* source, void* destination, uint32_t count) {
    active().rgb_555_be(destination, source, count);
}

void zelvo_convert_32_to_16_bgr555(const void* source, void* destination, uint32_t count) {
    active().bgr_555(destination, source, count);
}

// Whole codes only: a served code with any other bit set is not served. A _BIG code is the
// same word as its partner, stored high byte first; for 24 bits that is the R, G, B loop.
zelvo_converter zelvo_request_converter(int32_t format) {
    switch (static_cast<uint32_t>(format)) {
        case B_RGB32: return zelvo_convert_32_to_32_rgb888;
        case B_RGB32_BIG: return zelvo_convert_32_to_32_rgb888_be;
        case B_RGB24: return zelvo_convert_32_to_24_rgb888;
        case B_RGB24_BIG: return zelvo_convert_32_to_24_bgr888;
        case B_RGB16: return zelvo_convert_32_to_16_rgb565;
        case B_RGB16_BIG: return zelvo_convert_32_to_16_rgb565_be;
        case B_RGB15: return zelvo_convert_32_to_16_rgb555;
        case B_RGB15_BIG: return zelvo_convert_32_to_16_rgb555_be;
        default: return nullptr;
    }
}
