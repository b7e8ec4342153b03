// The converters, the table of levels and the routines each runs for them, the choice among the
// converters by the frame buffer's color_space code, the rectangle calls with their streaming
// stores and per-axis factors, from pictures and from indexed pictures, and the preparation of
// palettes.
#include <GraphicsDefs.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "convert_layouts.h"
#include "convert_routines.h"
#include "indexed_routines.h"
#include "zelvo_convert.h"

namespace {

constexpr bool same(int zelvo, color_space platform) {
  return zelvo == static_cast<int>(platform);
}
static_assert(same(ZELVO_RGB32, B_RGB32) && same(ZELVO_RGB32_BIG, B_RGB32_BIG) &&
                  same(ZELVO_RGB24, B_RGB24) && same(ZELVO_RGB24_BIG, B_RGB24_BIG) &&
                  same(ZELVO_RGB16, B_RGB16) && same(ZELVO_RGB16_BIG, B_RGB16_BIG) &&
                  same(ZELVO_RGB15, B_RGB15) && same(ZELVO_RGB15_BIG, B_RGB15_BIG) &&
                  same(ZELVO_GRAY8, B_GRAY8) && same(ZELVO_CMAP8, B_CMAP8),
              "the header's codes are the platform's");

#ifndef ZELVO_CONVERT_PORTABLE
// The 32-bit copy of a level, counted in pixels (the copies count bytes).
template <zelvo_block_routine copy>
void copy_pixels(void* destination, const void* source, uint32_t count) {
  copy(destination, source, count * 4);
}
#endif

// What a row of the table of levels puts in its set: a slot's row routine, its streaming twin,
// the level's streaming copy, a repeat routine, a block-row routine, the B_CMAP8 routine or an
// indexed routine.
struct Fill {
  enum class Kind { none, row, streamed, streamCopy, repeat, blockRows, cmap, indexed };
  constexpr Fill() = default;
  constexpr Fill(Kind k, int32_t i, zelvo_block_routine r) : kind(k), index(i), routine(r) {}
  constexpr Fill(int32_t slot, zelvo_block_routine r) : Fill(Kind::row, slot, r) {}
  constexpr Fill(zelvo_repeat_slot slot, zelvo_repeat_routine r)
      : kind(Kind::repeat), index(slot), repeat(r) {}
  constexpr Fill(int32_t slot, zelvo_block_rows_routine r)
      : kind(Kind::blockRows), index(slot), rows(r) {}
  constexpr Fill(zelvo_cmap_routine r) : kind(Kind::cmap), cmap(r) {}
  constexpr Fill(int32_t bytes, zelvo_indexed_routine r)
      : kind(Kind::indexed), index(bytes - 1), indexed(r) {}
  Kind kind = Kind::none;  // none: the rest of a row
  int32_t index = 0;       // the slot, the repeat slot or the indexed pixel's bytes less one
  zelvo_block_routine routine = nullptr;
  zelvo_repeat_routine repeat = nullptr;
  zelvo_block_rows_routine rows = nullptr;
  zelvo_cmap_routine cmap = nullptr;
  zelvo_indexed_routine indexed = nullptr;
};

constexpr Fill streamed(int32_t slot, zelvo_block_routine routine) {
  return {Fill::Kind::streamed, slot, routine};
}
constexpr Fill streamCopy(zelvo_block_routine routine) {
  return {Fill::Kind::streamCopy, 0, routine};
}

// A level's repeat routine for a pixel size and scale, its wide one, all four of a size, and
// all sixteen.
#define ZELVO_REPEAT_FILL(isa, bytes, scale) \
  {ZELVO_REPEAT_##bytes##_X##scale, isa##_repeat_##bytes##_x##scale}
#define ZELVO_REPEAT_FILL_WIDE(isa, bytes) \
  {ZELVO_REPEAT_##bytes##_WIDE, isa##_repeat_##bytes##_wide}
#define ZELVO_REPEAT_FILLS_OF(isa, bytes)                             \
  ZELVO_REPEAT_FILL(isa, bytes, 2), ZELVO_REPEAT_FILL(isa, bytes, 3), \
      ZELVO_REPEAT_FILL(isa, bytes, 4), ZELVO_REPEAT_FILL_WIDE(isa, bytes)
#define ZELVO_REPEAT_FILLS(isa)                                                                \
  ZELVO_REPEAT_FILLS_OF(isa, 1), ZELVO_REPEAT_FILLS_OF(isa, 2), ZELVO_REPEAT_FILLS_OF(isa, 3), \
      ZELVO_REPEAT_FILLS_OF(isa, 4)

#define ZELVO_INDEXED_FILLS(isa)                                                 \
  {1, isa##_indexed_to_8}, {2, isa##_indexed_to_16}, {3, isa##_indexed_to_24}, { \
    4, isa##_indexed_to_32                                                       \
  }

// A row of the table: a level, the processor features it needs, and what it fills.
struct Level {
  int32_t level;
  const char* name;
  uint32_t features;
  Fill fills[3 * ZELVO_SLOT_COUNT + 1 + ZELVO_REPEAT_COUNT + 1 + 4];
};

constexpr uint32_t kMmx = ZELVO_CPU_MMX, kSse2 = kMmx | ZELVO_CPU_SSE2,
                   kSsse3 = kSse2 | ZELVO_CPU_SSSE3, kAvx2 = kSsse3 | ZELVO_CPU_AVX2,
                   kAvx512 = kAvx2 | ZELVO_CPU_AVX512 | ZELVO_CPU_AVX512_VBMI;

// The levels of this build, lowest first, each naming only what it fills itself: every other
// slot runs what the row below runs. The portable level fills every row and repeat slot, the
// B_CMAP8 routine and the indexed ones. The SSSE3 and AVX2 levels copy with SSE2: 32-byte moves
// measured slower out of cache, as fast in it.
constexpr Level kLevels[] = {
    {ZELVO_LEVEL_PORTABLE,
     "portable",
     0,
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
      {ZELVO_SLOT_GRAY8, portable_convert_32_to_8_gray},
      portable_convert_32_to_8_cmap,
      ZELVO_INDEXED_FILLS(portable),
      ZELVO_REPEAT_FILLS(portable)}},
#ifndef ZELVO_CONVERT_PORTABLE
    {ZELVO_LEVEL_MMX,
     "mmx",
     kMmx,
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
     kSse2,
     {{ZELVO_SLOT_RGB32, copy_pixels<sse2_memcpy>},
      {ZELVO_SLOT_RGB32_BIG, sse2_convert_32_to_32_rgb888_be},
      {ZELVO_SLOT_RGB24, sse2_convert_32_to_24_rgb888},
      {ZELVO_SLOT_RGB16, sse2_convert_32_to_16_rgb565},
      {ZELVO_SLOT_RGB16_BIG, sse2_convert_32_to_16_rgb565_be},
      {ZELVO_SLOT_RGB15, sse2_convert_32_to_16_rgb555},
      {ZELVO_SLOT_RGB15_BIG, sse2_convert_32_to_16_rgb555_be},
      {ZELVO_SLOT_BGR16, sse2_convert_32_to_16_bgr565},
      {ZELVO_SLOT_BGR15, sse2_convert_32_to_16_bgr555},
      streamCopy(sse2_stream_copy)}},
    {ZELVO_LEVEL_SSSE3,
     "ssse3",
     kSsse3,
     {{ZELVO_SLOT_RGB32_BIG, ssse3_convert_32_to_32_rgb888_be},
      {ZELVO_SLOT_RGB24, ssse3_convert_32_to_24_rgb888},
      {ZELVO_SLOT_RGB24_BIG, ssse3_convert_32_to_24_bgr888},
      {ZELVO_SLOT_BGR32, ssse3_convert_32_to_32_bgr888},
      ZELVO_REPEAT_FILL(ssse3, 1, 3),
      ZELVO_REPEAT_FILL(ssse3, 1, 4),
      ZELVO_REPEAT_FILL_WIDE(ssse3, 1),
      ZELVO_REPEAT_FILL(ssse3, 2, 3),
      ZELVO_REPEAT_FILL(ssse3, 2, 4),
      ZELVO_REPEAT_FILL_WIDE(ssse3, 2),
      ZELVO_REPEAT_FILLS_OF(ssse3, 3),
      ZELVO_REPEAT_FILL(ssse3, 4, 3),
      ZELVO_REPEAT_FILL_WIDE(ssse3, 4)}},
    {ZELVO_LEVEL_AVX2,
     "avx2",
     kAvx2,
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
      {ZELVO_SLOT_GRAY8, avx2_convert_32_to_8_gray},
      avx2_convert_32_to_8_cmap,
      ZELVO_INDEXED_FILLS(avx2),
      ZELVO_REPEAT_FILLS(avx2)}},
    {ZELVO_LEVEL_AVX512,
     "avx512",
     kAvx512,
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
      {ZELVO_SLOT_GRAY8, avx512_convert_32_to_8_gray},
      ZELVO_INDEXED_FILLS(avx512),
      ZELVO_REPEAT_FILL(avx512, 2, 3),
      ZELVO_REPEAT_FILL(avx512, 3, 2),
      ZELVO_REPEAT_FILL(avx512, 3, 4),
      ZELVO_REPEAT_FILL(avx512, 4, 3),
      streamCopy(avx512_stream_copy),
      streamed(ZELVO_SLOT_RGB32, copy_pixels<avx512_stream_copy>),
      streamed(ZELVO_SLOT_RGB32_BIG, avx512_stream_convert_32_to_32_rgb888_be),
      streamed(ZELVO_SLOT_RGB24, avx512_stream_convert_32_to_24_rgb888),
      streamed(ZELVO_SLOT_RGB24_BIG, avx512_stream_convert_32_to_24_bgr888),
      streamed(ZELVO_SLOT_RGB16, avx512_stream_convert_32_to_16_rgb565),
      streamed(ZELVO_SLOT_RGB16_BIG, avx512_stream_convert_32_to_16_rgb565_be),
      streamed(ZELVO_SLOT_RGB15, avx512_stream_convert_32_to_16_rgb555),
      streamed(ZELVO_SLOT_RGB15_BIG, avx512_stream_convert_32_to_16_rgb555_be),
      streamed(ZELVO_SLOT_BGR32, avx512_stream_convert_32_to_32_bgr888),
      streamed(ZELVO_SLOT_BGR16, avx512_stream_convert_32_to_16_bgr565),
      streamed(ZELVO_SLOT_BGR15, avx512_stream_convert_32_to_16_bgr555),
      {ZELVO_SLOT_RGB32, avx512_block_rows_rgb32},
      {ZELVO_SLOT_RGB32_BIG, avx512_block_rows_rgb32_big},
      {ZELVO_SLOT_BGR32, avx512_block_rows_bgr32},
      {ZELVO_SLOT_RGB24, avx512_block_rows_rgb24},
      {ZELVO_SLOT_RGB24_BIG, avx512_block_rows_rgb24_big},
      {ZELVO_SLOT_RGB16, avx512_block_rows_rgb16},
      {ZELVO_SLOT_RGB16_BIG, avx512_block_rows_rgb16_big},
      {ZELVO_SLOT_RGB15, avx512_block_rows_rgb15},
      {ZELVO_SLOT_RGB15_BIG, avx512_block_rows_rgb15_big},
      {ZELVO_SLOT_BGR16, avx512_block_rows_bgr16},
      {ZELVO_SLOT_BGR15, avx512_block_rows_bgr15}}},
#endif
};
constexpr size_t kLevelCount = std::size(kLevels);

struct Resolved {
  zelvo_routine_set sets[kLevelCount];
};

// Each row's set: the row below's, then the row's own fills over it.
constexpr Resolved resolve() {
  Resolved resolved{};
  for (size_t i = 0; i < kLevelCount; ++i) {
    zelvo_routine_set& set = resolved.sets[i];
    if (i > 0)
      set = resolved.sets[i - 1];
    set.level = kLevels[i].level;
    set.name = kLevels[i].name;
    set.features = kLevels[i].features;
    for (const Fill& fill : kLevels[i].fills) {
      switch (fill.kind) {
        case Fill::Kind::row:
          set.slots[fill.index] = fill.routine;
          break;
        case Fill::Kind::streamed:
          set.stream_slots[fill.index] = fill.routine;
          break;
        case Fill::Kind::streamCopy:
          set.stream_copy = fill.routine;
          break;
        case Fill::Kind::repeat:
          set.repeats[fill.index] = fill.repeat;
          break;
        case Fill::Kind::blockRows:
          set.block_rows[fill.index] = fill.rows;
          break;
        case Fill::Kind::cmap:
          set.cmap = fill.cmap;
          break;
        case Fill::Kind::indexed:
          set.indexed[fill.index] = fill.indexed;
          break;
        case Fill::Kind::none:
          break;
      }
    }
  }
  return resolved;
}

// The rows go up from the portable level, which needs nothing and fills every row slot but
// cmap8's, every repeat slot, the B_CMAP8 routine and every indexed one (the streaming and
// block-row routines a level may lack), a level at a time, each row needing every feature of
// the row below.
constexpr bool wellFormed() {
  for (size_t i = 1; i < kLevelCount; ++i) {
    const int32_t step = kLevels[i].level - kLevels[i - 1].level;
    if (step < 0 || step > 1 ||
        (kLevels[i].features & kLevels[i - 1].features) != kLevels[i - 1].features)
      return false;
  }
  // Filled, by kind: each row slot (cmap8's has none), each repeat slot, each indexed pixel
  // size, then the B_CMAP8 routine.
  constexpr int32_t kRepeats = ZELVO_SLOT_COUNT, kIndexed = kRepeats + ZELVO_REPEAT_COUNT,
                    kCmap = kIndexed + 4;
  bool filled[kCmap + 1] = {};
  filled[ZELVO_SLOT_CMAP8] = true;
  for (const Fill& fill : kLevels[0].fills) {
    if (fill.kind == Fill::Kind::row)
      filled[fill.index] = true;
    else if (fill.kind == Fill::Kind::repeat)
      filled[kRepeats + fill.index] = true;
    else if (fill.kind == Fill::Kind::indexed)
      filled[kIndexed + fill.index] = true;
    else if (fill.kind == Fill::Kind::cmap)
      filled[kCmap] = true;
  }
  for (const bool slot : filled)
    if (!slot)
      return false;
  return kLevels[0].level == ZELVO_LEVEL_PORTABLE && kLevels[0].features == 0;
}
static_assert(wellFormed(), "levels in order from the portable one, which fills every slot");

// Resolved when the library is built: constant data, the same for every thread from the start.
constexpr Resolved kResolved = resolve();

uint32_t detectFeatures() {
#ifdef ZELVO_CONVERT_PORTABLE
  return 0;
#else
  const zelvo_cpu_report report = zelvo_cpu_read();
  __builtin_cpu_init();
  uint32_t features = ZELVO_CPU_MMX | zelvo_cpu_avx512_features(&report);
  if (__builtin_cpu_supports("sse2"))
    features |= ZELVO_CPU_SSE2;
  if (__builtin_cpu_supports("ssse3"))
    features |= ZELVO_CPU_SSSE3;
  if (__builtin_cpu_supports("avx2"))
    features |= ZELVO_CPU_AVX2;
  return features;
#endif
}

// Null until the first converter call or query; then the set in use. Written again only by
// a forced level.
std::atomic<const zelvo_routine_set*> gActive{nullptr};

inline const zelvo_routine_set& activeSet() {
  const zelvo_routine_set* set = gActive.load(std::memory_order_acquire);
  return set ? *set : *zelvo_convert_routines();
}

// The size of the data or unified cache at `wanted` level (0: the furthest from the processor)
// that a deterministic cache-parameters leaf (4 on Intel, 0x8000001D on AMD) describes, or 0.
uint64_t cacheBytesOf(unsigned leaf, unsigned wanted) {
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
    if (type == 2 || level < deepest || (wanted != 0 && level != wanted))
      continue;  // instruction cache, or not the level wanted
    deepest = level;
    bytes =
        uint64_t((b >> 22) + 1) * (((b >> 12) & 0x3FF) + 1) * ((b & 0xFFF) + 1) * (uint64_t(c) + 1);
  }
  return bytes;
#else
  (void)leaf, (void)wanted;
  return 0;
#endif
}

// The cache at a level (0: the last one) by either leaf, or `otherwise` where neither says.
uint64_t cacheBytes(unsigned level, uint64_t otherwise) {
  if (const uint64_t bytes = cacheBytesOf(4, level))
    return bytes;
  if (const uint64_t bytes = cacheBytesOf(0x8000001D, level))
    return bytes;
  return otherwise;
}

std::atomic<int32_t> gStreaming{ZELVO_STREAMING_BY_SIZE};

// a * b, or the largest value where that does not fit.
uint64_t saturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// Whether a call that reads and writes `bytes` bytes in all streams, in the mode in force. By
// size, only at the levels that stream a slot's rows of pictures straight from their registers:
// through a buffer and the streaming copy, streamed rectangles are slower than ordinary stores
// for some layouts at every size (bench/RESULTS.md, "Behind the code's thresholds").
bool streamsBytes(const zelvo_row_conversion& c, uint64_t bytes) {
  if (!c.set.stream_copy)
    return false;
  switch (gStreaming.load(std::memory_order_relaxed)) {
    case ZELVO_STREAMING_ALWAYS:
      return true;
    case ZELVO_STREAMING_NEVER:
      return false;
  }
  return !c.from.palette && c.set.stream_slots[c.layout.slot] &&
         bytes > zelvo_convert_streaming_threshold();
}

// A rectangle of width x height pixels: a source pixel's bytes read and the layout's written a
// pixel.
bool streams(const zelvo_row_conversion& c, uint32_t width, uint32_t height) {
  return streamsBytes(
      c, saturatingProduct(uint64_t{width} * height, c.sourceBytes() + c.layout.bytes));
}

// A scaled one: the destination's pixels written, the source pixels they show read.
bool streamsScaled(const zelvo_row_conversion& c, uint32_t width, uint32_t height,
                   const zelvo_scaling& scaling) {
  const uint64_t columns = (uint64_t{scaling.phase_x} + width - 1) / scaling.x + 1,
                 rows = (uint64_t{scaling.phase_y} + height - 1) / scaling.y + 1;
  const uint64_t written = saturatingProduct(uint64_t{width} * height, c.layout.bytes),
                 read = saturatingProduct(columns * rows, c.sourceBytes());
  return streamsBytes(c, written > UINT64_MAX - read ? UINT64_MAX : written + read);
}

// Pixels converted at a time into the buffer of a streamed row or of a kept row: whole 64-byte
// lines of output for every pixel size, so that each chunk after the first starts where the
// last one's aligned middle ended, and few enough to stay in the first-level cache.
constexpr uint32_t kBufferPixels = 1024;

// A streamed run of at most a chunk: by the level's streaming row routine, or converted a
// buffer at a time and written out by its streaming copy (the 32-bit copy of pictures streams
// straight from the source).
void streamRun(const zelvo_row_conversion& c, unsigned char* destination,
               const unsigned char* source, uint32_t count) {
  if (!c.from.palette) {
    if (const zelvo_block_routine run = c.set.stream_slots[c.layout.slot]) {
      run(destination, source, count);
      return;
    }
    if (c.layout.slot == ZELVO_SLOT_RGB32) {
      c.set.stream_copy(destination, source, count * 4);
      return;
    }
  }
  alignas(64) unsigned char buffer[kBufferPixels * 4];
  for (uint32_t done = 0; done < count; done += kBufferPixels) {
    const uint32_t n = std::min(kBufferPixels, count - done);
    c(buffer, source + c.sourceBytes() * size_t{done}, n);
    c.set.stream_copy(destination + c.layout.bytes * size_t{done}, buffer, n * c.layout.bytes);
  }
}

// The run a routine is handed at most.
std::atomic<uint32_t> gChunk{ZELVO_CHUNK_PIXELS};

// Converts count pixels of a row, of any length, streamed or with the row routine's ordinary
// stores, a chunk at a time.
void convertRun(const zelvo_row_conversion& c, bool streaming, unsigned char* destination,
                const unsigned char* source, uint64_t count) {
  const uint32_t chunk = gChunk.load(std::memory_order_relaxed);
  while (count > 0) {
    const uint32_t n = count < chunk ? uint32_t(count) : chunk;
    if (streaming)
      streamRun(c, destination, source, n);
    else
      c(destination, source, n);
    source += c.sourceBytes() * size_t{n};
    destination += c.layout.bytes * size_t{n};
    count -= n;
  }
}

std::atomic<int32_t> gKeptRows{ZELVO_KEPT_ROWS_BY_LAYOUT};

// How the scaled rectangle call makes the rows of a block, in the mode in force.
enum class BlockRows { kept, converted, fused };

// Block rows where the level has them for the layout (pictures scaled across); otherwise kept
// rows by the layout, and always for indices, which copy faster from the kept row than they
// convert again for every layout (bench/RESULTS.md).
BlockRows blockRowsOf(const zelvo_row_conversion& c, uint32_t scaleX, bool streaming) {
  const int32_t mode = gKeptRows.load(std::memory_order_relaxed);
  if (streaming || mode == ZELVO_KEPT_ROWS_ALWAYS)
    return BlockRows::kept;
  if (mode == ZELVO_KEPT_ROWS_NEVER)
    return BlockRows::converted;
  if (!c.from.palette && scaleX > 1 && c.set.block_rows[c.layout.slot])
    return BlockRows::fused;
  return mode == ZELVO_KEPT_ROWS_BLOCK_ROWS || c.layout.keeps_rows || c.from.palette
             ? BlockRows::kept
             : BlockRows::converted;
}

// Orders the streamed stores before any store after the call, as ordinary stores are.
void storeFence() {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("sfence" ::: "memory");
#endif
}

// A rectangle at a level. Rows without a gap on either side are one long row: a call a chunk,
// not a call a row. Indexed rows go to the level's routine in one call where they fit a chunk,
// which sets up its palette registers once for all of them. Each row's address is the last
// one's plus the pitch, so no offset is ever multiplied out.
void convertRect(const zelvo_row_conversion& c, const unsigned char* source, ptrdiff_t sourcePitch,
                 unsigned char* destination, ptrdiff_t destinationPitch, uint32_t width,
                 uint32_t height) {
  if (width == 0 || height == 0)
    return;
  const bool streaming = streams(c, width, height);
  if (int64_t{sourcePitch} == c.sourceBytes() * int64_t{width} &&
      int64_t{destinationPitch} == c.layout.bytes * int64_t{width}) {
    convertRun(c, streaming, destination, source, uint64_t{width} * height);
  } else if (c.from.palette && !streaming && width <= gChunk.load(std::memory_order_relaxed)) {
    c.set.indexed[c.layout.bytes - 1](destination, destinationPitch, source, sourcePitch, width,
                                      height, c.from.palette);
  } else {
    for (uint32_t y = 0; y < height; ++y) {
      if (y > 0)
        source += sourcePitch, destination += destinationPitch;
      convertRun(c, streaming, destination, source, width);
    }
  }
  if (streaming)
    storeFence();
}

// count screen pixels of a row from the source row at `row`, the first block cut by the phase:
// by the scaled row, or where there is none (scale 1) by the conversion a chunk at a time.
void scaledRun(const zelvo_row_conversion& c, zelvo_scaled_row scaled, const unsigned char* row,
               unsigned char* out, uint32_t count, uint32_t phase) {
  if (scaled)
    scaled(c, row, out, count, phase);
  else
    convertRun(c, false, out, row, count);
}

// The rows of one block of a scaled rectangle, `rows` rows from `out` on, all showing the
// picture row at `row`, by the level's block-row routine: the block cut by the phase through
// the scaled row, the rest from the next picture pixel on for all the rows at once, in calls of
// at most `chunk` screen pixels, whole blocks.
void fusedRows(const zelvo_row_conversion& c, zelvo_scaled_row scaled, uint32_t scale,
               uint32_t phaseX, const unsigned char* row, unsigned char* out, ptrdiff_t pitch,
               uint32_t rows, uint32_t width, uint32_t chunk) {
  uint32_t done = 0;
  if (phaseX != 0) {
    done = std::min(width, scale - phaseX);
    for (uint32_t r = 0; r < rows; ++r)
      scaled(c, row, out + pitch * ptrdiff_t(r), done, phaseX);
    row += 4;
  }
  out += size_t{done} * c.layout.bytes;
  for (uint32_t left = width - done; left > 0;) {
    const uint32_t count = std::min(left, chunk);
    c.set.block_rows[c.layout.slot](out, pitch, rows, row, count, scale);
    left -= count;
    if (left == 0)
      return;
    row += 4 * size_t{chunk / scale};
    out += size_t{count} * c.layout.bytes;
  }
}

// The same, the first row converted a buffer of columns at a time (so that it stays in the
// first-level cache) and copied to every row of the block, with streaming stores or ordinary.
void keptRows(const zelvo_row_conversion& c, zelvo_scaled_row scaled, uint32_t scale,
              uint32_t phaseX, const unsigned char* row, unsigned char* out, ptrdiff_t pitch,
              uint32_t rows, uint32_t width, bool stream) {
  alignas(64) unsigned char kept[kBufferPixels * 4];
  const size_t chunkBytes = size_t{kBufferPixels} * c.layout.bytes;
  for (uint32_t left = width, phase = phaseX;; out += chunkBytes) {
    const uint32_t count = std::min(kBufferPixels, left);
    scaledRun(c, scaled, row, kept, count, phase);
    const size_t bytes = size_t{count} * c.layout.bytes;
    for (uint32_t r = 0; r < rows; ++r) {
      unsigned char* to = out + pitch * ptrdiff_t(r);
      if (stream)
        c.set.stream_copy(to, kept, uint32_t(bytes));
      else
        std::memcpy(to, kept, bytes);
    }
    left -= count;
    if (left == 0)
      return;
    // The next chunk's first source pixel, and how far into its block the chunk starts.
    row += c.sourceBytes() * size_t{(phase + count) / scale};
    phase = (phase + count) % scale;
  }
}

// The layout of a code served from `from`, or null.
const zelvo_layout* servedLayout(int32_t format, const zelvo_source& from) {
  const zelvo_layout* layout = zelvo_convert_layout(format);
  return layout && zelvo_convert_serves(*layout, from) ? layout : nullptr;
}

// Whether per-axis factors and phases are in range: factors 1 to 16, phases below them.
bool validScaling(int32_t scaleX, int32_t scaleY, uint32_t phaseX, uint32_t phaseY) {
  constexpr int32_t kMaxScale = 16;
  return scaleX >= 1 && scaleX <= kMaxScale && scaleY >= 1 && scaleY <= kMaxScale &&
         phaseX < uint32_t(scaleX) && phaseY < uint32_t(scaleY);
}

// The calls with per-axis factors: the layout served, the factors and phases in range and both
// buffers there for a rectangle that is not empty, or 0; then the rectangle at the level in use.
int32_t convertChecked(const zelvo_layout* layout, const zelvo_source& from, int32_t scaleX,
                       int32_t scaleY, uint32_t phaseX, uint32_t phaseY, const void* source,
                       int32_t sourcePitch, void* destination, int32_t destinationPitch,
                       uint32_t width, uint32_t height) {
  if (!layout || !validScaling(scaleX, scaleY, phaseX, phaseY) ||
      (width != 0 && height != 0 && (!source || !destination)))
    return 0;
  zelvo_convert_rect_at(activeSet(), *layout, from,
                        {uint32_t(scaleX), uint32_t(scaleY), phaseX, phaseY}, source, sourcePitch,
                        destination, destinationPitch, width, height);
  return 1;
}

}  // namespace

const zelvo_layout* zelvo_convert_layout(int32_t format) {
  for (const zelvo_layout& layout : kZelvoLayouts)
    if (layout.format != 0 && layout.format == format)
      return &layout;
  return nullptr;
}

const zelvo_routine_set* zelvo_convert_level(int32_t level) {
  for (size_t i = kLevelCount; i-- > 0;)
    if (kLevels[i].level == level)
      return &kResolved.sets[i];
  return nullptr;
}

const zelvo_routine_set* zelvo_convert_set_for(int32_t level, uint32_t features) {
  for (size_t i = kLevelCount; i-- > 0;)
    if (kLevels[i].level <= level && (kLevels[i].features & features) == kLevels[i].features)
      return &kResolved.sets[i];
  return &kResolved.sets[0];
}

uint32_t zelvo_cpu_features(void) {
  static const uint32_t features = detectFeatures();
  return features;
}

const char* zelvo_convert_slot_name(int32_t slot) {
  return slot >= 0 && slot < ZELVO_SLOT_COUNT ? kZelvoLayouts[slot].name : nullptr;
}

void zelvo_convert_force_streaming(int32_t mode) {
  gStreaming.store(mode, std::memory_order_relaxed);
}

void zelvo_convert_force_chunk(uint32_t pixels) {
  gChunk.store(pixels ? std::min(pixels, ZELVO_CHUNK_PIXELS) : ZELVO_CHUNK_PIXELS,
               std::memory_order_relaxed);
}

void zelvo_convert_force_kept_rows(int32_t mode) {
  gKeptRows.store(mode, std::memory_order_relaxed);
}

// Half the last-level cache: rectangles beyond it go faster streamed from the registers, those
// within it, whose rows stay in the cache from one frame to the next, with ordinary stores
// (bench/RESULTS.md).
uint64_t zelvo_convert_streaming_threshold(void) {
  static const uint64_t bytes = cacheBytes(0, uint64_t{8} << 20) / 2;
  return bytes;
}

uint32_t zelvo_convert_long_shuffle_pixels(void) {
  static const uint32_t pixels =
      uint32_t(std::clamp<uint64_t>(cacheBytes(2, uint64_t{1} << 20) / 8, 1, ZELVO_CHUNK_PIXELS));
  return pixels;
}

int zelvo_convert_rect_streams(int32_t format, uint32_t width, uint32_t height) {
  const zelvo_layout* layout = servedLayout(format, kZelvoPictures);
  return layout && streams({activeSet(), *layout, kZelvoPictures}, width, height);
}

int32_t zelvo_convert_supported_level(void) {
  static const int32_t level =
      zelvo_convert_set_for(ZELVO_LEVEL_COUNT, zelvo_cpu_features())->level;
  return level;
}

const zelvo_routine_set* zelvo_convert_routines(void) {
  const zelvo_routine_set* set = gActive.load(std::memory_order_acquire);
  if (set)
    return set;
  // First use: every thread that gets here computes the same set; the first to store wins.
  const zelvo_routine_set* detected =
      zelvo_convert_set_for(ZELVO_LEVEL_COUNT, zelvo_cpu_features());
  return gActive.compare_exchange_strong(set, detected, std::memory_order_acq_rel) ? detected : set;
}

int32_t zelvo_convert_force_level(int32_t level) {
  const zelvo_routine_set* set =
      zelvo_convert_set_for(std::max<int32_t>(level, ZELVO_LEVEL_PORTABLE), zelvo_cpu_features());
  gActive.store(set, std::memory_order_release);
  return set->level;
}

// The public converters: a row of any length at the level in use, in one call of the slot's
// routine where it is no longer than a chunk.
#define ZELVO_CONVERTER(name, slot)                                  \
  void name(const void* source, void* destination, uint32_t count) { \
    const zelvo_routine_set& set = activeSet();                      \
    if (count <= gChunk.load(std::memory_order_relaxed))             \
      set.slots[slot](destination, source, count);                   \
    else                                                             \
      convertRun({set, kZelvoLayouts[slot], kZelvoPictures}, false,  \
                 static_cast<unsigned char*>(destination),           \
                 static_cast<const unsigned char*>(source), count);  \
  }
ZELVO_CONVERTER(zelvo_convert_32_to_32_rgb888, ZELVO_SLOT_RGB32)
ZELVO_CONVERTER(zelvo_convert_32_to_32_rgb888_be, ZELVO_SLOT_RGB32_BIG)
ZELVO_CONVERTER(zelvo_convert_32_to_32_bgr888, ZELVO_SLOT_BGR32)
ZELVO_CONVERTER(zelvo_convert_32_to_24_rgb888, ZELVO_SLOT_RGB24)
ZELVO_CONVERTER(zelvo_convert_32_to_24_bgr888, ZELVO_SLOT_RGB24_BIG)
ZELVO_CONVERTER(zelvo_convert_32_to_16_rgb565, ZELVO_SLOT_RGB16)
ZELVO_CONVERTER(zelvo_convert_32_to_16_rgb565_be, ZELVO_SLOT_RGB16_BIG)
ZELVO_CONVERTER(zelvo_convert_32_to_16_bgr565, ZELVO_SLOT_BGR16)
ZELVO_CONVERTER(zelvo_convert_32_to_16_rgb555, ZELVO_SLOT_RGB15)
ZELVO_CONVERTER(zelvo_convert_32_to_16_rgb555_be, ZELVO_SLOT_RGB15_BIG)
ZELVO_CONVERTER(zelvo_convert_32_to_16_bgr555, ZELVO_SLOT_BGR15)
ZELVO_CONVERTER(zelvo_convert_32_to_8_gray, ZELVO_SLOT_GRAY8)
#undef ZELVO_CONVERTER

bool zelvo_convert_serves(const zelvo_layout& layout, const zelvo_source& from) {
  if (from.palette)
    return layout.format != 0 && from.palette->format == layout.format &&
           from.palette->bytes == layout.bytes;
  return layout.slot != ZELVO_SLOT_CMAP8 || from.index_map;
}

// Pictures whose converter needs only their pixels: every code but B_CMAP8.
zelvo_converter zelvo_request_converter(int32_t format) {
  const zelvo_layout* layout = zelvo_convert_layout(format);
  return layout ? layout->converter : nullptr;
}

int32_t zelvo_convert_rect(int32_t format, const void* source, int32_t source_pitch_bytes,
                           void* destination, int32_t destination_pitch_bytes, uint32_t width,
                           uint32_t height) {
  const zelvo_layout* layout = servedLayout(format, kZelvoPictures);
  if (!layout)
    return 0;
  convertRect({activeSet(), *layout, kZelvoPictures}, static_cast<const unsigned char*>(source),
              source_pitch_bytes, static_cast<unsigned char*>(destination), destination_pitch_bytes,
              width, height);
  return 1;
}

void zelvo_convert_rect_at(const zelvo_routine_set& set, const zelvo_layout& layout,
                           const zelvo_source& from, const zelvo_scaling& scaling,
                           const void* source, ptrdiff_t source_pitch, void* destination,
                           ptrdiff_t destination_pitch, uint32_t width, uint32_t height) {
  const zelvo_row_conversion c{set, layout, from};
  const auto* row = static_cast<const unsigned char*>(source);
  auto* out = static_cast<unsigned char*>(destination);
  if (scaling.x == 1 && scaling.y == 1) {
    convertRect(c, row, source_pitch, out, destination_pitch, width, height);
    return;
  }
  if (width == 0 || height == 0)
    return;
  const bool stream = streamsScaled(c, width, height, scaling);
  const BlockRows made = blockRowsOf(c, scaling.x, stream);
  const zelvo_scaled_row scaled =
      scaling.x > 1 ? zelvo_convert_scaled_row(layout.bytes, scaling.x) : nullptr;
  // The screen pixels of a block-row call at most: whole blocks, one at least.
  const uint32_t chunk =
      std::max(gChunk.load(std::memory_order_relaxed) / scaling.x, 1u) * scaling.x;
  // A block at a time: the rows that show one source row, the first cut by the phase.
  for (uint32_t y = 0, above = scaling.phase_y;; above = 0) {
    const uint32_t rows = std::min(height - y, scaling.y - above);
    if (made == BlockRows::fused) {
      fusedRows(c, scaled, scaling.x, scaling.phase_x, row, out, destination_pitch, rows, width,
                chunk);
    } else if (made == BlockRows::converted) {
      for (uint32_t r = 0; r < rows; ++r)
        scaledRun(c, scaled, row, out + destination_pitch * ptrdiff_t(r), width, scaling.phase_x);
    } else {
      keptRows(c, scaled, scaling.x, scaling.phase_x, row, out, destination_pitch, rows, width,
               stream);
    }
    y += rows;
    if (y == height)
      break;
    row += source_pitch;
    out += destination_pitch * ptrdiff_t(rows);
  }
  if (stream)
    storeFence();
}

int32_t zelvo_convert_rect_scaled(int32_t format, int32_t scale, uint32_t phase_x, uint32_t phase_y,
                                  const void* source, int32_t source_pitch_bytes, void* destination,
                                  int32_t destination_pitch_bytes, uint32_t width,
                                  uint32_t height) {
  const zelvo_layout* layout = servedLayout(format, kZelvoPictures);
  if (!layout || !validScaling(scale, scale, phase_x, phase_y))
    return 0;
  zelvo_convert_rect_at(activeSet(), *layout, kZelvoPictures,
                        {uint32_t(scale), uint32_t(scale), phase_x, phase_y}, source,
                        source_pitch_bytes, destination, destination_pitch_bytes, width, height);
  return 1;
}

int32_t zelvo_convert_rect_xy(int32_t format, const uint8_t* index_map, int32_t scale_x,
                              int32_t scale_y, uint32_t phase_x, uint32_t phase_y,
                              const void* source, int32_t source_pitch_bytes, void* destination,
                              int32_t destination_pitch_bytes, uint32_t width, uint32_t height) {
  const zelvo_source from{nullptr, index_map};
  return convertChecked(servedLayout(format, from), from, scale_x, scale_y, phase_x, phase_y,
                        source, source_pitch_bytes, destination, destination_pitch_bytes, width,
                        height);
}

// The scalar twins' pixels of the colours, by the layout's entry and by byte plane.
int32_t zelvo_prepare_palette(zelvo_palette* palette, const uint32_t colours[256], int32_t format,
                              const uint8_t* index_map) {
  const zelvo_source from{nullptr, index_map};
  const zelvo_layout* layout = servedLayout(format, from);
  if (!palette || !colours || !layout)
    return 0;
  unsigned char pixels[256 * 4];
  const zelvo_row_conversion convert{*zelvo_convert_level(ZELVO_LEVEL_PORTABLE), *layout, from};
  convert(pixels, colours, 256);
  std::memset(palette->entries, 0, sizeof palette->entries);
  for (uint32_t i = 0; i < 256; ++i)
    std::memcpy(palette->entries[i], pixels + layout->bytes * i, layout->bytes);
  for (uint32_t b = 0; b < 4; ++b)
    for (uint32_t i = 0; i < 256; ++i)
      palette->planes[b][i] = palette->entries[i][b];
  palette->format = format;
  palette->bytes = layout->bytes;
  return 1;
}

int32_t zelvo_convert_indexed_rect(const zelvo_palette* palette, int32_t scale_x, int32_t scale_y,
                                   uint32_t phase_x, uint32_t phase_y, const void* source,
                                   int32_t source_pitch_bytes, void* destination,
                                   int32_t destination_pitch_bytes, uint32_t width,
                                   uint32_t height) {
  if (!palette)
    return 0;
  const zelvo_source from{palette, nullptr};
  return convertChecked(servedLayout(palette->format, from), from, scale_x, scale_y, phase_x,
                        phase_y, source, source_pitch_bytes, destination, destination_pitch_bytes,
                        width, height);
}

const char* zelvo_convert_level_name(void) {
  return activeSet().name;
}
