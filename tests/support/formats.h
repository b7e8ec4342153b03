// The platform's pixel formats as the frame-level tests use them: the served codes in the
// order of the platform's table, the 8-bit ones, codes Zelvo must refuse to draw in, the
// layout a served code's frame buffer holds, and a name to print.
#pragma once

#include <GraphicsDefs.h>
#include <Screen.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../convert/screen_formats.h"
#include "pixel_reference.h"

inline const std::vector<color_space>& served_formats() {
  static const std::vector<color_space> formats = [] {
    std::vector<color_space> codes;
    for (const PlatformFormat& f : kPlatformFormats)
      codes.push_back(color_space(f.code));
    return codes;
  }();
  return formats;
}

// The 8-bit screens, served with the luma (B_GRAY8) and through the screen's index map.
inline const std::vector<color_space>& eight_bit_formats() {
  static const std::vector<color_space> formats = {B_GRAY8, B_CMAP8};
  return formats;
}

inline const std::vector<color_space>& unserved_formats() {
  static const std::vector<color_space> formats = {B_RGBA32, B_RGBA15, B_NO_COLOR_SPACE,
                                                   color_space(0x7777)};
  return formats;
}

// Nothing for a code none of the platform's layouts has (the 8-bit ones among them).
inline std::optional<Layout> layout_of(color_space format) {
  if (const PlatformFormat* f = platformFormat(format))
    return f->layout;
  return std::nullopt;
}

// How a served code's frame buffer holds a pixel: one of the layouts, the luma of B_GRAY8, or
// the screen's index of the 15-bit colour on B_CMAP8 (the stand-in's map, from its screen).
struct ScreenPixel {
  std::optional<Layout> layout;
  bool gray = false;
  const uint8_t* map = nullptr;
  uint32_t bytes() const { return layout ? layoutBytes(*layout) : 1; }
  void write(uint32_t p, uint8_t* out) const {
    if (layout)
      referencePixel(*layout, p, out);
    else
      *out = gray ? referenceGray(p) : referenceIndex(p, map);
  }
};

// Nothing for a code Zelvo does not serve.
inline std::optional<ScreenPixel> screen_pixel(color_space format) {
  if (const std::optional<Layout> layout = layout_of(format))
    return ScreenPixel{layout};
  if (format == B_GRAY8)
    return ScreenPixel{std::nullopt, true};
  if (format == B_CMAP8) {
    BScreen screen;
    return ScreenPixel{std::nullopt, false, screen.ColorMap()->index_map};
  }
  return std::nullopt;
}

// The platform's name of a served code ("rgb16_big"), else the code in hex ("0x0004").
inline std::string format_name(color_space format) {
  if (const PlatformFormat* f = platformFormat(format))
    return f->name;
  char text[16];
  snprintf(text, sizeof text, "0x%04x", unsigned(format));
  return text;
}
