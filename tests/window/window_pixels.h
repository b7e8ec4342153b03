// The pixels of the window's content on a 32-bit screen (rgb32), as 0x00RRGGBB words row after
// row, for tests that look at what a program shows rather than compare whole frame buffers.
#pragma once

#include <standin/Control.h>

#include <cstdint>
#include <vector>

inline std::vector<uint32_t> window_pixels(const standin::FrameBufferCopy& shot,
                                           const clipping_rect& frame) {
  std::vector<uint32_t> pixels;
  for (int32 y = frame.top; y <= frame.bottom; y++)
    for (int32 x = frame.left; x <= frame.right; x++) {
      const uint8_t* p = shot.bytes.data() + size_t(y) * shot.bytes_per_row + size_t(x) * 4;
      pixels.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  return pixels;
}
