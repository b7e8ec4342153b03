// The converter levels the frame-level tests run at, each forced in the test's own process:
// the highest this processor runs and the MMX one below it (a portable build has one level).
#pragma once

#include "convert_routines.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<int32_t> frame_test_levels() {
  const int32_t highest = zelvo_convert_supported_level();
  std::vector<int32_t> levels = {highest};
  if (highest > ZELVO_LEVEL_MMX) levels.push_back(ZELVO_LEVEL_MMX);
  return levels;
}

inline std::string level_name(int32_t level) {
  static const char* const names[] = {"portable", "MMX", "SSE2", "SSSE3", "AVX2"};
  return level >= 0 && level < int32_t(std::size(names)) ? names[level] : "level" + std::to_string(level);
}
