// Pictures and the frame buffers they should give: a reference of every served layout,
// written from the pixel formats' definitions, and the expected frame buffer of a window
// (the server's own painting with the picture converted into the visible rectangles).
#pragma once

#include <standin/Control.h>

#include <cstdint>
#include <string>
#include <vector>

#include "child.h"

// Every pixel different from its neighbours and from the pixels a few rows or columns
// away, with a non-zero byte 3 (which only the 32-bit copy carries through).
inline std::vector<uint32_t> make_picture(int32 width, int32 height, uint32_t salt = 0) {
  std::vector<uint32_t> picture(size_t(width) * height);
  for (size_t i = 0; i < picture.size(); i++) {
    uint32_t h = uint32_t(i) * 0x9E3779B1u + salt * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    picture[i] = (h & 0x00FFFFFF) | 0xA5000000;
  }
  return picture;
}

// The bytes a picture pixel 0x??RRGGBB becomes in a frame buffer of `format`, in ascending
// address order; a _BIG code holds the same word high byte first. Empty for a format the
// system does not serve.
inline std::vector<uint8> reference_pixel(uint32_t p, color_space format) {
  const uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF, x = p >> 24;
  auto word = [](uint32_t w) { return std::vector<uint8>{uint8(w), uint8(w >> 8)}; };
  auto word_big = [](uint32_t w) { return std::vector<uint8>{uint8(w >> 8), uint8(w)}; };
  switch (format) {
    case B_RGB32: return {uint8(b), uint8(g), uint8(r), uint8(x)};
    case B_RGB32_BIG: return {uint8(x), uint8(r), uint8(g), uint8(b)};
    case B_RGB24: return {uint8(b), uint8(g), uint8(r)};
    case B_RGB24_BIG: return {uint8(r), uint8(g), uint8(b)};
    case B_RGB16: return word((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    case B_RGB16_BIG: return word_big((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    case B_RGB15: return word((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    case B_RGB15_BIG: return word_big((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    default: return {};
  }
}

inline const std::vector<color_space>& served_formats() {
  static const std::vector<color_space> formats = {B_RGB32, B_RGB32_BIG, B_RGB24, B_RGB24_BIG,
                                                   B_RGB16, B_RGB16_BIG, B_RGB15, B_RGB15_BIG};
  return formats;
}

inline void put_pixel(standin::FrameBufferCopy& fb, int32 x, int32 y, uint32_t p) {
  const std::vector<uint8> bytes = reference_pixel(p, fb.format);
  const size_t at = size_t(y) * fb.bytes_per_row + size_t(x) * (fb.bits_per_pixel / 8);
  for (size_t i = 0; i < bytes.size(); i++)
    fb.bytes[at + i] = bytes[i];
}

// Window mode: each visible rectangle (screen coordinates) shows the picture's pixels
// under it, the content area's origin being frame.left, frame.top.
inline standin::FrameBufferCopy expected_window(standin::FrameBufferCopy painted,
                                                const std::vector<uint32_t>& picture,
                                                int32 width, const clipping_rect& frame,
                                                const std::vector<clipping_rect>& region) {
  for (const clipping_rect& r : region)
    for (int32 y = r.top; y <= r.bottom; y++)
      for (int32 x = r.left; x <= r.right; x++)
        put_pixel(painted, x, y, picture[size_t(y - frame.top) * width + (x - frame.left)]);
  return painted;
}

// Full screen: the picture centred on the screen, cut to it; `cleared` adds the zeroed
// screen (row padding aside) that the first frame after a switch writes.
inline standin::FrameBufferCopy expected_full_screen(standin::FrameBufferCopy painted,
                                                     const std::vector<uint32_t>& picture,
                                                     int32 width, int32 height, bool cleared) {
  const size_t bytesPerPixel = painted.bits_per_pixel / 8;
  if (cleared)
    for (int32 y = 0; y < painted.height; y++)
      for (int32 x = 0; x < painted.width; x++)
        for (size_t i = 0; i < bytesPerPixel; i++)
          painted.bytes[size_t(y) * painted.bytes_per_row + x * bytesPerPixel + i] = 0;
  const int32 top = (painted.height - height) / 2, left = (painted.width - width) / 2;
  for (int32 y = 0; y < painted.height; y++)
    for (int32 x = 0; x < painted.width; x++)
      if (y - top >= 0 && y - top < height && x - left >= 0 && x - left < width)
        put_pixel(painted, x, y, picture[size_t(y - top) * width + (x - left)]);
  return painted;
}

// Fails the child at the first byte (row padding included) that differs.
inline void require_frame_buffer(const standin::FrameBufferCopy& expected, const std::string& what) {
  const standin::FrameBufferCopy actual = standin::read_frame_buffer();
  require(actual.bytes.size() == expected.bytes.size(), what + ": frame buffer size");
  for (size_t i = 0; i < actual.bytes.size(); i++) {
    if (actual.bytes[i] == expected.bytes[i])
      continue;
    require(false, what + ": row " + std::to_string(i / actual.bytes_per_row) + " byte " +
                       std::to_string(i % actual.bytes_per_row) + " is " +
                       std::to_string(actual.bytes[i]) + ", expected " +
                       std::to_string(expected.bytes[i]));
  }
}

inline void require_nothing_drawn(const std::string& what) {
  require_frame_buffer(standin::read_painted(), what + ": nothing drawn");
}
