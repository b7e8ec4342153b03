// The output layouts, one pixel at a time, written from their definitions: the reference every
// routine and converter is compared with.
#pragma once

#include <cstdint>
#include <cstring>

enum class Layout { Copy32, Bgr32, Rgb24, Bgr24, Rgb565, Bgr565, Rgb555, Bgr555 };

inline unsigned layoutBytes(Layout layout) {
    switch (layout) {
        case Layout::Copy32:
        case Layout::Bgr32: return 4;
        case Layout::Rgb24:
        case Layout::Bgr24: return 3;
        default: return 2;
    }
}

// Writes the bytes of pixel p (0xAARRGGBB) in the layout to out.
inline void referencePixel(Layout layout, uint32_t p, unsigned char* out) {
    const unsigned b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF, top = p >> 24;
    unsigned word = 0;
    switch (layout) {
        case Layout::Copy32: out[0] = b, out[1] = g, out[2] = r, out[3] = top; return;
        case Layout::Bgr32: out[0] = r, out[1] = g, out[2] = b, out[3] = 0; return;
        case Layout::Rgb24: out[0] = b, out[1] = g, out[2] = r; return;
        case Layout::Bgr24: out[0] = r, out[1] = g, out[2] = b; return;
        case Layout::Rgb565: word = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; break;
        case Layout::Bgr565: word = (b >> 3) << 11 | (g >> 2) << 5 | r >> 3; break;
        case Layout::Rgb555: word = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; break;
        case Layout::Bgr555: word = (b >> 3) << 10 | (g >> 3) << 5 | r >> 3; break;
    }
    out[0] = static_cast<unsigned char>(word);
    out[1] = static_cast<unsigned char>(word >> 8);
}
