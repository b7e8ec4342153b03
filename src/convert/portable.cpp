// The block routines in plain C++, for hosts without MMX: the same bytes, one pixel a step.
#include <cstring>

#include "convert_routines.h"

namespace {

inline uint32_t load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// Writes each pixel's 16-bit word through pack.
template <typename Pack>
void convert_16(void* destination, const void* source, uint32_t count, Pack pack) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    for (uint32_t i = 0; i < count; ++i, s += 4, d += 2) store16(d, pack(load32(s)));
}

}  // namespace

void mmx_memcpy(void* destination, const void* source, uint32_t count) {
    std::memcpy(destination, source, count - count % 4);
}

void mmx_convert_32_to_24_rgb888(void* destination, const void* source, uint32_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    for (uint32_t i = 0; i < count; ++i, s += 4, d += 3) std::memcpy(d, s, 3);
}

void mmx_convert_32_to_16_rgb565(void* destination, const void* source, uint32_t count) {
    convert_16(destination, source, count, [](uint32_t p) {
        return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
    });
}

void mmx_convert_32_to_16_bgr565(void* destination, const void* source, uint32_t count) {
    convert_16(destination, source, count, [](uint32_t p) {
        return ((p << 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 19) & 0x001F);
    });
}

void mmx_convert_32_to_16_rgb555(void* destination, const void* source, uint32_t count) {
    convert_16(destination, source, count, [](uint32_t p) {
        return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
    });
}

void mmx_convert_32_to_16_bgr555(void* destination, const void* source, uint32_t count) {
    convert_16(destination, source, count, [](uint32_t p) {
        return ((p << 7) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 19) & 0x001F);
    });
}
