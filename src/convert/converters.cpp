// The eight converters and the choice among them by the frame buffer's color_space code.
#include <GraphicsDefs.h>

#include <cstring>

#include "convert_routines.h"
#include "zelvo_convert.h"

namespace {

inline uint32_t load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

void zelvo_convert_32_to_32_rgb888(const void* source, void* destination, uint32_t count) {
    mmx_memcpy(destination, source, count * 4);
}

// Red and blue exchanged, the fourth byte 0: R, G, B, 0 in memory.
void zelvo_convert_32_to_32_bgr888(const void* source, void* destination, uint32_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    for (uint32_t i = 0; i < count; ++i, s += 4, d += 4) {
        const uint32_t p = load32(s);
        const uint32_t q = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
        std::memcpy(d, &q, 4);
    }
}

void zelvo_convert_32_to_24_rgb888(const void* source, void* destination, uint32_t count) {
    mmx_convert_32_to_24_rgb888(destination, source, count);
}

// Red and blue exchanged: R, G, B in memory, the partner of the B, G, R layout.
void zelvo_convert_32_to_24_bgr888(const void* source, void* destination, uint32_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    for (uint32_t i = 0; i < count; ++i, s += 4, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
    }
}

void zelvo_convert_32_to_16_rgb565(const void* source, void* destination, uint32_t count) {
    mmx_convert_32_to_16_rgb565(destination, source, count);
}

void zelvo_convert_32_to_16_bgr565(const void* source, void* destination, uint32_t count) {
    mmx_convert_32_to_16_bgr565(destination, source, count);
}

void zelvo_convert_32_to_16_rgb555(const void* source, void* destination, uint32_t count) {
    mmx_convert_32_to_16_rgb555(destination, source, count);
}

void zelvo_convert_32_to_16_bgr555(const void* source, void* destination, uint32_t count) {
    mmx_convert_32_to_16_bgr555(destination, source, count);
}

// Whole codes only: a served code with any other bit set is not served. The _BIG partners
// exchange red and blue; 16-bit words are stored low byte first for both.
zelvo_converter zelvo_request_converter(int32_t format) {
    switch (static_cast<uint32_t>(format)) {
        case B_RGB32: return zelvo_convert_32_to_32_rgb888;
        case B_RGB32_BIG: return zelvo_convert_32_to_32_bgr888;
        case B_RGB24: return zelvo_convert_32_to_24_rgb888;
        case B_RGB24_BIG: return zelvo_convert_32_to_24_bgr888;
        case B_RGB16: return zelvo_convert_32_to_16_rgb565;
        case B_RGB16_BIG: return zelvo_convert_32_to_16_bgr565;
        case B_RGB15: return zelvo_convert_32_to_16_rgb555;
        case B_RGB15_BIG: return zelvo_convert_32_to_16_bgr555;
        default: return nullptr;
    }
}
