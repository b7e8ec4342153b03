// Every block routine and converter against the per-pixel reference, in guarded buffers, for
// counts around every block size, at every misalignment, on random and named pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "abi_check.h"
#include "convert_reference.h"
#include "convert_routines.h"
#include "guarded_buffer.h"
#include "zelvo_convert.h"

namespace {

using BlockRoutine = void (*)(void*, const void*, uint32_t);

struct Routine {
    const char* name;
    Layout layout;
    BlockRoutine block;         // (destination, source, count), or null for a converter
    zelvo_converter converter;  // (source, destination, count)
    bool countsBytes;           // the copies count bytes and copy whole words only
    int32_t level;              // the processor level a block routine needs
};

// Names the routine in test listings instead of dumping its bytes.
void PrintTo(const Routine& r, std::ostream* os) { *os << r.name; }

void call(const Routine& r, void* destination, const void* source, uint32_t count) {
    if (r.block)
        r.block(destination, source, count);
    else
        r.converter(source, destination, count);
}

#define BLOCK(name, layout, level) {#name, Layout::layout, name, nullptr, false, level}
#define COPY(name, level) {#name, Layout::Copy32, name, nullptr, true, level}
#define CONVERTER(name, layout) {#name, Layout::layout, nullptr, name, false, ZELVO_LEVEL_PORTABLE}

const std::vector<Routine>& converters() {
    static const std::vector<Routine> all = {
        CONVERTER(zelvo_convert_32_to_32_rgb888, Copy32), CONVERTER(zelvo_convert_32_to_32_bgr888, Bgr32),
        CONVERTER(zelvo_convert_32_to_24_rgb888, Rgb24),  CONVERTER(zelvo_convert_32_to_24_bgr888, Bgr24),
        CONVERTER(zelvo_convert_32_to_16_rgb565, Rgb565), CONVERTER(zelvo_convert_32_to_16_bgr565, Bgr565),
        CONVERTER(zelvo_convert_32_to_16_rgb555, Rgb555), CONVERTER(zelvo_convert_32_to_16_bgr555, Bgr555),
        CONVERTER(zelvo_convert_32_to_32_rgb888_be, Rgb32Big), CONVERTER(zelvo_convert_32_to_16_rgb565_be, Rgb565Big),
        CONVERTER(zelvo_convert_32_to_16_rgb555_be, Rgb555Big),
    };
    return all;
}

// Every block routine of every level, the scalar twins first, then the converters.
const std::vector<Routine>& routines() {
    static const std::vector<Routine> all = [] {
        std::vector<Routine> list = {
            COPY(portable_memcpy, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_32_rgb888, Copy32, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_32_rgb888_be, Rgb32Big, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_32_bgr888, Bgr32, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_24_rgb888, Rgb24, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_24_bgr888, Bgr24, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_16_rgb565, Rgb565, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_16_rgb565_be, Rgb565Big, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_16_bgr565, Bgr565, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_16_rgb555, Rgb555, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_16_rgb555_be, Rgb555Big, ZELVO_LEVEL_PORTABLE),
            BLOCK(portable_convert_32_to_16_bgr555, Bgr555, ZELVO_LEVEL_PORTABLE),
#ifndef ZELVO_CONVERT_PORTABLE
            COPY(mmx_memcpy, ZELVO_LEVEL_MMX),
            BLOCK(mmx_convert_32_to_24_rgb888, Rgb24, ZELVO_LEVEL_MMX),
            BLOCK(mmx_convert_32_to_16_rgb565, Rgb565, ZELVO_LEVEL_MMX),
            BLOCK(mmx_convert_32_to_16_bgr565, Bgr565, ZELVO_LEVEL_MMX),
            BLOCK(mmx_convert_32_to_16_rgb555, Rgb555, ZELVO_LEVEL_MMX),
            BLOCK(mmx_convert_32_to_16_bgr555, Bgr555, ZELVO_LEVEL_MMX),
            BLOCK(mmx_convert_32_to_32_rgb888_be, Rgb32Big, ZELVO_LEVEL_MMX),
            BLOCK(mmx_convert_32_to_16_rgb565_be, Rgb565Big, ZELVO_LEVEL_MMX),
            BLOCK(mmx_convert_32_to_16_rgb555_be, Rgb555Big, ZELVO_LEVEL_MMX),
            COPY(sse2_memcpy, ZELVO_LEVEL_SSE2),
            BLOCK(sse2_convert_32_to_24_rgb888, Rgb24, ZELVO_LEVEL_SSE2),
            BLOCK(sse2_convert_32_to_16_rgb565, Rgb565, ZELVO_LEVEL_SSE2),
            BLOCK(sse2_convert_32_to_16_bgr565, Bgr565, ZELVO_LEVEL_SSE2),
            BLOCK(sse2_convert_32_to_16_rgb555, Rgb555, ZELVO_LEVEL_SSE2),
            BLOCK(sse2_convert_32_to_16_bgr555, Bgr555, ZELVO_LEVEL_SSE2),
            BLOCK(sse2_convert_32_to_32_rgb888_be, Rgb32Big, ZELVO_LEVEL_SSE2),
            BLOCK(sse2_convert_32_to_16_rgb565_be, Rgb565Big, ZELVO_LEVEL_SSE2),
            BLOCK(sse2_convert_32_to_16_rgb555_be, Rgb555Big, ZELVO_LEVEL_SSE2),
            BLOCK(ssse3_convert_32_to_24_rgb888, Rgb24, ZELVO_LEVEL_SSSE3),
            BLOCK(ssse3_convert_32_to_32_bgr888, Bgr32, ZELVO_LEVEL_SSSE3),
            BLOCK(ssse3_convert_32_to_24_bgr888, Bgr24, ZELVO_LEVEL_SSSE3),
            BLOCK(ssse3_convert_32_to_32_rgb888_be, Rgb32Big, ZELVO_LEVEL_SSSE3),
            COPY(avx2_memcpy, ZELVO_LEVEL_AVX2),
            BLOCK(avx2_convert_32_to_24_rgb888, Rgb24, ZELVO_LEVEL_AVX2),
            BLOCK(avx2_convert_32_to_16_rgb565, Rgb565, ZELVO_LEVEL_AVX2),
            BLOCK(avx2_convert_32_to_16_bgr565, Bgr565, ZELVO_LEVEL_AVX2),
            BLOCK(avx2_convert_32_to_16_rgb555, Rgb555, ZELVO_LEVEL_AVX2),
            BLOCK(avx2_convert_32_to_16_bgr555, Bgr555, ZELVO_LEVEL_AVX2),
            BLOCK(avx2_convert_32_to_32_bgr888, Bgr32, ZELVO_LEVEL_AVX2),
            BLOCK(avx2_convert_32_to_24_bgr888, Bgr24, ZELVO_LEVEL_AVX2),
            BLOCK(avx2_convert_32_to_32_rgb888_be, Rgb32Big, ZELVO_LEVEL_AVX2),
            BLOCK(avx2_convert_32_to_16_rgb565_be, Rgb565Big, ZELVO_LEVEL_AVX2),
            BLOCK(avx2_convert_32_to_16_rgb555_be, Rgb555Big, ZELVO_LEVEL_AVX2),
            COPY(avx512_memcpy, ZELVO_LEVEL_AVX512),
            BLOCK(avx512_convert_32_to_24_rgb888, Rgb24, ZELVO_LEVEL_AVX512),
            BLOCK(avx512_convert_32_to_24_bgr888, Bgr24, ZELVO_LEVEL_AVX512),
            BLOCK(avx512_convert_32_to_32_bgr888, Bgr32, ZELVO_LEVEL_AVX512),
            BLOCK(avx512_convert_32_to_32_rgb888_be, Rgb32Big, ZELVO_LEVEL_AVX512),
            BLOCK(avx512_convert_32_to_16_rgb565, Rgb565, ZELVO_LEVEL_AVX512),
            BLOCK(avx512_convert_32_to_16_rgb565_be, Rgb565Big, ZELVO_LEVEL_AVX512),
            BLOCK(avx512_convert_32_to_16_bgr565, Bgr565, ZELVO_LEVEL_AVX512),
            BLOCK(avx512_convert_32_to_16_rgb555, Rgb555, ZELVO_LEVEL_AVX512),
            BLOCK(avx512_convert_32_to_16_rgb555_be, Rgb555Big, ZELVO_LEVEL_AVX512),
            BLOCK(avx512_convert_32_to_16_bgr555, Bgr555, ZELVO_LEVEL_AVX512),
#endif
        };
        for (const Routine& r : converters()) list.push_back(r);
        return list;
    }();
    return all;
}

const char* levelName(int32_t level) {
    static const char* const names[] = {"portable", "MMX", "SSE2", "SSSE3", "AVX2", "AVX512"};
    return names[level];
}

// The scalar twin of a routine's layout: the reference of every routine but the twins.
BlockRoutine twinOf(const Routine& r) {
    if (r.countsBytes) return portable_memcpy;
    switch (r.layout) {
        case Layout::Copy32: return portable_convert_32_to_32_rgb888;
        case Layout::Rgb32Big: return portable_convert_32_to_32_rgb888_be;
        case Layout::Bgr32: return portable_convert_32_to_32_bgr888;
        case Layout::Rgb24: return portable_convert_32_to_24_rgb888;
        case Layout::Bgr24: return portable_convert_32_to_24_bgr888;
        case Layout::Rgb565: return portable_convert_32_to_16_rgb565;
        case Layout::Rgb565Big: return portable_convert_32_to_16_rgb565_be;
        case Layout::Bgr565: return portable_convert_32_to_16_bgr565;
        case Layout::Rgb555: return portable_convert_32_to_16_rgb555;
        case Layout::Rgb555Big: return portable_convert_32_to_16_rgb555_be;
        case Layout::Bgr555: return portable_convert_32_to_16_bgr555;
    }
    return nullptr;
}

// The fast block routines are compared with their twin; the twins and the converters (which
// at the portable level run the twins) with the layouts' definitions, the copies with memcpy.
bool againstTwin(const Routine& r) { return r.block && r.block != twinOf(r); }

const uint32_t kNamedPixels[] = {0x00FFFFFF, 0x00070307, 0x00080808, 0x00FF0000,
                                 0x000000FF, 0x00123456, 0xAB112233, 0xFF000000};

uint32_t testSeed() {
    static const uint32_t seed = [] {
        const char* given = std::getenv("ZELVO_TEST_SEED");
        return given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 0)) : std::random_device{}();
    }();
    return seed;
}

// Pixel counts: every count up to 80, then the neighbours of larger block multiples, then rows
// long enough for the routines that align their stores.
std::vector<uint32_t> pixelCounts() {
    std::vector<uint32_t> counts;
    for (uint32_t n = 0; n <= 80; ++n) counts.push_back(n);
    for (uint32_t n : {95u, 96u, 97u, 127u, 128u, 129u, 191u, 192u, 193u, 255u, 256u, 257u, 300u})
        counts.push_back(n);
    for (uint32_t n : {ZELVO_ALIGNED_ROW_PIXELS - 1, ZELVO_ALIGNED_ROW_PIXELS, ZELVO_ALIGNED_ROW_PIXELS + 67})
        counts.push_back(n);
    return counts;
}

std::vector<uint32_t> countsFor(const Routine& r) {
    std::vector<uint32_t> counts = pixelCounts();
    if (!r.countsBytes) return counts;
    // Byte counts: every one up to 300, then pixel counts times four with a partial word, then
    // those around the length from which a copy may use the processor's string copy.
    std::vector<uint32_t> bytes;
    for (uint32_t n = 0; n <= 300; ++n) bytes.push_back(n);
    for (uint32_t n : counts)
        if (4 * n + n % 4 > 300) bytes.push_back(4 * n + n % 4);
    for (uint32_t n = ZELVO_FAST_STRING_BYTES - 5; n <= ZELVO_FAST_STRING_BYTES + 4; ++n) bytes.push_back(n);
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
    const int n = std::snprintf(text, sizeof text,
                                "\nguard page hit: %s count %u source offset %zu destination offset %zu (%s) "
                                "seed %u\n",
                                gCase.name, gCase.count, gCase.soff, gCase.doff,
                                gCase.beforeGuard ? "ending at a guard page" : "starting at a guard page",
                                gCase.seed);
    if (n > 0) (void)!write(2, text, static_cast<size_t>(n));
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

constexpr size_t kMargin = 64;               // sentinel bytes checked on each side of the output
constexpr size_t kMaxBytes = 4 * (ZELVO_ALIGNED_ROW_PIXELS + 67) + 3 + 8;

// Runs every case of r; on the first wrong one records a failure naming it and stops.
void sweep(const Routine& r, const char* context = "") {
    const uint32_t seed = testSeed();
    std::mt19937 rng(seed);
    GuardedBuffer src(kMaxBytes), dst(kMaxBytes + 2 * kMargin);
    std::vector<unsigned char> expected(kMaxBytes);
    const unsigned bpp = layoutBytes(r.layout);
    std::signal(SIGSEGV, reportFault);
    std::signal(SIGBUS, reportFault);

    for (bool beforeGuard : {true, false}) {
        for (uint32_t count : countsFor(r)) {
            const size_t in = r.countsBytes ? count : 4 * size_t{count};
            const size_t out = r.countsBytes ? count - count % 4 : bpp * size_t{count};
            for (size_t soff = 0; soff < 4; ++soff) {
                for (size_t doff = 0; doff < 8; ++doff) {
                    unsigned char* s = beforeGuard ? src.beforeGuard(in, soff, 4) : src.afterGuard(soff);
                    unsigned char* d = beforeGuard ? dst.beforeGuard(out, doff, 8) : dst.afterGuard(doff);
                    // Random pixels with nonzero top bytes, one in four a named pixel.
                    for (size_t i = 0; i < in; i += 4) {
                        uint32_t p = rng();
                        if ((p & 3) == 0)
                            p = kNamedPixels[(p >> 2) % std::size(kNamedPixels)];
                        else if ((p >> 24) == 0)
                            p |= 0x5A000000;
                        std::memcpy(s + i, &p, std::min<size_t>(4, in - i));
                    }
                    if (againstTwin(r)) {
                        twinOf(r)(expected.data(), s, count);
                    } else if (r.countsBytes) {
                        std::memcpy(expected.data(), s, out);
                    } else {
                        for (uint32_t i = 0; i < count; ++i) {
                            uint32_t p;
                            std::memcpy(&p, s + 4 * i, 4);
                            referencePixel(r.layout, p, &expected[bpp * i]);
                        }
                    }
                    unsigned char* lo = std::max(dst.begin(), d - kMargin);
                    unsigned char* hi = std::min(dst.end(), d + out + kMargin);
                    for (unsigned char* p = lo; p < hi; ++p)
                        *p = static_cast<unsigned char>(0xA5 ^ (p - lo));

                    gCase = {r.name, count, seed, soff, doff, beforeGuard};
                    call(r, d, s, count);

                    std::string fault;
                    if (!zelvo_test_x87_works()) fault = "x87 arithmetic broken after the call (MMX state not empty)";
                    for (unsigned char* p = lo; p < hi && fault.empty(); ++p) {
                        const bool inside = p >= d && p < d + out;
                        const unsigned want = inside ? expected[p - d] : (0xA5 ^ (p - lo)) & 0xFF;
                        if (*p != want) {
                            char text[160];
                            std::snprintf(text, sizeof text, "%s byte %td: got %02X, want %02X",
                                          inside ? "output" : "sentinel outside the output",
                                          p - d, *p, want);
                            fault = text;
                        }
                    }
                    if (!fault.empty()) {
                        ADD_FAILURE() << r.name << context << " count " << count << " source offset " << soff
                                      << " destination offset " << doff
                                      << (beforeGuard ? " (ending at a guard page)" : " (starting at a guard page)")
                                      << " seed " << seed << " (rerun with ZELVO_TEST_SEED=" << seed
                                      << "): " << fault;
                        return;
                    }
                }
            }
        }
    }
}

class Sweep : public ::testing::TestWithParam<Routine> {};

TEST_P(Sweep, MatchesReferenceInsideGuards) {
    const Routine& r = GetParam();
    if (r.level > zelvo_convert_supported_level())
        GTEST_SKIP() << r.name << ": this processor lacks " << levelName(r.level);
    sweep(r);
}

INSTANTIATE_TEST_SUITE_P(Routines, Sweep, ::testing::ValuesIn(routines()),
                         [](const ::testing::TestParamInfo<Routine>& info) { return std::string(info.param.name); });

// The layouts' own examples, one row of 17 equal pixels (blocks and tails) per converter, so
// that a wrong reference cannot hide a wrong converter.
TEST(Converters, NamedPixelsGiveTheirBytes) {
    struct Row {
        uint32_t pixel;
        const char* bytes[11];  // in the order of the converters below
    };
    const Row rows[] = {
        {0x00FFFFFF, {"FF FF FF 00", "FF FF FF 00", "FF FF FF", "FF FF FF", "FF FF", "FF FF", "FF 7F", "FF 7F",
                      "00 FF FF FF", "FF FF", "7F FF"}},
        {0x00070307, {"07 03 07 00", "07 03 07 00", "07 03 07", "07 03 07", "00 00", "00 00", "00 00", "00 00",
                      "00 07 03 07", "00 00", "00 00"}},
        {0x00080808, {"08 08 08 00", "08 08 08 00", "08 08 08", "08 08 08", "41 08", "41 08", "21 04", "21 04",
                      "00 08 08 08", "08 41", "04 21"}},
        {0x00FF0000, {"00 00 FF 00", "FF 00 00 00", "00 00 FF", "FF 00 00", "00 F8", "1F 00", "00 7C", "1F 00",
                      "00 FF 00 00", "F8 00", "7C 00"}},
        {0x000000FF, {"FF 00 00 00", "00 00 FF 00", "FF 00 00", "00 00 FF", "1F 00", "00 F8", "1F 00", "00 7C",
                      "00 00 00 FF", "00 1F", "00 1F"}},
        {0x00123456, {"56 34 12 00", "12 34 56 00", "56 34 12", "12 34 56", "AA 11", "A2 51", "CA 08", "C2 28",
                      "00 12 34 56", "11 AA", "08 CA"}},
        {0xAB112233, {"33 22 11 AB", "11 22 33 00", "33 22 11", "11 22 33", "06 11", "02 31", "86 08", "82 18",
                      "AB 11 22 33", "11 06", "08 86"}},
        {0xFF000000, {"00 00 00 FF", "00 00 00 00", "00 00 00", "00 00 00", "00 00", "00 00", "00 00", "00 00",
                      "FF 00 00 00", "00 00", "00 00"}},
    };
    const Routine* converters = &::converters()[0];
    for (const Row& row : rows) {
        const std::vector<uint32_t> source(17, row.pixel);
        for (size_t c = 0; c < std::size(rows[0].bytes); ++c) {
            std::vector<unsigned char> want;
            for (const char* p = row.bytes[c]; *p; p += (p[2] ? 3 : 2))
                want.push_back(static_cast<unsigned char>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
            const unsigned bpp = layoutBytes(converters[c].layout);
            ASSERT_EQ(want.size(), bpp);
            unsigned char reference[4];
            referencePixel(converters[c].layout, row.pixel, reference);
            EXPECT_EQ(std::vector<unsigned char>(reference, reference + bpp), want)
                << "reference for " << converters[c].name << " pixel " << std::hex << row.pixel;
            std::vector<unsigned char> out(17 * bpp + 1, 0xEE);
            converters[c].converter(source.data(), out.data(), 17);
            for (unsigned i = 0; i < 17; ++i)
                EXPECT_EQ(std::vector<unsigned char>(out.begin() + i * bpp, out.begin() + (i + 1) * bpp), want)
                    << converters[c].name << " pixel " << std::hex << row.pixel << std::dec << " at " << i;
            EXPECT_EQ(out.back(), 0xEE) << converters[c].name;
        }
    }
}

// The converters at each level the processor runs, forced in turn.
class AtLevel : public ::testing::TestWithParam<int32_t> {};

TEST_P(AtLevel, ConvertersMatchTheReference) {
    const int32_t level = GetParam(), supported = zelvo_convert_supported_level();
    if (level > supported) GTEST_SKIP() << levelName(level) << " is not available: not in this build or not on this processor";
    ASSERT_EQ(zelvo_convert_force_level(level), level);
    ASSERT_EQ(zelvo_convert_routines()->level, level);
    const std::string context = std::string(" at level ") + levelName(level);
    for (const Routine& r : converters()) sweep(r, context.c_str());
    zelvo_convert_force_level(supported);
}

INSTANTIATE_TEST_SUITE_P(Levels, AtLevel,
                         ::testing::Values(ZELVO_LEVEL_PORTABLE, ZELVO_LEVEL_MMX, ZELVO_LEVEL_SSE2, ZELVO_LEVEL_SSSE3,
                                           ZELVO_LEVEL_AVX2, ZELVO_LEVEL_AVX512),
                         [](const ::testing::TestParamInfo<int32_t>& info) { return levelName(info.param); });

TEST(Levels, StartAtTheHighestAndClampWhatIsForced) {
    const int32_t supported = zelvo_convert_supported_level();
    EXPECT_EQ(zelvo_convert_routines()->level, supported);
    EXPECT_EQ(zelvo_convert_force_level(ZELVO_LEVEL_AVX512 + 1), supported);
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
    EXPECT_EQ(zelvo_cpu_runs_avx512(&own) != 0, zelvo_convert_supported_level() == ZELVO_LEVEL_AVX512);
}
#endif

// Threads converting while the level changes under them always get whole, right rows.
TEST(Levels, ChangingTheLevelWhileConvertingIsSafe) {
    const int32_t supported = zelvo_convert_supported_level();
    std::vector<uint32_t> source(333);
    std::mt19937 rng(testSeed());
    for (auto& p : source) p = rng();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, rows{0};
    std::vector<std::thread> threads;
    for (const Routine& r : converters()) {
        threads.emplace_back([&, r] {
            const unsigned bpp = layoutBytes(r.layout);
            std::vector<unsigned char> want(bpp * source.size()), out(want.size());
            for (size_t i = 0; i < source.size(); ++i) referencePixel(r.layout, source[i], &want[bpp * i]);
            while (!stop.load()) {
                r.converter(source.data(), out.data(), static_cast<uint32_t>(source.size()));
                if (out != want) wrong.fetch_add(1);
                rows.fetch_add(1);
            }
        });
    }
    // Each change of level waits for some rows converted after it.
    for (int round = 0; round < 200; ++round) {
        zelvo_convert_force_level(round % (supported + 1));
        const int before = rows.load();
        while (rows.load() < before + 8) std::this_thread::yield();
    }
    stop.store(true);
    for (auto& t : threads) t.join();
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
// the MMX registers change (never at the portable level, never for the two exchanged 8-bit
// layouts, whose MMX level runs their twins).
TEST(Levels, ConvertersRunTheForcedLevel) {
    const int32_t supported = zelvo_convert_supported_level();
    for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= supported; ++level) {
        zelvo_convert_force_level(level);
        for (const Routine& r : converters()) {
            const bool touched = level == ZELVO_LEVEL_MMX && r.layout != Layout::Bgr32 && r.layout != Layout::Bgr24;
            EXPECT_EQ(mm3After(r.converter) != 0x0123456789ABCDEFull, touched)
                << r.name << " at level " << levelName(level);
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
TEST(Abi, CalleeSavedRegistersSurviveEveryRoutine) {
    std::vector<uint32_t> source(301, 0xAB112233);
    std::vector<unsigned char> out(4 * 301);
    for (const Routine& r : routines()) {
        if (r.level > zelvo_convert_supported_level()) continue;
        for (uint32_t count : {0u, 3u, 17u, 301u}) {
            const uint32_t n = r.countsBytes ? 4 * count : count;
            const unsigned changed =
                r.block ? zelvo_test_call_checked(reinterpret_cast<const void*>(r.block), out.data(), source.data(), n)
                        : zelvo_test_call_checked(reinterpret_cast<const void*>(r.converter), source.data(),
                                                  out.data(), n);
            EXPECT_EQ(changed, 0u) << r.name << " count " << count
                                   << " changed (bit per register: " << kCalleeSavedRegisters << ")";
        }
    }
}
#endif

}  // namespace
