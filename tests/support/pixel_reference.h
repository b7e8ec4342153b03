// The output layouts, one pixel at a time, written from their definitions: the reference every
// routine and converter is compared with.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

// The platform's layouts by their codes' names, and the red/blue-exchanged rgb32, rgb16 and
// rgb15 (bgr32, bgr16, bgr15).
enum class Layout {
  Rgb32,
  Rgb32Big,
  Rgb24,
  Rgb24Big,
  Rgb16,
  Rgb16Big,
  Rgb15,
  Rgb15Big,
  Bgr32,
  Bgr16,
  Bgr15
};

inline unsigned layoutBytes(Layout layout) {
  switch (layout) {
    case Layout::Rgb32:
    case Layout::Rgb32Big:
    case Layout::Bgr32:
      return 4;
    case Layout::Rgb24:
    case Layout::Rgb24Big:
      return 3;
    default:
      return 2;
  }
}

// Writes the bytes of pixel p (0xXXRRGGBB, a host-order word) in the layout to out, in
// ascending address order.
inline void referencePixel(Layout layout, uint32_t p, unsigned char* out) {
  const unsigned b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF, x = p >> 24;
  const unsigned word565 = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3,
                 word555 = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
  unsigned word = 0;
  bool highFirst = false;
  switch (layout) {
    case Layout::Rgb32:
      out[0] = b, out[1] = g, out[2] = r, out[3] = x;
      return;
    case Layout::Rgb32Big:
      out[0] = x, out[1] = r, out[2] = g, out[3] = b;
      return;
    case Layout::Bgr32:
      out[0] = r, out[1] = g, out[2] = b, out[3] = 0;
      return;
    case Layout::Rgb24:
      out[0] = b, out[1] = g, out[2] = r;
      return;
    case Layout::Rgb24Big:
      out[0] = r, out[1] = g, out[2] = b;
      return;
    case Layout::Rgb16:
      word = word565;
      break;
    case Layout::Rgb16Big:
      word = word565, highFirst = true;
      break;
    case Layout::Bgr16:
      word = (b >> 3) << 11 | (g >> 2) << 5 | r >> 3;
      break;
    case Layout::Rgb15:
      word = word555;
      break;
    case Layout::Rgb15Big:
      word = word555, highFirst = true;
      break;
    case Layout::Bgr15:
      word = (b >> 3) << 10 | (g >> 3) << 5 | r >> 3;
      break;
  }
  out[highFirst ? 1 : 0] = static_cast<unsigned char>(word);
  out[highFirst ? 0 : 1] = static_cast<unsigned char>(word >> 8);
}

// The platform's pixel formats: each code's bytes in ascending address order for the pixel
// R, G, B (X: the picture's byte 3; 16-bit words R5 G6 B5 and 0 R5 G5 B5 from the top bit
// down), and the layout of the reference above that writes them.
struct PlatformFormat {
  int32_t code;
  const char* name;
  const char* bytes;
  Layout layout;
};

inline constexpr PlatformFormat kPlatformFormats[] = {
    {0x0008, "rgb32", "B, G, R, X", Layout::Rgb32},
    {0x1008, "rgb32_big", "X, R, G, B", Layout::Rgb32Big},
    {0x0003, "rgb24", "B, G, R", Layout::Rgb24},
    {0x1003, "rgb24_big", "R, G, B", Layout::Rgb24Big},
    {0x0005, "rgb16", "the 5-6-5 word, low byte first", Layout::Rgb16},
    {0x1005, "rgb16_big", "the 5-6-5 word, high byte first", Layout::Rgb16Big},
    {0x0010, "rgb15", "the 1-5-5-5 word, low byte first", Layout::Rgb15},
    {0x1010, "rgb15_big", "the 1-5-5-5 word, high byte first", Layout::Rgb15Big},
};

// The platform's format of a code, or null for a code it does not define here.
inline const PlatformFormat* platformFormat(int32_t code) {
  for (const PlatformFormat& f : kPlatformFormats)
    if (f.code == code)
      return &f;
  return nullptr;
}

// The layout of a label: a platform code's name or one of the exchanged bgr32, bgr16, bgr15.
inline std::optional<Layout> layoutNamed(const std::string& name) {
  for (const PlatformFormat& f : kPlatformFormats)
    if (name == f.name)
      return f.layout;
  if (name == "bgr32")
    return Layout::Bgr32;
  if (name == "bgr16")
    return Layout::Bgr16;
  if (name == "bgr15")
    return Layout::Bgr15;
  return std::nullopt;
}
