// The converter levels the tests run at, each forced in the test's own process: every level of
// the build for the conversion tests; for the frame-level ones the highest this processor runs
// and the MMX one below it (a portable build has one level).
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

// The levels this build has, lowest first (a portable build has the portable one alone): what
// the tests that run at every level are instantiated with. A level the processor lacks skips.
inline std::vector<int32_t> build_levels() {
  std::vector<int32_t> levels;
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level < ZELVO_LEVEL_COUNT; ++level)
    if (zelvo_convert_level(level) != nullptr)
      levels.push_back(level);
  return levels;
}

// The level's name in the converters' table ("mmx"), usable in a test's name.
inline std::string level_name(int32_t level) {
  const zelvo_routine_set* set = zelvo_convert_level(level);
  return set != nullptr ? set->name : "level" + std::to_string(level);
}
