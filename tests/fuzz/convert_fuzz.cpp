// Fuzzes every slot of every level in the converters' table that the processor runs, the byte
// copies behind the rgb32 slots, and the rectangle call: the input picks the routine (or the
// rectangle's level, format, streaming, pitches and size), the misalignment of both buffers and
// the pixels. Source and destination are heap blocks of exactly the bytes the call may touch,
// so AddressSanitizer reports a byte read or written outside them; the output is compared with
// the per-pixel reference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "pixel_reference.h"
#include "convert_routines.h"
#include "zelvo_convert.h"

namespace {

using BlockRoutine = void (*)(void*, const void*, uint32_t);

struct Routine {
    Layout layout;
    BlockRoutine block;  // (destination, source, count)
    bool countsBytes;    // a byte copy
};

// The table's routines of the levels this processor runs, then the byte copies it runs.
const std::vector<Routine>& routines() {
    static const std::vector<Routine> all = [] {
        std::vector<Routine> list;
        const int32_t supported = zelvo_convert_supported_level();
        for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= supported; ++level) {
            const zelvo_routine_set* set = zelvo_convert_level(level);
            for (int32_t slot = 0; set && slot < ZELVO_SLOT_COUNT; ++slot) {
                const std::optional<Layout> layout = layoutNamed(zelvo_convert_slot_name(slot));
                if (!layout) std::abort();
                list.push_back({*layout, set->slots[slot], false});
            }
        }
        list.push_back({Layout::Rgb32, portable_memcpy, true});
#ifndef ZELVO_CONVERT_PORTABLE
        list.push_back({Layout::Rgb32, mmx_memcpy, true});
        if (supported >= ZELVO_LEVEL_SSE2) list.push_back({Layout::Rgb32, sse2_memcpy, true});
        if (supported >= ZELVO_LEVEL_AVX2) list.push_back({Layout::Rgb32, avx2_memcpy, true});
        if (supported >= ZELVO_LEVEL_AVX512) list.push_back({Layout::Rgb32, avx512_memcpy, true});
#endif
        return list;
    }();
    return all;
}

// Input: level, format, streaming and the two pitches' extra bytes, rows going up or down,
// width (two bytes), then the pixels of as many whole rows as there are.
int fuzzRectangle(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int32_t supported = zelvo_convert_supported_level();
    zelvo_convert_force_level(data[0] % (supported + 1));
    const PlatformFormat& format = kPlatformFormats[data[1] % std::size(kPlatformFormats)];
    zelvo_convert_force_streaming(data[2] & 1 ? ZELVO_STREAMING_ALWAYS : ZELVO_STREAMING_NEVER);
    const size_t sourceExtra = (data[2] >> 1) % 8, destinationExtra = data[2] >> 4;
    const bool bottomUp = data[3] & 1;
    const uint32_t width = (data[4] | data[5] << 8) % 1100 + 1;
    data += 6, size -= 6;
    const uint32_t height = static_cast<uint32_t>(std::min<size_t>(size / (4 * width), 64));
    if (height == 0) return 0;

    const unsigned bpp = layoutBytes(format.layout);
    const size_t sourcePitch = 4 * width + sourceExtra, destinationPitch = bpp * width + destinationExtra;
    const size_t sourceSpan = (height - 1) * sourcePitch + 4 * width;
    const size_t destinationSpan = (height - 1) * destinationPitch + bpp * width;
    std::unique_ptr<unsigned char[]> source(new unsigned char[sourceSpan]);
    std::unique_ptr<unsigned char[]> destination(new unsigned char[destinationSpan]);
    std::vector<unsigned char> expected(destinationSpan, 0xA5);
    std::memset(source.get(), 0x5A, sourceSpan);
    std::memset(destination.get(), 0xA5, destinationSpan);
    // Row y's offset in either buffer: from the start, or from the end when the rows go up.
    auto offset = [&](size_t pitch, size_t span, size_t rowBytes, uint32_t y) {
        return bottomUp ? span - rowBytes - y * pitch : y * pitch;
    };
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char* row = source.get() + offset(sourcePitch, sourceSpan, 4 * width, y);
        std::memcpy(row, data + 4 * size_t{width} * y, 4 * size_t{width});
        unsigned char* want = &expected[offset(destinationPitch, destinationSpan, bpp * width, y)];
        for (uint32_t i = 0; i < width; ++i) {
            uint32_t p;
            std::memcpy(&p, row + 4 * i, 4);
            referencePixel(format.layout, p, want + bpp * i);
        }
    }

    const int32_t direction = bottomUp ? -1 : 1;
    if (zelvo_convert_rect(format.code, source.get() + offset(sourcePitch, sourceSpan, 4 * width, 0),
                           direction * int32_t(sourcePitch),
                           destination.get() + offset(destinationPitch, destinationSpan, bpp * width, 0),
                           direction * int32_t(destinationPitch), width, height) != 1)
        std::abort();
    if (std::memcmp(destination.get(), expected.data(), destinationSpan) != 0) std::abort();
    return 0;
}

}  // namespace

// Input: a selector (two bytes; with the top bit of the first set, a rectangle, the rest as
// fuzzRectangle reads it), source offset, destination offset, then the source bytes (for a
// pixel routine only whole pixels count).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    if (data[0] & 0x80) return fuzzRectangle(data + 1, size - 1);
    const Routine& r = routines()[(data[0] | data[1] << 7) % routines().size()];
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

    r.block(d, s, count);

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
