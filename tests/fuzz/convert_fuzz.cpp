// Fuzzes every block routine the processor runs and every converter: the input picks the
// routine, the misalignment of both buffers and the pixels. Source and destination are heap
// blocks of exactly the bytes the call may touch, so AddressSanitizer reports a byte read or
// written outside them; the output is compared with the per-pixel reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../convert/convert_reference.h"
#include "convert_routines.h"
#include "zelvo_convert.h"

namespace {

using BlockRoutine = void (*)(void*, const void*, uint32_t);

struct Routine {
    Layout layout;
    BlockRoutine block;         // or null for a converter
    zelvo_converter converter;
    bool countsBytes;
    int32_t level;
};

const Routine kRoutines[] = {
    {Layout::Copy32, portable_memcpy, nullptr, true, ZELVO_LEVEL_PORTABLE},
    {Layout::Copy32, portable_convert_32_to_32_rgb888, nullptr, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb32Big, portable_convert_32_to_32_rgb888_be, nullptr, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Bgr32, portable_convert_32_to_32_bgr888, nullptr, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb24, portable_convert_32_to_24_rgb888, nullptr, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Bgr24, portable_convert_32_to_24_bgr888, nullptr, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb565, portable_convert_32_to_16_rgb565, nullptr, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb565Big, portable_convert_32_to_16_rgb565_be, nullptr, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Bgr565, portable_convert_32_to_16_bgr565, nullptr, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb555, portable_convert_32_to_16_rgb555, nullptr, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb555Big, portable_convert_32_to_16_rgb555_be, nullptr, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Bgr555, portable_convert_32_to_16_bgr555, nullptr, false, ZELVO_LEVEL_PORTABLE},
#ifndef ZELVO_CONVERT_PORTABLE
    {Layout::Copy32, mmx_memcpy, nullptr, true, ZELVO_LEVEL_MMX},
    {Layout::Rgb24, mmx_convert_32_to_24_rgb888, nullptr, false, ZELVO_LEVEL_MMX},
    {Layout::Rgb565, mmx_convert_32_to_16_rgb565, nullptr, false, ZELVO_LEVEL_MMX},
    {Layout::Bgr565, mmx_convert_32_to_16_bgr565, nullptr, false, ZELVO_LEVEL_MMX},
    {Layout::Rgb555, mmx_convert_32_to_16_rgb555, nullptr, false, ZELVO_LEVEL_MMX},
    {Layout::Bgr555, mmx_convert_32_to_16_bgr555, nullptr, false, ZELVO_LEVEL_MMX},
    {Layout::Rgb32Big, mmx_convert_32_to_32_rgb888_be, nullptr, false, ZELVO_LEVEL_MMX},
    {Layout::Rgb565Big, mmx_convert_32_to_16_rgb565_be, nullptr, false, ZELVO_LEVEL_MMX},
    {Layout::Rgb555Big, mmx_convert_32_to_16_rgb555_be, nullptr, false, ZELVO_LEVEL_MMX},
    {Layout::Copy32, sse2_memcpy, nullptr, true, ZELVO_LEVEL_SSE2},
    {Layout::Rgb24, sse2_convert_32_to_24_rgb888, nullptr, false, ZELVO_LEVEL_SSE2},
    {Layout::Rgb565, sse2_convert_32_to_16_rgb565, nullptr, false, ZELVO_LEVEL_SSE2},
    {Layout::Bgr565, sse2_convert_32_to_16_bgr565, nullptr, false, ZELVO_LEVEL_SSE2},
    {Layout::Rgb555, sse2_convert_32_to_16_rgb555, nullptr, false, ZELVO_LEVEL_SSE2},
    {Layout::Bgr555, sse2_convert_32_to_16_bgr555, nullptr, false, ZELVO_LEVEL_SSE2},
    {Layout::Rgb32Big, sse2_convert_32_to_32_rgb888_be, nullptr, false, ZELVO_LEVEL_SSE2},
    {Layout::Rgb565Big, sse2_convert_32_to_16_rgb565_be, nullptr, false, ZELVO_LEVEL_SSE2},
    {Layout::Rgb555Big, sse2_convert_32_to_16_rgb555_be, nullptr, false, ZELVO_LEVEL_SSE2},
    {Layout::Rgb24, ssse3_convert_32_to_24_rgb888, nullptr, false, ZELVO_LEVEL_SSSE3},
    {Layout::Bgr32, ssse3_convert_32_to_32_bgr888, nullptr, false, ZELVO_LEVEL_SSSE3},
    {Layout::Bgr24, ssse3_convert_32_to_24_bgr888, nullptr, false, ZELVO_LEVEL_SSSE3},
    {Layout::Rgb32Big, ssse3_convert_32_to_32_rgb888_be, nullptr, false, ZELVO_LEVEL_SSSE3},
    {Layout::Copy32, avx2_memcpy, nullptr, true, ZELVO_LEVEL_AVX2},
    {Layout::Rgb24, avx2_convert_32_to_24_rgb888, nullptr, false, ZELVO_LEVEL_AVX2},
    {Layout::Rgb565, avx2_convert_32_to_16_rgb565, nullptr, false, ZELVO_LEVEL_AVX2},
    {Layout::Bgr565, avx2_convert_32_to_16_bgr565, nullptr, false, ZELVO_LEVEL_AVX2},
    {Layout::Rgb555, avx2_convert_32_to_16_rgb555, nullptr, false, ZELVO_LEVEL_AVX2},
    {Layout::Bgr555, avx2_convert_32_to_16_bgr555, nullptr, false, ZELVO_LEVEL_AVX2},
    {Layout::Bgr32, avx2_convert_32_to_32_bgr888, nullptr, false, ZELVO_LEVEL_AVX2},
    {Layout::Bgr24, avx2_convert_32_to_24_bgr888, nullptr, false, ZELVO_LEVEL_AVX2},
    {Layout::Rgb32Big, avx2_convert_32_to_32_rgb888_be, nullptr, false, ZELVO_LEVEL_AVX2},
    {Layout::Rgb565Big, avx2_convert_32_to_16_rgb565_be, nullptr, false, ZELVO_LEVEL_AVX2},
    {Layout::Rgb555Big, avx2_convert_32_to_16_rgb555_be, nullptr, false, ZELVO_LEVEL_AVX2},
    {Layout::Copy32, avx512_memcpy, nullptr, true, ZELVO_LEVEL_AVX512},
    {Layout::Rgb24, avx512_convert_32_to_24_rgb888, nullptr, false, ZELVO_LEVEL_AVX512},
    {Layout::Bgr24, avx512_convert_32_to_24_bgr888, nullptr, false, ZELVO_LEVEL_AVX512},
    {Layout::Bgr32, avx512_convert_32_to_32_bgr888, nullptr, false, ZELVO_LEVEL_AVX512},
    {Layout::Rgb32Big, avx512_convert_32_to_32_rgb888_be, nullptr, false, ZELVO_LEVEL_AVX512},
    {Layout::Rgb565, avx512_convert_32_to_16_rgb565, nullptr, false, ZELVO_LEVEL_AVX512},
    {Layout::Rgb565Big, avx512_convert_32_to_16_rgb565_be, nullptr, false, ZELVO_LEVEL_AVX512},
    {Layout::Bgr565, avx512_convert_32_to_16_bgr565, nullptr, false, ZELVO_LEVEL_AVX512},
    {Layout::Rgb555, avx512_convert_32_to_16_rgb555, nullptr, false, ZELVO_LEVEL_AVX512},
    {Layout::Rgb555Big, avx512_convert_32_to_16_rgb555_be, nullptr, false, ZELVO_LEVEL_AVX512},
    {Layout::Bgr555, avx512_convert_32_to_16_bgr555, nullptr, false, ZELVO_LEVEL_AVX512},
#endif
    {Layout::Copy32, nullptr, zelvo_convert_32_to_32_rgb888, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Bgr32, nullptr, zelvo_convert_32_to_32_bgr888, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb24, nullptr, zelvo_convert_32_to_24_rgb888, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Bgr24, nullptr, zelvo_convert_32_to_24_bgr888, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb565, nullptr, zelvo_convert_32_to_16_rgb565, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Bgr565, nullptr, zelvo_convert_32_to_16_bgr565, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb555, nullptr, zelvo_convert_32_to_16_rgb555, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Bgr555, nullptr, zelvo_convert_32_to_16_bgr555, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb32Big, nullptr, zelvo_convert_32_to_32_rgb888_be, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb565Big, nullptr, zelvo_convert_32_to_16_rgb565_be, false, ZELVO_LEVEL_PORTABLE},
    {Layout::Rgb555Big, nullptr, zelvo_convert_32_to_16_rgb555_be, false, ZELVO_LEVEL_PORTABLE},
};

}  // namespace

// Input: routine selector, converter level, source offset, destination offset, then the
// source bytes (for a pixel routine only whole pixels count).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const Routine& r = kRoutines[data[0] % (sizeof kRoutines / sizeof kRoutines[0])];
    const int32_t supported = zelvo_convert_supported_level();
    if (r.level > supported) return 0;
    zelvo_convert_force_level(data[1] % (supported + 1));
    const size_t sourceOffset = data[2] % 32, destinationOffset = data[3] % 32;
    data += 4, size -= 4;

    const uint32_t count = static_cast<uint32_t>(r.countsBytes ? size : size / 4);
    const size_t in = r.countsBytes ? count : 4 * size_t{count};
    const size_t out = r.countsBytes ? count - count % 4 : layoutBytes(r.layout) * size_t{count};

    // Exactly sized blocks, shifted by the offsets inside a larger allocation whose spare
    // bytes before the buffer stay unwritten and are checked.
    std::unique_ptr<unsigned char[]> source(new unsigned char[sourceOffset + in]);
    std::memcpy(source.get() + sourceOffset, data, in);
    std::unique_ptr<unsigned char[]> destination(new unsigned char[destinationOffset + out]);
    std::memset(destination.get(), 0xA5, destinationOffset + out);
    const unsigned char* s = source.get() + sourceOffset;
    unsigned char* d = destination.get() + destinationOffset;

    if (r.block)
        r.block(d, s, count);
    else
        r.converter(s, d, count);

    for (size_t i = 0; i < destinationOffset; ++i)
        if (destination[i] != 0xA5) std::abort();
    if (r.countsBytes) {
        if (std::memcmp(d, s, out) != 0) std::abort();
        return 0;
    }
    const unsigned bpp = layoutBytes(r.layout);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t p;
        std::memcpy(&p, s + 4 * i, 4);
        unsigned char want[4];
        referencePixel(r.layout, p, want);
        if (std::memcmp(d + bpp * i, want, bpp) != 0) std::abort();
    }
    return 0;
}
