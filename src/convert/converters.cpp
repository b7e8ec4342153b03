// The converters, the routines each level runs for them, and the choice among the converters
// by the frame buffer's color_space code.
#include <GraphicsDefs.h>

#include <atomic>
#include <cstddef>
#include <iterator>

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

const char* const kSlotNames[] = {"rgb32", "rgb32_big", "rgb24", "rgb24_big", "rgb16", "rgb16_big",
                                  "rgb15", "rgb15_big", "bgr32", "bgr16", "bgr15"};
static_assert(std::size(kSlotNames) == ZELVO_SLOT_COUNT, "a name for every slot");

// A routine a level puts in a slot.
struct Fill {
    int32_t slot = -1;  // none: the rest of a row
    zelvo_block_routine routine = nullptr;
};

// A row of the table: a level and the slots it fills.
struct Level {
    int32_t level;
    const char* name;
    Fill fills[ZELVO_SLOT_COUNT];
};

// The levels of this build, lowest first, each naming only the slots it fills itself: every
// other slot runs what the level below runs. The portable level fills them all. The SSSE3 and
// AVX2 levels copy with SSE2: 32-byte moves measured slower out of cache, as fast in it.
constexpr Level kLevels[] = {
    {ZELVO_LEVEL_PORTABLE,
     "portable",
     {{ZELVO_SLOT_RGB32, portable_convert_32_to_32_rgb888},
      {ZELVO_SLOT_RGB32_BIG, portable_convert_32_to_32_rgb888_be},
      {ZELVO_SLOT_RGB24, portable_convert_32_to_24_rgb888},
      {ZELVO_SLOT_RGB24_BIG, portable_convert_32_to_24_bgr888},
      {ZELVO_SLOT_RGB16, portable_convert_32_to_16_rgb565},
      {ZELVO_SLOT_RGB16_BIG, portable_convert_32_to_16_rgb565_be},
      {ZELVO_SLOT_RGB15, portable_convert_32_to_16_rgb555},
      {ZELVO_SLOT_RGB15_BIG, portable_convert_32_to_16_rgb555_be},
      {ZELVO_SLOT_BGR32, portable_convert_32_to_32_bgr888},
      {ZELVO_SLOT_BGR16, portable_convert_32_to_16_bgr565},
      {ZELVO_SLOT_BGR15, portable_convert_32_to_16_bgr555}}},
#ifndef ZELVO_CONVERT_PORTABLE
    {ZELVO_LEVEL_MMX,
     "mmx",
     {{ZELVO_SLOT_RGB32, copy_pixels<mmx_memcpy>},
      {ZELVO_SLOT_RGB32_BIG, mmx_convert_32_to_32_rgb888_be},
      {ZELVO_SLOT_RGB24, mmx_convert_32_to_24_rgb888},
      {ZELVO_SLOT_RGB16, mmx_convert_32_to_16_rgb565},
      {ZELVO_SLOT_RGB16_BIG, mmx_convert_32_to_16_rgb565_be},
      {ZELVO_SLOT_RGB15, mmx_convert_32_to_16_rgb555},
      {ZELVO_SLOT_RGB15_BIG, mmx_convert_32_to_16_rgb555_be},
      {ZELVO_SLOT_BGR16, mmx_convert_32_to_16_bgr565},
      {ZELVO_SLOT_BGR15, mmx_convert_32_to_16_bgr555}}},
    {ZELVO_LEVEL_SSE2,
     "sse2",
     {{ZELVO_SLOT_RGB32, copy_pixels<sse2_memcpy>},
      {ZELVO_SLOT_RGB32_BIG, sse2_convert_32_to_32_rgb888_be},
      {ZELVO_SLOT_RGB24, sse2_convert_32_to_24_rgb888},
      {ZELVO_SLOT_RGB16, sse2_convert_32_to_16_rgb565},
      {ZELVO_SLOT_RGB16_BIG, sse2_convert_32_to_16_rgb565_be},
      {ZELVO_SLOT_RGB15, sse2_convert_32_to_16_rgb555},
      {ZELVO_SLOT_RGB15_BIG, sse2_convert_32_to_16_rgb555_be},
      {ZELVO_SLOT_BGR16, sse2_convert_32_to_16_bgr565},
      {ZELVO_SLOT_BGR15, sse2_convert_32_to_16_bgr555}}},
    {ZELVO_LEVEL_SSSE3,
     "ssse3",
     {{ZELVO_SLOT_RGB32_BIG, ssse3_convert_32_to_32_rgb888_be},
      {ZELVO_SLOT_RGB24, ssse3_convert_32_to_24_rgb888},
      {ZELVO_SLOT_RGB24_BIG, ssse3_convert_32_to_24_bgr888},
      {ZELVO_SLOT_BGR32, ssse3_convert_32_to_32_bgr888}}},
    {ZELVO_LEVEL_AVX2,
     "avx2",
     {{ZELVO_SLOT_RGB32_BIG, avx2_convert_32_to_32_rgb888_be},
      {ZELVO_SLOT_RGB24, avx2_convert_32_to_24_rgb888},
      {ZELVO_SLOT_RGB24_BIG, avx2_convert_32_to_24_bgr888},
      {ZELVO_SLOT_RGB16, avx2_convert_32_to_16_rgb565},
      {ZELVO_SLOT_RGB16_BIG, avx2_convert_32_to_16_rgb565_be},
      {ZELVO_SLOT_RGB15, avx2_convert_32_to_16_rgb555},
      {ZELVO_SLOT_RGB15_BIG, avx2_convert_32_to_16_rgb555_be},
      {ZELVO_SLOT_BGR32, avx2_convert_32_to_32_bgr888},
      {ZELVO_SLOT_BGR16, avx2_convert_32_to_16_bgr565},
      {ZELVO_SLOT_BGR15, avx2_convert_32_to_16_bgr555}}},
    {ZELVO_LEVEL_AVX512,
     "avx512",
     {{ZELVO_SLOT_RGB32, copy_pixels<avx512_memcpy>},
      {ZELVO_SLOT_RGB32_BIG, avx512_convert_32_to_32_rgb888_be},
      {ZELVO_SLOT_RGB24, avx512_convert_32_to_24_rgb888},
      {ZELVO_SLOT_RGB24_BIG, avx512_convert_32_to_24_bgr888},
      {ZELVO_SLOT_RGB16, avx512_convert_32_to_16_rgb565},
      {ZELVO_SLOT_RGB16_BIG, avx512_convert_32_to_16_rgb565_be},
      {ZELVO_SLOT_RGB15, avx512_convert_32_to_16_rgb555},
      {ZELVO_SLOT_RGB15_BIG, avx512_convert_32_to_16_rgb555_be},
      {ZELVO_SLOT_BGR32, avx512_convert_32_to_32_bgr888},
      {ZELVO_SLOT_BGR16, avx512_convert_32_to_16_bgr565},
      {ZELVO_SLOT_BGR15, avx512_convert_32_to_16_bgr555}}},
#endif
};
constexpr size_t kLevelCount = std::size(kLevels);

struct Resolved {
    zelvo_routine_set sets[kLevelCount];
};

// Each level's set: the level below's, then the level's own fills over it.
constexpr Resolved resolve() {
    Resolved resolved{};
    for (size_t i = 0; i < kLevelCount; ++i) {
        zelvo_routine_set& set = resolved.sets[i];
        set.level = kLevels[i].level;
        set.name = kLevels[i].name;
        for (size_t slot = 0; slot < ZELVO_SLOT_COUNT && i > 0; ++slot)
            set.slots[slot] = resolved.sets[i - 1].slots[slot];
        for (const Fill& fill : kLevels[i].fills)
            if (fill.slot >= 0) set.slots[fill.slot] = fill.routine;
    }
    return resolved;
}

// The rows are the levels in order from the portable one, which fills every slot.
constexpr bool wellFormed() {
    for (size_t i = 0; i < kLevelCount; ++i)
        if (kLevels[i].level != static_cast<int32_t>(i)) return false;
    for (int32_t slot = 0; slot < ZELVO_SLOT_COUNT; ++slot) {
        bool filled = false;
        for (const Fill& fill : kLevels[0].fills) filled = filled || fill.slot == slot;
        if (!filled) return false;
    }
    return true;
}
static_assert(wellFormed(), "levels in order from the portable one, which fills every slot");

// Resolved when the library is built: constant data, the same for every thread from the start.
constexpr Resolved kResolved = resolve();

// The set of a level of this build (every level from the portable one to the supported one
// is there).
const zelvo_routine_set* setOf(int32_t level) {
    return level >= 0 && static_cast<size_t>(level) < kLevelCount ? &kResolved.sets[level] : nullptr;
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

inline zelvo_block_routine active(int32_t slot) {
    const zelvo_routine_set* set = gActive.load(std::memory_order_acquire);
    return (set ? set : zelvo_convert_routines())->slots[slot];
}

}  // namespace

const zelvo_routine_set* zelvo_convert_level(int32_t level) { return setOf(level); }

const char* zelvo_convert_slot_name(int32_t slot) {
    return slot >= 0 && slot < ZELVO_SLOT_COUNT ? kSlotNames[slot] : nullptr;
}

int32_t zelvo_convert_supported_level(void) {
    static const int32_t level = detectLevel();
    return level;
}

const zelvo_routine_set* zelvo_convert_routines(void) {
    const zelvo_routine_set* set = gActive.load(std::memory_order_acquire);
    if (set) return set;
    // First use: every thread that gets here computes the same set; the first to store wins.
    const zelvo_routine_set* detected = setOf(zelvo_convert_supported_level());
    return gActive.compare_exchange_strong(set, detected, std::memory_order_acq_rel) ? detected : set;
}

int32_t zelvo_convert_force_level(int32_t level) {
    const int32_t supported = zelvo_convert_supported_level();
    const int32_t chosen = level < ZELVO_LEVEL_PORTABLE ? ZELVO_LEVEL_PORTABLE : level > supported ? supported : level;
    gActive.store(setOf(chosen), std::memory_order_release);
    return chosen;
}

void zelvo_convert_32_to_32_rgb888(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_RGB32)(destination, source, count);
}

void zelvo_convert_32_to_32_rgb888_be(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_RGB32_BIG)(destination, source, count);
}

void zelvo_convert_32_to_32_bgr888(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_BGR32)(destination, source, count);
}

void zelvo_convert_32_to_24_rgb888(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_RGB24)(destination, source, count);
}

void zelvo_convert_32_to_24_bgr888(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_RGB24_BIG)(destination, source, count);
}

void zelvo_convert_32_to_16_rgb565(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_RGB16)(destination, source, count);
}

void zelvo_convert_32_to_16_rgb565_be(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_RGB16_BIG)(destination, source, count);
}

void zelvo_convert_32_to_16_bgr565(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_BGR16)(destination, source, count);
}

void zelvo_convert_32_to_16_rgb555(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_RGB15)(destination, source, count);
}

void zelvo_convert_32_to_16_rgb555_be(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_RGB15_BIG)(destination, source, count);
}

void zelvo_convert_32_to_16_bgr555(const void* source, void* destination, uint32_t count) {
    active(ZELVO_SLOT_BGR15)(destination, source, count);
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
