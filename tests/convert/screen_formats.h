// Every format the converters write, with each one's pixel written from its definition: the
// layouts of pixel_reference.h, the luma of the 8-bit grey screens and the 8-bit palette screens'
// index of the 15-bit colour; the ten screen codes among them, and a screen's random index map.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pixel_reference.h"

inline unsigned referenceRed(uint32_t p) {
  return (p >> 16) & 0xFF;
}
inline unsigned referenceGreen(uint32_t p) {
  return (p >> 8) & 0xFF;
}
inline unsigned referenceBlue(uint32_t p) {
  return p & 0xFF;
}

// The luma of Rec. 601 with the weights 77/256, 150/256, 29/256, rounded to nearest.
inline unsigned char referenceGray(uint32_t p) {
  const double y =
      (77.0 * referenceRed(p) + 150.0 * referenceGreen(p) + 29.0 * referenceBlue(p)) / 256.0;
  return static_cast<unsigned char>(std::floor(y + 0.5));
}

// The screen's byte for the pixel's 15-bit colour: red's top five bits in bits 14-10, green's
// in 9-5, blue's in 4-0.
inline unsigned char referenceIndex(uint32_t p, const uint8_t* map) {
  return map[(referenceRed(p) >> 3) << 10 | (referenceGreen(p) >> 3) << 5 | referenceBlue(p) >> 3];
}

// A format by its label: a layout of pixel_reference.h, "gray8" or "cmap8".
struct FormatReference {
  unsigned bytes;
  std::optional<Layout> layout;  // the 2- to 4-byte layouts
  bool gray;                     // of the 8-bit ones, gray8
  // Writes pixel p's bytes in ascending address order; map: the screen's, for cmap8.
  void write(uint32_t p, const uint8_t* map, unsigned char* out) const {
    if (layout)
      referencePixel(*layout, p, out);
    else
      *out = gray ? referenceGray(p) : referenceIndex(p, map);
  }
};

inline std::optional<FormatReference> formatNamed(const std::string& name) {
  if (const std::optional<Layout> layout = layoutNamed(name))
    return FormatReference{layoutBytes(*layout), layout, false};
  if (name == "gray8" || name == "cmap8")
    return FormatReference{1, std::nullopt, name == "gray8"};
  return std::nullopt;
}

// The screen codes the converters serve: the platform's eight layouts, then the 8-bit ones.
struct ScreenFormat {
  int32_t code;
  const char* name;
  FormatReference reference() const { return *formatNamed(name); }
  unsigned bytes() const { return reference().bytes; }
};

inline const std::vector<ScreenFormat>& screenFormats() {
  static const std::vector<ScreenFormat> formats = [] {
    std::vector<ScreenFormat> all;
    for (const PlatformFormat& f : kPlatformFormats)
      all.push_back({f.code, f.name});
    all.push_back({0x0002, "gray8"});
    all.push_back({0x0004, "cmap8"});
    return all;
  }();
  return formats;
}

// A screen's index map of random bytes, from the seed.
inline std::vector<uint8_t> randomIndexMap(uint32_t seed) {
  std::mt19937 rng(seed ^ 0x5EED);
  std::vector<uint8_t> map(32768);
  for (uint8_t& m : map)
    m = static_cast<uint8_t>(rng());
  return map;
}
