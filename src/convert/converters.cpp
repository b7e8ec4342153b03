// The converters, the routines each level runs for them, the choice among the converters by
// the frame buffer's color_space code, and the rectangle call with its streaming stores.
#include <GraphicsDefs.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "convert_routines.h"
#include "zelvo_convert.h"

namespace {

constexpr bool same(int zelvo, color_space platform) {
  return zelvo == static_cast<int>(platform);
}
static_assert(same(ZELVO_RGB32, B_RGB32) && same(ZELVO_RGB32_BIG, B_RGB32_BIG) &&
                  same(ZELVO_RGB24, B_RGB24) && same(ZELVO_RGB24_BIG, B_RGB24_BIG) &&
                  same(ZELVO_RGB16, B_RGB16) && same(ZELVO_RGB16_BIG, B_RGB16_BIG) &&
                  same(ZELVO_RGB15, B_RGB15) && same(ZELVO_RGB15_BIG, B_RGB15_BIG),
              "the header's codes are the platform's");

#ifndef ZELVO_CONVERT_PORTABLE
// The 32-bit copy of a level, counted in pixels (the copies count bytes).
template <zelvo_block_routine copy>
void copy_pixels(void* destination, const void* source, uint32_t count) {
  copy(destination, source, count * 4);
}
#endif

const char* const kSlotNames[] = {"rgb32", "rgb32_big", "rgb24", "rgb24_big", "rgb16", "rgb16_big",
                                  "rgb15", "rgb15_big", "bgr32", "bgr16",     "bgr15"};
static_assert(std::size(kSlotNames) == ZELVO_SLOT_COUNT, "a name for every slot");

// A routine a level puts in a slot.
struct Fill {
  constexpr Fill() = default;
  constexpr Fill(int32_t s, zelvo_block_routine r) : slot(s), routine(r) {}
  constexpr Fill(int32_t s, zelvo_repeat_routine r) : slot(s), repeat(r) {}
  constexpr Fill(int32_t s, zelvo_block_rows_routine r) : slot(s), rows(r) {}
  int32_t slot = -1;  // none: the rest of a row
  zelvo_block_routine routine = nullptr;
  zelvo_repeat_routine repeat = nullptr;    // for a repeat slot
  zelvo_block_rows_routine rows = nullptr;  // for a block-row slot
};

#define ZELVO_REPEAT_FILLS(isa)                                      \
  {ZELVO_REPEAT_FILL(ZELVO_REPEAT_2_X2), isa##_repeat_2_x2},         \
      {ZELVO_REPEAT_FILL(ZELVO_REPEAT_2_X3), isa##_repeat_2_x3},     \
      {ZELVO_REPEAT_FILL(ZELVO_REPEAT_2_X4), isa##_repeat_2_x4},     \
      {ZELVO_REPEAT_FILL(ZELVO_REPEAT_2_WIDE), isa##_repeat_2_wide}, \
      {ZELVO_REPEAT_FILL(ZELVO_REPEAT_3_X2), isa##_repeat_3_x2},     \
      {ZELVO_REPEAT_FILL(ZELVO_REPEAT_3_X3), isa##_repeat_3_x3},     \
      {ZELVO_REPEAT_FILL(ZELVO_REPEAT_3_X4), isa##_repeat_3_x4},     \
      {ZELVO_REPEAT_FILL(ZELVO_REPEAT_3_WIDE), isa##_repeat_3_wide}, \
      {ZELVO_REPEAT_FILL(ZELVO_REPEAT_4_X2), isa##_repeat_4_x2},     \
      {ZELVO_REPEAT_FILL(ZELVO_REPEAT_4_X3), isa##_repeat_4_x3},     \
      {ZELVO_REPEAT_FILL(ZELVO_REPEAT_4_X4), isa##_repeat_4_x4}, {   \
    ZELVO_REPEAT_FILL(ZELVO_REPEAT_4_WIDE), isa##_repeat_4_wide      \
  }

// A row of the table: a level and the slots it fills, the streaming copy among them.
struct Level {
  int32_t level;
  const char* name;
  Fill fills[ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_COUNT)];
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
      {ZELVO_SLOT_BGR15, portable_convert_32_to_16_bgr555},
      ZELVO_REPEAT_FILLS(portable)}},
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
      {ZELVO_SLOT_BGR15, sse2_convert_32_to_16_bgr555},
      {ZELVO_STREAM_COPY, sse2_stream_copy}}},
    {ZELVO_LEVEL_SSSE3,
     "ssse3",
     {{ZELVO_SLOT_RGB32_BIG, ssse3_convert_32_to_32_rgb888_be},
      {ZELVO_SLOT_RGB24, ssse3_convert_32_to_24_rgb888},
      {ZELVO_SLOT_RGB24_BIG, ssse3_convert_32_to_24_bgr888},
      {ZELVO_SLOT_BGR32, ssse3_convert_32_to_32_bgr888},
      ZELVO_REPEAT_FILLS(ssse3)}},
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
      {ZELVO_SLOT_BGR15, avx2_convert_32_to_16_bgr555},
      ZELVO_REPEAT_FILLS(avx2)}},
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
      {ZELVO_SLOT_BGR15, avx512_convert_32_to_16_bgr555},
      ZELVO_REPEAT_FILLS(avx512),
      {ZELVO_STREAM_COPY, avx512_stream_copy},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_RGB32), copy_pixels<avx512_stream_copy>},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_RGB32_BIG), avx512_stream_convert_32_to_32_rgb888_be},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_RGB24), avx512_stream_convert_32_to_24_rgb888},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_RGB24_BIG), avx512_stream_convert_32_to_24_bgr888},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_RGB16), avx512_stream_convert_32_to_16_rgb565},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_RGB16_BIG), avx512_stream_convert_32_to_16_rgb565_be},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_RGB15), avx512_stream_convert_32_to_16_rgb555},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_RGB15_BIG), avx512_stream_convert_32_to_16_rgb555_be},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_BGR32), avx512_stream_convert_32_to_32_bgr888},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_BGR16), avx512_stream_convert_32_to_16_bgr565},
      {ZELVO_STREAM_FILL(ZELVO_SLOT_BGR15), avx512_stream_convert_32_to_16_bgr555},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_RGB32), avx512_block_rows_rgb32},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_RGB32_BIG), avx512_block_rows_rgb32_big},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_BGR32), avx512_block_rows_bgr32},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_RGB24), avx512_block_rows_rgb24},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_RGB24_BIG), avx512_block_rows_rgb24_big},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_RGB16), avx512_block_rows_rgb16},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_RGB16_BIG), avx512_block_rows_rgb16_big},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_RGB15), avx512_block_rows_rgb15},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_RGB15_BIG), avx512_block_rows_rgb15_big},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_BGR16), avx512_block_rows_bgr16},
      {ZELVO_BLOCK_ROWS_FILL(ZELVO_SLOT_BGR15), avx512_block_rows_bgr15}}},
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
    if (i > 0)
      set = resolved.sets[i - 1];
    set.level = kLevels[i].level;
    set.name = kLevels[i].name;
    for (const Fill& fill : kLevels[i].fills) {
      if (fill.slot >= ZELVO_BLOCK_ROWS_FILL(0))
        set.block_rows[fill.slot - ZELVO_BLOCK_ROWS_FILL(0)] = fill.rows;
      else if (fill.slot >= ZELVO_STREAM_FILL(0))
        set.stream_slots[fill.slot - ZELVO_STREAM_FILL(0)] = fill.routine;
      else if (fill.slot >= ZELVO_REPEAT_FILL(0))
        set.repeats[fill.slot - ZELVO_REPEAT_FILL(0)] = fill.repeat;
      else if (fill.slot == ZELVO_STREAM_COPY)
        set.stream_copy = fill.routine;
      else if (fill.slot >= 0)
        set.slots[fill.slot] = fill.routine;
    }
  }
  return resolved;
}

// The rows are the levels in order from the portable one, which fills every slot but the
// streaming copy, the streaming row routines and the block-row routines (those a level may lack).
constexpr bool wellFormed() {
  for (size_t i = 0; i < kLevelCount; ++i)
    if (kLevels[i].level != static_cast<int32_t>(i))
      return false;
  for (int32_t slot = 0; slot < ZELVO_REPEAT_FILL(ZELVO_REPEAT_COUNT); ++slot) {
    bool filled = slot == ZELVO_STREAM_COPY;
    for (const Fill& fill : kLevels[0].fills)
      filled = filled || fill.slot == slot;
    if (!filled)
      return false;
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
  if (zelvo_cpu_runs_avx512(&report))
    return ZELVO_LEVEL_AVX512;
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2"))
    return ZELVO_LEVEL_AVX2;
  if (__builtin_cpu_supports("ssse3"))
    return ZELVO_LEVEL_SSSE3;
  if (__builtin_cpu_supports("sse2"))
    return ZELVO_LEVEL_SSE2;
  return ZELVO_LEVEL_MMX;
#endif
}

// Null until the first converter call or query; then the set in use. Written again only by
// a forced level.
std::atomic<const zelvo_routine_set*> gActive{nullptr};

inline const zelvo_routine_set& activeSet() {
  const zelvo_routine_set* set = gActive.load(std::memory_order_acquire);
  return set ? *set : *zelvo_convert_routines();
}

inline zelvo_block_routine active(int32_t slot) {
  return activeSet().slots[slot];
}

// The slot of a served code's layout, or -1. Whole codes only: a served code with any other
// bit set is not served. A _BIG code is the same word as its partner, stored high byte first.
int32_t slotOf(int32_t format) {
  switch (static_cast<uint32_t>(format)) {
    case B_RGB32:
      return ZELVO_SLOT_RGB32;
    case B_RGB32_BIG:
      return ZELVO_SLOT_RGB32_BIG;
    case B_RGB24:
      return ZELVO_SLOT_RGB24;
    case B_RGB24_BIG:
      return ZELVO_SLOT_RGB24_BIG;
    case B_RGB16:
      return ZELVO_SLOT_RGB16;
    case B_RGB16_BIG:
      return ZELVO_SLOT_RGB16_BIG;
    case B_RGB15:
      return ZELVO_SLOT_RGB15;
    case B_RGB15_BIG:
      return ZELVO_SLOT_RGB15_BIG;
    default:
      return -1;
  }
}

constexpr uint32_t kBytesPerPixel[] = {4, 4, 3, 3, 2, 2, 2, 2, 4, 2, 2};
static_assert(std::size(kBytesPerPixel) == ZELVO_SLOT_COUNT, "the bytes of every slot's pixel");

// The size of the cache furthest from the processor that a deterministic cache-parameters leaf
// (4 on Intel, 0x8000001D on AMD) describes, or 0.
uint64_t cacheBytesOf(unsigned leaf) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (static_cast<unsigned>(__get_cpuid_max(leaf & 0x80000000u, nullptr)) < leaf)
    return 0;
  uint64_t bytes = 0;
  unsigned deepest = 0;
  for (unsigned index = 0; index < 16; ++index) {
    __cpuid_count(leaf, index, a, b, c, d);
    const unsigned type = a & 0x1F, level = (a >> 5) & 0x7;
    if (type == 0)
      break;  // no more caches
    if (type == 2 || level < deepest)
      continue;  // instruction cache, or nearer
    deepest = level;
    bytes =
        uint64_t((b >> 22) + 1) * (((b >> 12) & 0x3FF) + 1) * ((b & 0xFFF) + 1) * (uint64_t(c) + 1);
  }
  return bytes;
#else
  (void)leaf;
  return 0;
#endif
}

uint64_t lastLevelCacheBytes() {
  if (const uint64_t bytes = cacheBytesOf(4))
    return bytes;
  if (const uint64_t bytes = cacheBytesOf(0x8000001D))
    return bytes;
  return uint64_t{8} << 20;
}

std::atomic<int32_t> gStreaming{ZELVO_STREAMING_BY_SIZE};

// Whether a call that reads and writes `bytes` bytes in all streams, in the mode in force. By
// size, only at the levels that stream a slot's rows straight from their registers: through a
// buffer and the streaming copy, streamed rectangles measured slower than ordinary stores for
// some layouts at every size up to 8 times the last-level cache (0.6 to 1.8 times their speed).
bool streamsBytes(const zelvo_routine_set& set, int32_t slot, uint64_t bytes) {
  if (!set.stream_copy)
    return false;
  switch (gStreaming.load(std::memory_order_relaxed)) {
    case ZELVO_STREAMING_ALWAYS:
      return true;
    case ZELVO_STREAMING_NEVER:
      return false;
  }
  return set.stream_slots[slot] && bytes > zelvo_convert_streaming_threshold();
}

// A rectangle of width x height pixels: 4 bytes read and the layout's written a pixel.
bool streams(const zelvo_routine_set& set, int32_t slot, uint32_t width, uint32_t height) {
  return streamsBytes(set, slot, uint64_t{width} * height * (4 + kBytesPerPixel[slot]));
}

// A scaled one: the destination's pixels written, the picture pixels they show read.
bool streamsScaled(const zelvo_routine_set& set, int32_t slot, uint32_t width, uint32_t height,
                   uint32_t scale, uint32_t phaseX, uint32_t phaseY) {
  const uint64_t columns = (phaseX + width - 1) / scale + 1,
                 rows = (phaseY + height - 1) / scale + 1;
  return streamsBytes(set, slot,
                      uint64_t{width} * height * kBytesPerPixel[slot] + columns * rows * 4);
}

// Pixels converted at a time into the buffer of a streamed row: whole 64-byte lines of output
// for every pixel size, so that each chunk after the first starts where the last one's
// aligned middle ended, and few enough to stay in the first-level cache.
constexpr uint32_t kChunkPixels = 1024;

// A streamed row: by the level's streaming row routine, or converted a chunk at a time into a
// buffer and written out by its streaming copy (the 32-bit copy streams straight from the
// source).
void streamRow(const zelvo_routine_set& set, int32_t slot, unsigned char* destination,
               const unsigned char* source, uint32_t width) {
  if (const zelvo_block_routine row = set.stream_slots[slot]) {
    row(destination, source, width);
    return;
  }
  if (slot == ZELVO_SLOT_RGB32) {
    set.stream_copy(destination, source, width * 4);
    return;
  }
  const uint32_t bytes = kBytesPerPixel[slot];
  alignas(64) unsigned char buffer[kChunkPixels * 4];
  for (uint32_t done = 0; done < width; done += kChunkPixels) {
    const uint32_t count = std::min(kChunkPixels, width - done);
    set.slots[slot](buffer, source + 4 * size_t{done}, count);
    set.stream_copy(destination + bytes * size_t{done}, buffer, count * bytes);
  }
}

// Converts count pixels of a row, streamed or with the row routine's ordinary stores.
void convertRun(const zelvo_routine_set& set, int32_t slot, bool streaming,
                unsigned char* destination, const unsigned char* source, uint32_t count) {
  if (streaming)
    streamRow(set, slot, destination, source, count);
  else
    set.slots[slot](destination, source, count);
}

// Pixels of contiguous rows converted a call at a time: whole 64-byte lines of output, and
// few enough that the byte counts of the copies (four bytes a pixel) stay within 32 bits.
constexpr uint32_t kContiguousChunkPixels = uint32_t{1} << 24;
std::atomic<uint32_t> gContiguousChunk{kContiguousChunkPixels};

std::atomic<int32_t> gKeptRows{ZELVO_KEPT_ROWS_BY_LAYOUT};

// Whether the scaled rectangle call copies the repeated rows of a layout from the kept row
// rather than converting them again, by the benchmark: copying wins for the 16- and 24-bit
// layouts, whose conversion costs more than the copy; the 32-bit ones convert as fast.
constexpr bool kKeepsRows[] = {false, false, true, true, true, true, true, true, false, true, true};
static_assert(std::size(kKeepsRows) == ZELVO_SLOT_COUNT, "a choice for every slot");

// How the scaled rectangle call makes the rows of a block, in the mode in force.
enum class BlockRows { kept, converted, fused };

BlockRows blockRowsOf(const zelvo_routine_set& set, int32_t slot, bool streaming) {
  const int32_t mode = gKeptRows.load(std::memory_order_relaxed);
  if (streaming || mode == ZELVO_KEPT_ROWS_ALWAYS)
    return BlockRows::kept;
  if (mode == ZELVO_KEPT_ROWS_NEVER)
    return BlockRows::converted;
  if (set.block_rows[slot])
    return BlockRows::fused;
  return mode == ZELVO_KEPT_ROWS_BLOCK_ROWS || kKeepsRows[slot] ? BlockRows::kept
                                                                : BlockRows::converted;
}

// Orders the streamed stores before any store after the call, as ordinary stores are.
void storeFence() {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("sfence" ::: "memory");
#endif
}

}  // namespace

const zelvo_routine_set* zelvo_convert_level(int32_t level) {
  return setOf(level);
}

const char* zelvo_convert_slot_name(int32_t slot) {
  return slot >= 0 && slot < ZELVO_SLOT_COUNT ? kSlotNames[slot] : nullptr;
}

void zelvo_convert_force_streaming(int32_t mode) {
  gStreaming.store(mode, std::memory_order_relaxed);
}

void zelvo_convert_force_rect_chunk(uint32_t pixels) {
  gContiguousChunk.store(pixels ? pixels : kContiguousChunkPixels, std::memory_order_relaxed);
}

// Half the last-level cache. Streamed from the registers, rectangles of 2560x1440 to 7680x4320
// (0.7 to 8 times a 32 MiB cache read plus written) measured 1.0 to 1.7 times as fast as with
// ordinary stores in four runs (the 32-bit copy as fast: both are the fast string copy); at
// 1920x1080 (0.4 to 0.5 times the cache), whose rows stay in the cache from one frame to the
// next, 0.7 to 1.1 times.
uint64_t zelvo_convert_streaming_threshold(void) {
  static const uint64_t bytes = lastLevelCacheBytes() / 2;
  return bytes;
}

int zelvo_convert_rect_streams(int32_t format, uint32_t width, uint32_t height) {
  const int32_t slot = slotOf(format);
  return slot >= 0 && streams(activeSet(), slot, width, height);
}

int32_t zelvo_convert_supported_level(void) {
  static const int32_t level = detectLevel();
  return level;
}

const zelvo_routine_set* zelvo_convert_routines(void) {
  const zelvo_routine_set* set = gActive.load(std::memory_order_acquire);
  if (set)
    return set;
  // First use: every thread that gets here computes the same set; the first to store wins.
  const zelvo_routine_set* detected = setOf(zelvo_convert_supported_level());
  return gActive.compare_exchange_strong(set, detected, std::memory_order_acq_rel) ? detected : set;
}

int32_t zelvo_convert_force_level(int32_t level) {
  const int32_t supported = zelvo_convert_supported_level();
  const int32_t chosen = level < ZELVO_LEVEL_PORTABLE ? ZELVO_LEVEL_PORTABLE
                         : level > supported          ? supported
                                                      : level;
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

zelvo_converter zelvo_request_converter(int32_t format) {
  // By slot: the served layouts are the first eight.
  static const zelvo_converter converters[] = {
      zelvo_convert_32_to_32_rgb888, zelvo_convert_32_to_32_rgb888_be,
      zelvo_convert_32_to_24_rgb888, zelvo_convert_32_to_24_bgr888,
      zelvo_convert_32_to_16_rgb565, zelvo_convert_32_to_16_rgb565_be,
      zelvo_convert_32_to_16_rgb555, zelvo_convert_32_to_16_rgb555_be,
  };
  static_assert(std::size(converters) == ZELVO_SLOT_RGB15_BIG + 1,
                "a converter for every served slot");
  const int32_t slot = slotOf(format);
  return slot < 0 ? nullptr : converters[slot];
}

int32_t zelvo_convert_rect(int32_t format, const void* source, int32_t source_pitch_bytes,
                           void* destination, int32_t destination_pitch_bytes, uint32_t width,
                           uint32_t height) {
  const int32_t slot = slotOf(format);
  if (slot < 0)
    return 0;
  if (width == 0 || height == 0)
    return 1;
  const zelvo_routine_set& set = activeSet();
  const auto* s = static_cast<const unsigned char*>(source);
  auto* d = static_cast<unsigned char*>(destination);
  const bool streaming = streams(set, slot, width, height);
  const uint32_t bytes = kBytesPerPixel[slot];
  if (int64_t{source_pitch_bytes} == int64_t{width} * 4 &&
      int64_t{destination_pitch_bytes} == int64_t{width} * bytes) {
    // Rows without a gap on either side are one long row: a call a chunk, not a call a row.
    const uint32_t chunk = gContiguousChunk.load(std::memory_order_relaxed);
    for (uint64_t left = uint64_t{width} * height; left > 0;) {
      const uint32_t count = left < chunk ? uint32_t(left) : chunk;
      convertRun(set, slot, streaming, d, s, count);
      s += 4 * size_t{count};
      d += bytes * size_t{count};
      left -= count;
    }
  } else {
    for (uint32_t y = 0; y < height; ++y)
      convertRun(set, slot, streaming, d + ptrdiff_t{destination_pitch_bytes} * ptrdiff_t(y),
                 s + ptrdiff_t{source_pitch_bytes} * ptrdiff_t(y), width);
  }
  if (streaming)
    storeFence();
  return 1;
}

void zelvo_convert_force_kept_rows(int32_t mode) {
  gKeptRows.store(mode, std::memory_order_relaxed);
}

int32_t zelvo_convert_rect_scaled(int32_t format, int32_t scale, uint32_t phase_x, uint32_t phase_y,
                                  const void* source, int32_t source_pitch_bytes, void* destination,
                                  int32_t destination_pitch_bytes, uint32_t width,
                                  uint32_t height) {
  const int32_t slot = slotOf(format);
  const zelvo_scaled_converter scaled = zelvo_request_scaled_converter(format, scale);
  if (slot < 0 || scaled == nullptr || phase_x >= uint32_t(scale) || phase_y >= uint32_t(scale))
    return 0;
  if (scale == 1)
    return zelvo_convert_rect(format, source, source_pitch_bytes, destination,
                              destination_pitch_bytes, width, height);
  if (width == 0 || height == 0)
    return 1;
  const zelvo_routine_set& set = activeSet();
  const bool stream = streamsScaled(set, slot, width, height, uint32_t(scale), phase_x, phase_y);
  const BlockRows made = blockRowsOf(set, slot, stream);
  const uint32_t bytes = kBytesPerPixel[slot];
  const auto* s = static_cast<const unsigned char*>(source);
  auto* d = static_cast<unsigned char*>(destination);
  for (uint32_t y = 0; y < height;) {
    // The rows of one block: one source row.
    const uint32_t rows = std::min(height - y, uint32_t(scale) - (phase_y + y) % uint32_t(scale));
    const unsigned char* row =
        s + ptrdiff_t{source_pitch_bytes} * ptrdiff_t((phase_y + y) / uint32_t(scale));
    unsigned char* out = d + ptrdiff_t{destination_pitch_bytes} * ptrdiff_t(y);
    if (made == BlockRows::fused) {
      // The block cut by the phase through the scaled converter, the rest from the next
      // picture pixel on in one call for all the rows.
      uint32_t done = 0;
      if (phase_x != 0) {
        done = std::min(width, uint32_t(scale) - phase_x);
        for (uint32_t r = 0; r < rows; ++r)
          scaled(row, out + ptrdiff_t{destination_pitch_bytes} * ptrdiff_t(r), done, phase_x);
        row += 4;
      }
      if (done < width)
        set.block_rows[slot](out + size_t{done} * bytes, destination_pitch_bytes, rows, row,
                             width - done, uint32_t(scale));
    } else if (made == BlockRows::converted) {
      for (uint32_t r = 0; r < rows; ++r)
        scaled(row, out + ptrdiff_t{destination_pitch_bytes} * ptrdiff_t(r), width, phase_x);
    } else {
      // The kept row, a chunk of columns at a time so that it stays in the first-level cache.
      alignas(64) unsigned char kept[kChunkPixels * 4];
      for (uint32_t done = 0; done < width; done += kChunkPixels) {
        const uint32_t count = std::min(kChunkPixels, width - done), at = phase_x + done;
        scaled(row + size_t{at / uint32_t(scale)} * 4, kept, count, at % uint32_t(scale));
        for (uint32_t r = 0; r < rows; ++r) {
          unsigned char* to =
              out + ptrdiff_t{destination_pitch_bytes} * ptrdiff_t(r) + size_t{done} * bytes;
          if (stream)
            set.stream_copy(to, kept, count * bytes);
          else
            std::memcpy(to, kept, count * bytes);
        }
      }
    }
    y += rows;
  }
  if (stream)
    storeFence();
  return 1;
}

const char* zelvo_convert_level_name(void) {
  return activeSet().name;
}
