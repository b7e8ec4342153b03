// Every slot of every level in the converters' table against the per-pixel reference, in
// guarded buffers, for counts around every block size, at every misalignment, on random and
// named pixels: the pictures' slots (cmap8's through a screen's map) and the indexed routines
// through prepared palettes; the routines each level is expected to fill; the converters at
// every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "abi_check.h"
#include "convert_routines.h"
#include "guarded_buffer.h"
#include "levels.h"
#include "screen_formats.h"
#include "test_seed.h"
#include "zelvo_convert.h"

namespace {

using BlockRoutine = void (*)(void*, const void*, uint32_t);

using Bytes = std::vector<unsigned char>;

// A routine under test as a row, (destination, source, count), with the reference of what it
// writes: a slot of a level, an indexed routine through a prepared palette, or a byte copy.
struct Routine {
  std::string name;
  int32_t level;       // the processor level the routine needs
  unsigned inBytes;    // a source pixel's: 4, or 1 for an index (the copies count bytes)
  unsigned outBytes;   // a destination pixel's
  bool countsBytes;    // the copies count bytes and copy whole words only
  BlockRoutine block;  // the routine itself where it is a block routine, else null
  std::function<void(unsigned char*, const unsigned char*, uint32_t)> run;
  std::function<void(const unsigned char*, uint32_t, unsigned char*)> reference;
};

// Names the routine in test listings instead of dumping its bytes.
void PrintTo(const Routine& r, std::ostream* os) {
  *os << r.name;
}

// The reference a slot's label names.
FormatReference referenceOf(int32_t slot) {
  return formatNamed(zelvo_convert_slot_name(slot)).value_or(FormatReference{});
}

// Each pixel of a picture row through a format's reference.
auto pictureReference(const FormatReference& format, std::shared_ptr<const Bytes> map) {
  return [format, map](const unsigned char* s, uint32_t n, unsigned char* out) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t p;
      std::memcpy(&p, s + 4 * i, 4);
      format.write(p, map ? map->data() : nullptr, out + format.bytes * i);
    }
  };
}

// A slot's block routine, or (cmap8) the set's routine through a random map.
Routine slotRoutine(const zelvo_routine_set& set, int32_t slot, const std::string& name,
                    BlockRoutine block) {
  const FormatReference format = referenceOf(slot);
  if (slot == ZELVO_SLOT_CMAP8) {
    const auto map = std::make_shared<const Bytes>(randomIndexMap(testSeed()));
    const zelvo_cmap_routine cmap = set.cmap;
    return {name,
            set.level,
            4,
            1,
            false,
            nullptr,
            [cmap, map](unsigned char* d, const unsigned char* s, uint32_t n) {
              cmap(d, s, n, map->data());
            },
            pictureReference(format, map)};
  }
  return {name,
          set.level,
          4,
          format.bytes,
          false,
          block,
          [block](unsigned char* d, const unsigned char* s, uint32_t n) { block(d, s, n); },
          pictureReference(format, nullptr)};
}

// The screen format of a palette for each indexed pixel size, by the bytes less one: cmap8 (its
// random map makes every entry random), rgb16, rgb24, and rgb32 (random colours' top bytes kept).
const char* const kIndexedFormats[] = {"cmap8", "rgb16", "rgb24", "rgb32"};

// An indexed routine as a row through a palette of random colours prepared for the format of its
// pixel size, against each index's colour on that screen.
Routine indexedRoutine(const zelvo_routine_set& set, uint32_t bytes) {
  const ScreenFormat& format = *std::find_if(
      screenFormats().begin(), screenFormats().end(),
      [&](const ScreenFormat& f) { return std::string(f.name) == kIndexedFormats[bytes - 1]; });
  struct Palette {
    Bytes map = randomIndexMap(testSeed());
    std::vector<uint32_t> colours;
    zelvo_palette prepared;
  };
  const auto p = std::make_shared<Palette>();
  std::mt19937 rng(testSeed() ^ 0xC01005);
  for (int i = 0; i < 256; ++i)
    p->colours.push_back(rng());
  if (!zelvo_prepare_palette(&p->prepared, p->colours.data(), format.code, p->map.data()))
    ADD_FAILURE() << "no palette prepared for " << format.name;
  const zelvo_indexed_routine routine = set.indexed[bytes - 1];
  const FormatReference reference = format.reference();
  return {std::string(set.name) + "_indexed_to_" + format.name,
          set.level,
          1,
          bytes,
          false,
          nullptr,
          [routine, p](unsigned char* d, const unsigned char* s, uint32_t n) {
            routine(d, 0, s, 0, n, 1, &p->prepared);
          },
          [reference, p](const unsigned char* s, uint32_t n, unsigned char* out) {
            for (uint32_t i = 0; i < n; ++i)
              reference.write(p->colours[s[i]], p->map.data(), out + reference.bytes * i);
          }};
}

// Every slot of every level of this build, from the table itself, named level_slot, and the
// streaming row routines and indexed routines each level has of its own, named
// level_slot_streamed and level_indexed_to_format.
std::vector<Routine> tableRoutines() {
  std::vector<Routine> all;
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level < ZELVO_LEVEL_COUNT; ++level) {
    const zelvo_routine_set* set = zelvo_convert_level(level);
    if (!set)
      continue;
    const zelvo_routine_set* below = zelvo_convert_level(level - 1);
    for (int32_t slot = 0; slot < ZELVO_SLOT_COUNT; ++slot) {
      const std::string name = std::string(set->name) + "_" + zelvo_convert_slot_name(slot);
      all.push_back(slotRoutine(*set, slot, name, set->slots[slot]));
      const BlockRoutine streamed = set->stream_slots[slot];
      if (streamed && (!below || streamed != below->stream_slots[slot]))
        all.push_back(slotRoutine(*set, slot, name + "_streamed", streamed));
    }
    for (uint32_t bytes = 1; bytes <= 4; ++bytes)
      if (!below || set->indexed[bytes - 1] != below->indexed[bytes - 1])
        all.push_back(indexedRoutine(*set, bytes));
  }
  return all;
}

Routine byteCopy(const char* name, BlockRoutine copy, int32_t level) {
  return {name,
          level,
          4,
          4,
          true,
          copy,
          [copy](unsigned char* d, const unsigned char* s, uint32_t n) { copy(d, s, n); },
          [](const unsigned char* s, uint32_t n, unsigned char* out) {
            std::memcpy(out, s, n - n % 4);
          }};
}

// The copies behind the rgb32 slots count bytes: checked at every byte count too, and the AVX2
// one, which the table leaves out, on its own.
std::vector<Routine> byteCopies() {
  return {
      byteCopy("portable_memcpy", portable_memcpy, ZELVO_LEVEL_PORTABLE),
#ifndef ZELVO_CONVERT_PORTABLE
      byteCopy("mmx_memcpy", mmx_memcpy, ZELVO_LEVEL_MMX),
      byteCopy("sse2_memcpy", sse2_memcpy, ZELVO_LEVEL_SSE2),
      byteCopy("avx2_memcpy", avx2_memcpy, ZELVO_LEVEL_AVX2),
      byteCopy("avx512_memcpy", avx512_memcpy, ZELVO_LEVEL_AVX512),
#endif
  };
}

// The public converters, each with the slot it calls.
struct Converter {
  const char* name;
  int32_t slot;
  zelvo_converter convert;  // (source, destination, count)
  FormatReference format() const { return referenceOf(slot); }
};

#define CONVERTER(name, slot) {#name, ZELVO_SLOT_##slot, name}
const Converter kConverters[] = {
    CONVERTER(zelvo_convert_32_to_32_rgb888, RGB32),
    CONVERTER(zelvo_convert_32_to_32_bgr888, BGR32),
    CONVERTER(zelvo_convert_32_to_24_rgb888, RGB24),
    CONVERTER(zelvo_convert_32_to_24_bgr888, RGB24_BIG),
    CONVERTER(zelvo_convert_32_to_16_rgb565, RGB16),
    CONVERTER(zelvo_convert_32_to_16_bgr565, BGR16),
    CONVERTER(zelvo_convert_32_to_16_rgb555, RGB15),
    CONVERTER(zelvo_convert_32_to_16_bgr555, BGR15),
    CONVERTER(zelvo_convert_32_to_32_rgb888_be, RGB32_BIG),
    CONVERTER(zelvo_convert_32_to_16_rgb565_be, RGB16_BIG),
    CONVERTER(zelvo_convert_32_to_16_rgb555_be, RGB15_BIG),
    CONVERTER(zelvo_convert_32_to_8_gray, GRAY8),
};
static_assert(std::size(kConverters) == ZELVO_SLOT_COUNT - 1,
              "a converter for every slot but cmap8's, which needs a map");

// The slots each level fills itself, whether it has a B_CMAP8 routine of its own, and the pixel
// sizes of its own indexed routines; for everything else it must run the level below's routine.
// So a fast routine lost from the table, its slot falling back, is seen.
const struct {
  int32_t level;
  std::vector<int32_t> slots;
  bool cmap;
  std::vector<uint32_t> indexed;
} kExpectedFills[] = {
    {ZELVO_LEVEL_PORTABLE,
     {ZELVO_SLOT_RGB32, ZELVO_SLOT_RGB32_BIG, ZELVO_SLOT_RGB24, ZELVO_SLOT_RGB24_BIG,
      ZELVO_SLOT_RGB16, ZELVO_SLOT_RGB16_BIG, ZELVO_SLOT_RGB15, ZELVO_SLOT_RGB15_BIG,
      ZELVO_SLOT_BGR32, ZELVO_SLOT_BGR16, ZELVO_SLOT_BGR15, ZELVO_SLOT_GRAY8},
     true,
     {1, 2, 3, 4}},
    {ZELVO_LEVEL_MMX,
     {ZELVO_SLOT_RGB32, ZELVO_SLOT_RGB32_BIG, ZELVO_SLOT_RGB24, ZELVO_SLOT_RGB16,
      ZELVO_SLOT_RGB16_BIG, ZELVO_SLOT_RGB15, ZELVO_SLOT_RGB15_BIG, ZELVO_SLOT_BGR16,
      ZELVO_SLOT_BGR15},
     false,
     {}},
    {ZELVO_LEVEL_SSE2,
     {ZELVO_SLOT_RGB32, ZELVO_SLOT_RGB32_BIG, ZELVO_SLOT_RGB24, ZELVO_SLOT_RGB16,
      ZELVO_SLOT_RGB16_BIG, ZELVO_SLOT_RGB15, ZELVO_SLOT_RGB15_BIG, ZELVO_SLOT_BGR16,
      ZELVO_SLOT_BGR15},
     false,
     {}},
    {ZELVO_LEVEL_SSSE3,
     {ZELVO_SLOT_RGB32_BIG, ZELVO_SLOT_RGB24, ZELVO_SLOT_RGB24_BIG, ZELVO_SLOT_BGR32},
     false,
     {}},
    {ZELVO_LEVEL_AVX2,
     {ZELVO_SLOT_RGB32_BIG, ZELVO_SLOT_RGB24, ZELVO_SLOT_RGB24_BIG, ZELVO_SLOT_RGB16,
      ZELVO_SLOT_RGB16_BIG, ZELVO_SLOT_RGB15, ZELVO_SLOT_RGB15_BIG, ZELVO_SLOT_BGR32,
      ZELVO_SLOT_BGR16, ZELVO_SLOT_BGR15, ZELVO_SLOT_GRAY8},
     true,
     {1, 2, 3, 4}},
    {ZELVO_LEVEL_AVX512,
     {ZELVO_SLOT_RGB32, ZELVO_SLOT_RGB32_BIG, ZELVO_SLOT_RGB24, ZELVO_SLOT_RGB24_BIG,
      ZELVO_SLOT_RGB16, ZELVO_SLOT_RGB16_BIG, ZELVO_SLOT_RGB15, ZELVO_SLOT_RGB15_BIG,
      ZELVO_SLOT_BGR32, ZELVO_SLOT_BGR16, ZELVO_SLOT_BGR15, ZELVO_SLOT_GRAY8},
     false,
     {1, 2, 3, 4}},
};

const uint32_t kNamedPixels[] = {0x00FFFFFF, 0x00070307, 0x00080808, 0x00FF0000,
                                 0x000000FF, 0x00123456, 0xAB112233, 0xFF000000};

// Pixel counts: every count up to 80, then the neighbours of larger block multiples, then rows
// long enough for the routines that align their stores.
std::vector<uint32_t> pixelCounts() {
  std::vector<uint32_t> counts;
  for (uint32_t n = 0; n <= 80; ++n)
    counts.push_back(n);
  for (uint32_t n : {95u, 96u, 97u, 127u, 128u, 129u, 191u, 192u, 193u, 255u, 256u, 257u, 300u})
    counts.push_back(n);
  for (uint32_t n :
       {ZELVO_ALIGNED_ROW_PIXELS - 1, ZELVO_ALIGNED_ROW_PIXELS, ZELVO_ALIGNED_ROW_PIXELS + 67})
    counts.push_back(n);
  return counts;
}

std::vector<uint32_t> countsFor(const Routine& r) {
  std::vector<uint32_t> counts = pixelCounts();
  if (!r.countsBytes)
    return counts;
  // Byte counts: every one up to 300, then pixel counts times four with a partial word, then
  // those around the length from which a copy may use the processor's string copy.
  std::vector<uint32_t> bytes;
  for (uint32_t n = 0; n <= 300; ++n)
    bytes.push_back(n);
  for (uint32_t n : counts)
    if (4 * n + n % 4 > 300)
      bytes.push_back(4 * n + n % 4);
  for (uint32_t n = ZELVO_FAST_STRING_BYTES - 5; n <= ZELVO_FAST_STRING_BYTES + 4; ++n)
    bytes.push_back(n);
  return bytes;
}

// The case in progress, named by the handler when a guard page faults.
struct {
  const char* name;
  uint32_t count, seed;
  size_t soff, doff;
  bool beforeGuard;
} gCase;

void reportFault(int signal) {
  char text[256];
  const int n = std::snprintf(
      text, sizeof text,
      "\nguard page hit: %s count %u source offset %zu destination offset %zu (%s) "
      "seed %u\n",
      gCase.name, gCase.count, gCase.soff, gCase.doff,
      gCase.beforeGuard ? "ending at a guard page" : "starting at a guard page", gCase.seed);
  if (n > 0)
    (void)!write(2, text, static_cast<size_t>(n));
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr size_t kMargin = 64;  // sentinel bytes checked on each side of the output

// The cases of a sweep: counts, and the offsets of source and destination from a word and a
// double word (or from the guard page).
struct Cases {
  std::vector<uint32_t> counts;
  std::vector<size_t> sourceOffsets, destinationOffsets;
};

// Every count of countsFor at every misalignment.
Cases everyCase(const Routine& r) {
  return {countsFor(r), {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7}};
}

// Runs every case of r; on the first wrong one records a failure naming it and stops.
void sweep(const Routine& r, const Cases& cases) {
  const uint32_t seed = testSeed();
  std::mt19937 rng(seed);
  const uint32_t most = *std::max_element(cases.counts.begin(), cases.counts.end());
  const size_t maxBytes = (r.countsBytes ? most : 4 * size_t{most}) + 3 + 8;
  GuardedBuffer src(maxBytes), dst(maxBytes + 2 * kMargin);
  std::vector<unsigned char> expected(maxBytes);
  std::signal(SIGSEGV, reportFault);
  std::signal(SIGBUS, reportFault);

  for (bool beforeGuard : {true, false}) {
    for (uint32_t count : cases.counts) {
      const size_t in = r.countsBytes ? count : r.inBytes * size_t{count};
      const size_t out = r.countsBytes ? count - count % 4 : r.outBytes * size_t{count};
      for (size_t soff : cases.sourceOffsets) {
        for (size_t doff : cases.destinationOffsets) {
          unsigned char* s = beforeGuard ? src.beforeGuard(in, soff, 4) : src.afterGuard(soff);
          unsigned char* d = beforeGuard ? dst.beforeGuard(out, doff, 8) : dst.afterGuard(doff);
          // Random pixels with nonzero top bytes, one in four a named pixel; random indices.
          for (size_t i = 0; i < in; i += r.inBytes) {
            uint32_t p = rng();
            if (r.inBytes == 4 && (p & 3) == 0)
              p = kNamedPixels[(p >> 2) % std::size(kNamedPixels)];
            else if ((p >> 24) == 0)
              p |= 0x5A000000;
            std::memcpy(s + i, &p, std::min<size_t>(r.inBytes, in - i));
          }
          r.reference(s, count, expected.data());
          unsigned char* lo = std::max(dst.begin(), d - kMargin);
          unsigned char* hi = std::min(dst.end(), d + out + kMargin);
          for (unsigned char* p = lo; p < hi; ++p)
            *p = static_cast<unsigned char>(0xA5 ^ (p - lo));

          gCase = {r.name.c_str(), count, seed, soff, doff, beforeGuard};
          r.run(d, s, count);

          std::string fault;
          if (!zelvo_test_x87_works())
            fault = "x87 arithmetic broken after the call (MMX state not empty)";
          for (unsigned char* p = lo; p < hi && fault.empty(); ++p) {
            const bool inside = p >= d && p < d + out;
            const unsigned want = inside ? expected[p - d] : (0xA5 ^ (p - lo)) & 0xFF;
            if (*p != want) {
              char text[160];
              std::snprintf(text, sizeof text, "%s byte %td: got %02X, want %02X",
                            inside ? "output" : "sentinel outside the output", p - d, *p, want);
              fault = text;
            }
          }
          if (!fault.empty()) {
            ADD_FAILURE() << r.name << " count " << count << " source offset " << soff
                          << " destination offset " << doff
                          << (beforeGuard ? " (ending at a guard page)"
                                          : " (starting at a guard page)")
                          << " seed " << seed << " (rerun with ZELVO_TEST_SEED=" << seed
                          << "): " << fault;
            return;
          }
        }
      }
    }
  }
}

class Slot : public ::testing::TestWithParam<Routine> {};

TEST_P(Slot, MatchesReferenceInsideGuards) {
  const Routine& r = GetParam();
  if (r.level > zelvo_convert_supported_level())
    GTEST_SKIP() << r.name << ": this processor lacks " << level_name(r.level);
  sweep(r, everyCase(r));
}

// Runs too long for the processor's L2, from which the AVX-512 32-bit shuffles take other loads
// and stores: the first such count (whole blocks), and one more with a tail of a whole and a
// partial masked block, aligned and with both sides misaligned. The 4-byte layouts of every
// level: the others have no loop chosen by so long a count.
class LongRun : public ::testing::TestWithParam<Routine> {};

TEST_P(LongRun, MatchesReferenceInsideGuards) {
  const Routine& r = GetParam();
  if (r.level > zelvo_convert_supported_level())
    GTEST_SKIP() << r.name << ": this processor lacks " << level_name(r.level);
  const uint32_t first = zelvo_convert_long_shuffle_pixels();
  ASSERT_GT(first, 0u);
  const std::vector<uint32_t> counts = {first, first + 63};
  sweep(r, {counts, {0}, {0}});
  sweep(r, {counts, {3}, {5}});
}

std::vector<Routine> fourByteRoutines() {
  std::vector<Routine> some;
  for (const Routine& r : tableRoutines())
    if (r.inBytes == 4 && r.outBytes == 4)
      some.push_back(r);
  return some;
}

// Each slot's label names a format of the reference.
TEST(Slots, AreNamedAfterAFormat) {
  for (int32_t slot = 0; slot < ZELVO_SLOT_COUNT; ++slot)
    EXPECT_TRUE(formatNamed(zelvo_convert_slot_name(slot)))
        << "slot " << slot << " " << zelvo_convert_slot_name(slot);
}

class ByteCopy : public ::testing::TestWithParam<Routine> {};

TEST_P(ByteCopy, MatchesMemcpyInsideGuards) {
  const Routine& r = GetParam();
  if (r.level > zelvo_convert_supported_level())
    GTEST_SKIP() << r.name << ": this processor lacks " << level_name(r.level);
  sweep(r, everyCase(r));
}

auto routineName = [](const ::testing::TestParamInfo<Routine>& info) { return info.param.name; };
INSTANTIATE_TEST_SUITE_P(Table, Slot, ::testing::ValuesIn(tableRoutines()), routineName);
INSTANTIATE_TEST_SUITE_P(Copies, ByteCopy, ::testing::ValuesIn(byteCopies()), routineName);
INSTANTIATE_TEST_SUITE_P(Table, LongRun, ::testing::ValuesIn(fourByteRoutines()), routineName);

// The layouts' own examples, one row of 17 equal pixels (blocks and tails) per converter, so
// that a wrong reference cannot hide a wrong converter.
TEST(Converters, NamedPixelsGiveTheirBytes) {
  struct Row {
    uint32_t pixel;
    const char* bytes[12];  // in the order of the converters below
  };
  const Row rows[] = {
      {0x00FFFFFF,
       {"FF FF FF 00", "FF FF FF 00", "FF FF FF", "FF FF FF", "FF FF", "FF FF", "FF 7F", "FF 7F",
        "00 FF FF FF", "FF FF", "7F FF", "FF"}},
      {0x00070307,
       {"07 03 07 00", "07 03 07 00", "07 03 07", "07 03 07", "00 00", "00 00", "00 00", "00 00",
        "00 07 03 07", "00 00", "00 00", "05"}},
      {0x00080808,
       {"08 08 08 00", "08 08 08 00", "08 08 08", "08 08 08", "41 08", "41 08", "21 04", "21 04",
        "00 08 08 08", "08 41", "04 21", "08"}},
      {0x00FF0000,
       {"00 00 FF 00", "FF 00 00 00", "00 00 FF", "FF 00 00", "00 F8", "1F 00", "00 7C", "1F 00",
        "00 FF 00 00", "F8 00", "7C 00", "4D"}},
      {0x000000FF,
       {"FF 00 00 00", "00 00 FF 00", "FF 00 00", "00 00 FF", "1F 00", "00 F8", "1F 00", "00 7C",
        "00 00 00 FF", "00 1F", "00 1F", "1D"}},
      {0x00123456,
       {"56 34 12 00", "12 34 56 00", "56 34 12", "12 34 56", "AA 11", "A2 51", "CA 08", "C2 28",
        "00 12 34 56", "11 AA", "08 CA", "2E"}},
      {0xAB112233,
       {"33 22 11 AB", "11 22 33 00", "33 22 11", "11 22 33", "06 11", "02 31", "86 08", "82 18",
        "AB 11 22 33", "11 06", "08 86", "1F"}},
      {0xFF000000,
       {"00 00 00 FF", "00 00 00 00", "00 00 00", "00 00 00", "00 00", "00 00", "00 00", "00 00",
        "FF 00 00 00", "00 00", "00 00", "00"}},
  };
  const int32_t supported = zelvo_convert_supported_level();
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= supported; ++level) {
    ASSERT_EQ(zelvo_convert_force_level(level), level);
    for (const Row& row : rows) {
      const std::vector<uint32_t> source(17, row.pixel);
      for (size_t c = 0; c < std::size(rows[0].bytes); ++c) {
        const Converter& converter = kConverters[c];
        std::vector<unsigned char> want;
        for (const char* p = row.bytes[c]; *p; p += (p[2] ? 3 : 2))
          want.push_back(
              static_cast<unsigned char>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
        const unsigned bpp = converter.format().bytes;
        ASSERT_EQ(want.size(), bpp);
        unsigned char reference[4];
        converter.format().write(row.pixel, nullptr, reference);
        EXPECT_EQ(std::vector<unsigned char>(reference, reference + bpp), want)
            << "reference for " << converter.name << " pixel " << std::hex << row.pixel;
        std::vector<unsigned char> out(17 * bpp + 1, 0xEE);
        converter.convert(source.data(), out.data(), 17);
        for (unsigned i = 0; i < 17; ++i)
          EXPECT_EQ(std::vector<unsigned char>(out.begin() + i * bpp, out.begin() + (i + 1) * bpp),
                    want)
              << converter.name << " at level " << level_name(level) << " pixel " << std::hex
              << row.pixel << std::dec << " at " << i;
        EXPECT_EQ(out.back(), 0xEE) << converter.name << " at level " << level_name(level);
      }
    }
  }
  zelvo_convert_force_level(supported);
}

// Every level of the build fills exactly the slots listed for it.
TEST(Levels, FillTheirExpectedSlots) {
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level < ZELVO_LEVEL_COUNT; ++level) {
    const zelvo_routine_set* set = zelvo_convert_level(level);
    if (!set)
      continue;
    EXPECT_EQ(set->level, level);
    const auto expected = std::find_if(std::begin(kExpectedFills), std::end(kExpectedFills),
                                       [&](const auto& e) { return e.level == level; });
    if (expected == std::end(kExpectedFills)) {
      ADD_FAILURE() << "no list of the slots the " << set->name << " level is expected to fill";
      continue;
    }
    const zelvo_routine_set* below = zelvo_convert_level(level - 1);
    for (int32_t slot = 0; slot < ZELVO_SLOT_COUNT; ++slot) {
      const bool filled = set->slots[slot] && (!below || set->slots[slot] != below->slots[slot]);
      const bool listed =
          std::find(expected->slots.begin(), expected->slots.end(), slot) != expected->slots.end();
      EXPECT_EQ(filled, listed) << set->name << " " << zelvo_convert_slot_name(slot)
                                << (listed ? ": runs the level below's routine instead of its own"
                                           : ": fills a slot it is not expected to");
    }
    EXPECT_EQ(!below || set->cmap != below->cmap, expected->cmap) << set->name << " cmap routine";
    for (uint32_t bytes = 1; bytes <= 4; ++bytes) {
      const bool filled = !below || set->indexed[bytes - 1] != below->indexed[bytes - 1];
      const bool listed = std::find(expected->indexed.begin(), expected->indexed.end(), bytes) !=
                          expected->indexed.end();
      EXPECT_EQ(filled, listed) << set->name << " indexed routine to " << bytes << "-byte pixels";
    }
  }
}

TEST(Levels, StartAtTheHighestAndClampWhatIsForced) {
  const int32_t supported = zelvo_convert_supported_level();
  EXPECT_EQ(zelvo_convert_routines()->level, supported);
  EXPECT_EQ(zelvo_convert_force_level(ZELVO_LEVEL_COUNT), supported);
  EXPECT_EQ(zelvo_convert_force_level(-1), ZELVO_LEVEL_PORTABLE);
  EXPECT_EQ(zelvo_convert_routines()->level, ZELVO_LEVEL_PORTABLE);
  zelvo_convert_force_level(supported);
}

#ifndef ZELVO_CONVERT_PORTABLE
// The AVX-512 level needs each of its instruction sets and the operating system's saving of
// every register state it uses; a report lacking any one of them refuses it.
TEST(Levels, Avx512NeedsEverySetAndTheSavedState) {
  const zelvo_cpu_report full = {0x0D, 1u << 27, 1u << 16 | 1u << 30 | 1u << 31, 1u << 1, 0xE7};
  EXPECT_TRUE(zelvo_cpu_runs_avx512(&full));
  const struct {
    const char* lacking;
    void (*change)(zelvo_cpu_report&);
  } cases[] = {
      {"CPUID leaf 7", [](zelvo_cpu_report& r) { r.max_leaf = 6; }},
      {"OSXSAVE", [](zelvo_cpu_report& r) { r.leaf1_ecx = 0; }},
      {"SSE state", [](zelvo_cpu_report& r) { r.xcr0 &= ~(uint64_t{1} << 1); }},
      {"AVX state", [](zelvo_cpu_report& r) { r.xcr0 &= ~(uint64_t{1} << 2); }},
      {"opmask state", [](zelvo_cpu_report& r) { r.xcr0 &= ~(uint64_t{1} << 5); }},
      {"upper halves of zmm0-15", [](zelvo_cpu_report& r) { r.xcr0 &= ~(uint64_t{1} << 6); }},
      {"zmm16-31", [](zelvo_cpu_report& r) { r.xcr0 &= ~(uint64_t{1} << 7); }},
      {"any AVX-512 state (an AVX2-only system)", [](zelvo_cpu_report& r) { r.xcr0 = 0x07; }},
      {"AVX-512 F", [](zelvo_cpu_report& r) { r.leaf7_ebx &= ~(1u << 16); }},
      {"AVX-512 BW", [](zelvo_cpu_report& r) { r.leaf7_ebx &= ~(1u << 30); }},
      {"AVX-512 VL", [](zelvo_cpu_report& r) { r.leaf7_ebx &= ~(1u << 31); }},
      {"AVX-512 VBMI", [](zelvo_cpu_report& r) { r.leaf7_ecx &= ~(1u << 1); }},
  };
  for (const auto& c : cases) {
    zelvo_cpu_report report = full;
    c.change(report);
    EXPECT_FALSE(zelvo_cpu_runs_avx512(&report)) << "without " << c.lacking;
  }
  // This processor's own report agrees with the level chosen.
  const zelvo_cpu_report own = zelvo_cpu_read();
  EXPECT_EQ(zelvo_cpu_runs_avx512(&own) != 0,
            zelvo_convert_supported_level() == ZELVO_LEVEL_AVX512);
}
#endif

// Threads converting while the level changes under them always get whole, right rows.
TEST(Levels, ChangingTheLevelWhileConvertingIsSafe) {
  const int32_t supported = zelvo_convert_supported_level();
  std::vector<uint32_t> source(333);
  std::mt19937 rng(testSeed());
  for (auto& p : source)
    p = rng();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, rows{0};
  std::vector<std::thread> threads;
  for (const Converter& r : kConverters) {
    threads.emplace_back([&, r] {
      const unsigned bpp = r.format().bytes;
      std::vector<unsigned char> want(bpp * source.size()), out(want.size());
      for (size_t i = 0; i < source.size(); ++i)
        r.format().write(source[i], nullptr, &want[bpp * i]);
      while (!stop.load()) {
        r.convert(source.data(), out.data(), static_cast<uint32_t>(source.size()));
        if (out != want)
          wrong.fetch_add(1);
        rows.fetch_add(1);
      }
    });
  }
  // Each change of level waits for some rows converted after it.
  for (int round = 0; round < 200; ++round) {
    zelvo_convert_force_level(round % (supported + 1));
    const int before = rows.load();
    while (rows.load() < before + 8)
      std::this_thread::yield();
  }
  stop.store(true);
  for (auto& t : threads)
    t.join();
  zelvo_convert_force_level(supported);
  EXPECT_EQ(wrong.load(), 0);
}

#if defined(__x86_64__) || defined(__i386__)
// What the MMX register mm3 holds after a converter call, with a marker put there before.
uint64_t mm3After(zelvo_converter converter) {
  static const uint32_t source[64] = {0x00123456};
  static unsigned char out[4 * 64];
  const uint64_t marker = 0x0123456789ABCDEFull;
  uint64_t value;
  asm volatile("movq %1, %%mm3\n\temms" : "=m"(value) : "m"(marker) : "mm3");
  converter(source, out, 64);
  asm volatile("movq %%mm3, %0\n\temms" : "=m"(value) : : "mm3");
  return value;
}

// The converters built on MMX routines run them exactly while the level is MMX: only then do
// the MMX registers change (never at the portable level, never for the slots the MMX level
// leaves to the twins).
TEST(Levels, ConvertersRunTheForcedLevel) {
  const int32_t supported = zelvo_convert_supported_level();
  const zelvo_routine_set* mmx = zelvo_convert_level(ZELVO_LEVEL_MMX);
  const zelvo_routine_set* portable = zelvo_convert_level(ZELVO_LEVEL_PORTABLE);
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= supported; ++level) {
    zelvo_convert_force_level(level);
    for (const Converter& c : kConverters) {
      const bool touched =
          level == ZELVO_LEVEL_MMX && mmx->slots[c.slot] != portable->slots[c.slot];
      EXPECT_EQ(mm3After(c.convert) != 0x0123456789ABCDEFull, touched)
          << c.name << " at level " << level_name(level);
    }
  }
  zelvo_convert_force_level(supported);
}

// The x87 check above is only worth something if a dirty MMX state really breaks it.
TEST(MmxState, X87CheckSeesADirtyState) {
  asm volatile("pxor %%mm0, %%mm0" ::: "mm0");
  const bool dirty = zelvo_test_x87_works();
  asm volatile("emms");
  EXPECT_FALSE(dirty);
  EXPECT_TRUE(zelvo_test_x87_works());
}
#endif

#ifdef ZELVO_TEST_ABI_CHECK
// The block routines (the others take more arguments than the check passes).
TEST(Abi, CalleeSavedRegistersSurviveEveryRoutine) {
  std::vector<uint32_t> source(301, 0xAB112233);
  std::vector<unsigned char> out(4 * 301);
  std::vector<Routine> all = tableRoutines();
  for (const Routine& r : byteCopies())
    all.push_back(r);
  for (const Routine& r : all) {
    if (r.level > zelvo_convert_supported_level() || !r.block)
      continue;
    for (uint32_t count : {0u, 3u, 17u, 301u}) {
      const uint32_t n = r.countsBytes ? 4 * count : count;
      EXPECT_EQ(zelvo_test_call_checked(reinterpret_cast<const void*>(r.block), out.data(),
                                        source.data(), n),
                0u)
          << r.name << " count " << count << " changed (bit per register: " << kCalleeSavedRegisters
          << ")";
    }
  }
  for (const Converter& c : kConverters) {
    EXPECT_EQ(zelvo_test_call_checked(reinterpret_cast<const void*>(c.convert), source.data(),
                                      out.data(), 301),
              0u)
        << c.name << " changed (bit per register: " << kCalleeSavedRegisters << ")";
  }
}
#endif

}  // namespace
