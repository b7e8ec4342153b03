// The platform's pixel formats as the frame-level tests use them: the served codes in the
// order of the platform's table, codes the system must refuse to draw in, the layout a
// served code's frame buffer holds, and a name to print.
#pragma once

#include <GraphicsDefs.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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

inline const std::vector<color_space>& unserved_formats() {
  static const std::vector<color_space> formats = {B_CMAP8,  B_GRAY8,          B_RGBA32,
                                                   B_RGBA15, B_NO_COLOR_SPACE, color_space(0x7777)};
  return formats;
}

// Nothing for a code the system does not serve.
inline std::optional<Layout> layout_of(color_space format) {
  if (const PlatformFormat* f = platformFormat(format))
    return f->layout;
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
