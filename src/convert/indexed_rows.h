// The row loop the indexed rectangle routines of every instruction set share. Internal linkage:
// each file compiles it for its own instruction set.
#ifndef ZELVO_INDEXED_ROWS_H
#define ZELVO_INDEXED_ROWS_H

#include <stddef.h>
#include <stdint.h>

namespace {

// row(d, s, width) for each row; each row's address is the last one's plus the pitch, so no
// offset is multiplied out.
template <typename Row>
void eachRow(void* destination, ptrdiff_t destinationPitch, const void* source,
             ptrdiff_t sourcePitch, uint32_t width, uint32_t height, Row row) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  for (uint32_t y = 0; y < height; ++y) {
    if (y > 0)
      d += destinationPitch, s += sourcePitch;
    row(d, s, width);
  }
}

}  // namespace

#endif
