// Colours, colour spaces, the 8-bit screens' colour map and screen ids.
#pragma once

#include <SupportDefs.h>

struct rgb_color {
  uint8 red;
  uint8 green;
  uint8 blue;
  uint8 alpha;
};

inline bool operator==(const rgb_color& a, const rgb_color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Pixel formats of a frame buffer. A _BIG code holds the same word as its partner, stored high
// byte first (the layouts are defined by addresses, whatever the host's byte order).
enum color_space : uint32 {
  B_NO_COLOR_SPACE = 0x0000,
  B_RGB32 = 0x0008,
  B_RGBA32 = 0x2008,
  B_RGB24 = 0x0003,
  B_RGB16 = 0x0005,
  B_RGB15 = 0x0010,
  B_RGBA15 = 0x2010,
  B_CMAP8 = 0x0004,
  B_GRAY8 = 0x0002,
  B_GRAY1 = 0x0001,
  B_RGB32_BIG = 0x1008,
  B_RGBA32_BIG = 0x3008,
  B_RGB24_BIG = 0x1003,
  B_RGB16_BIG = 0x1005,
  B_RGB15_BIG = 0x1010,
  B_RGBA15_BIG = 0x3010,
};

// The palette of 8-bit screens: its colours, the index of each one's inverse, and the index
// nearest to each 15-bit colour (red in bits 14-10, green 9-5, blue 4-0).
struct color_map {
  int32 id;
  rgb_color color_list[256];
  uint8 inversion_map[256];
  uint8 index_map[32768];
};

struct screen_id {
  int32 id;
};

inline constexpr screen_id B_MAIN_SCREEN_ID = {0};
