// The picture the pattern program shows: two rows of eight blocks, each of one colour.
// Red and blue differ in every colour, so a swapped channel order shows, and the low bits
// vary, so a format that keeps them and one that drops them give different screens.
#pragma once

#include <cstdint>

inline constexpr const char* kPatternTitle = "zelvo end-to-end pattern";
inline constexpr int kPatternWidth = 320;
inline constexpr int kPatternHeight = 200;
inline constexpr int kBlockWidth = kPatternWidth / 8;
inline constexpr int kBlockHeight = kPatternHeight / 2;

inline constexpr uint32_t kPatternColors[2][8] = {
    {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFE, 0x010203, 0x808182, 0x123456, 0xFEDCBA},
    {0xC0FFEE, 0x8F1E73, 0x3CB371, 0xF7A1C4, 0x0F1F2F, 0xE6E6FA, 0x7B3F00, 0x40E0D0},
};

// 0x00RRGGBB of the picture at (x, y).
inline uint32_t pattern_color(int x, int y) {
  return kPatternColors[y / kBlockHeight][x / kBlockWidth];
}
