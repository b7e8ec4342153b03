// The converter levels the frame-level tests run at, each forced in the test's own process:
// the highest this processor runs and the MMX one below it (a portable build has one level).
#pragma once

#include "convert_routines.h"

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<int32_t> frame_test_levels() {
  const int32_t highest = zelvo_convert_supported_level();
  std::vector<int32_t> levels = {highest};
  if (highest > ZELVO_LEVEL_MMX)
    levels.push_back(ZELVO_LEVEL_MMX);
  return levels;
}

// The level's name in the converters' table ("mmx"), usable in a test's name.
inline std::string level_name(int32_t level) {
  const zelvo_routine_set* set = zelvo_convert_level(level);
  return set != nullptr ? set->name : "level" + std::to_string(level);
}
