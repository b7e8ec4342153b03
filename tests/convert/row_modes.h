// The ways a scaled rectangle call may make the rows of a block, for the tests that run a case
// in each of them.
#pragma once

#include <cstdint>
#include <string>

#include "convert_routines.h"
#include "levels.h"

// Runs body(mode) at the portable level and the highest, with the rows of a block kept, converted
// again and made by the block-row routines, each streamed and not; mode names them (" kept
// streamed at level avx2"). The defaults are in force again afterwards.
template <typename Body>
void inEveryRowMode(Body body) {
  const int32_t supported = zelvo_convert_supported_level();
  for (const int32_t level : {int32_t{ZELVO_LEVEL_PORTABLE}, supported}) {
    zelvo_convert_force_level(level);
    for (const int32_t kept :
         {ZELVO_KEPT_ROWS_ALWAYS, ZELVO_KEPT_ROWS_NEVER, ZELVO_KEPT_ROWS_BLOCK_ROWS}) {
      zelvo_convert_force_kept_rows(kept);
      for (const int32_t streaming : {ZELVO_STREAMING_NEVER, ZELVO_STREAMING_ALWAYS}) {
        zelvo_convert_force_streaming(streaming);
        body(std::string(kept == ZELVO_KEPT_ROWS_ALWAYS  ? " kept"
                         : kept == ZELVO_KEPT_ROWS_NEVER ? " converted"
                                                         : " block rows") +
             (streaming == ZELVO_STREAMING_ALWAYS ? " streamed" : "") + " at level " +
             level_name(level));
      }
    }
  }
  zelvo_convert_force_streaming(ZELVO_STREAMING_BY_SIZE);
  zelvo_convert_force_kept_rows(ZELVO_KEPT_ROWS_BY_LAYOUT);
  zelvo_convert_force_level(supported);
}
