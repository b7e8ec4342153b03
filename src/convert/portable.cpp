// The block routines in plain C++, for hosts without MMX: the same bytes, one pixel a step. The
// channels come from each pixel as a host-order word, never from its bytes in memory, so a
// big-endian host writes the same bytes as a little-endian one.
#include <cstring>

#include "convert_routines.h"

namespace {

inline uint32_t load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Writes each pixel's word of `bytes` bytes through pack, low byte first or high byte first.
template <unsigned bytes, bool big, typename Pack>
void convert(void* destination, const void* source, uint32_t count, Pack pack) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    for (uint32_t i = 0; i < count; ++i, s += 4, d += bytes) {
        const uint32_t word = pack(load32(s));
        for (unsigned b = 0; b < bytes; ++b)
            d[big ? bytes - 1 - b : b] = static_cast<unsigned char>(word >> (8 * b));
    }
}

template <bool big, typename Pack>
void convert_16(void* destination, const void* source, uint32_t count, Pack pack) {
    convert<2, big>(destination, source, count, pack);
}

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

uint32_t whole(uint32_t p) { return p; }
uint32_t rgb565(uint32_t p) { return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F); }
uint32_t rgb555(uint32_t p) { return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F); }

}  // namespace

void mmx_memcpy(void* destination, const void* source, uint32_t count) {
    std::memcpy(destination, source, count - count % 4);
}

// Where the host stores words low byte first, the picture already is this layout.
void portable_convert_32_to_32_rgb888(void* destination, const void* source, uint32_t count) {
    if (kLittleEndianHost) {
        std::memcpy(destination, source, size_t{count} * 4);
        return;
    }
    convert<4, false>(destination, source, count, whole);
}

// Where the host stores words high byte first, the picture already is this layout.
void mmx_convert_32_to_32_rgb888_be(void* destination, const void* source, uint32_t count) {
    if (!kLittleEndianHost) {
        std::memcpy(destination, source, size_t{count} * 4);
        return;
    }
    convert<4, true>(destination, source, count, whole);
}

void mmx_convert_32_to_24_rgb888(void* destination, const void* source, uint32_t count) {
    convert<3, false>(destination, source, count, whole);
}

void mmx_convert_32_to_16_rgb565(void* destination, const void* source, uint32_t count) {
    convert_16<false>(destination, source, count, rgb565);
}

void mmx_convert_32_to_16_rgb565_be(void* destination, const void* source, uint32_t count) {
    convert_16<true>(destination, source, count, rgb565);
}

void mmx_convert_32_to_16_bgr565(void* destination, const void* source, uint32_t count) {
    convert_16<false>(destination, source, count, [](uint32_t p) {
        return ((p << 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 19) & 0x001F);
    });
}

void mmx_convert_32_to_16_rgb555(void* destination, const void* source, uint32_t count) {
    convert_16<false>(destination, source, count, rgb555);
}

void mmx_convert_32_to_16_rgb555_be(void* destination, const void* source, uint32_t count) {
    convert_16<true>(destination, source, count, rgb555);
}

void mmx_convert_32_to_16_bgr555(void* destination, const void* source, uint32_t count) {
    convert_16<false>(destination, source, count, [](uint32_t p) {
        return ((p << 7) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 19) & 0x001F);
    });
}
