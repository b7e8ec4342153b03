// Rows of a rectangle at a pitch in guarded memory, for the rectangle calls' tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "guarded_buffer.h"

// A buffer of rows at a pitch, placed in guarded memory so that its last byte is just before
// the guard page after it or its first byte just after the guard page before it.
struct Rows {
  Rows(uint32_t rowBytes, uint32_t height, int32_t extra, bool bottomUp, bool beforeGuard)
      : pitch((int32_t(rowBytes) + extra) * (bottomUp ? -1 : 1)),
        span(size_t(height - 1) * size_t(std::abs(pitch)) + rowBytes),
        memory(span) {
    unsigned char* start = beforeGuard ? memory.beforeGuard(span, 0, 1) : memory.afterGuard(0);
    low = start;
    first = bottomUp ? start + span - rowBytes : start;
  }
  int32_t pitch;
  size_t span;
  GuardedBuffer memory;
  unsigned char* low;    // the lowest byte of the rows
  unsigned char* first;  // row 0
};
