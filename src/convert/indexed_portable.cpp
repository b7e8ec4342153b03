// The scalar routines from indices through a prepared palette: the portable level, the tails of
// the AVX2 ones. Compiled without any instruction-set option. A prepared pixel is bytes in
// address order, so every host writes the same bytes.
#include <cstring>

#include "indexed_routines.h"

namespace {

// Each index's prepared pixel, row after row.
template <unsigned bytes>
void lookup(void* destination, ptrdiff_t destinationPitch, const void* source,
            ptrdiff_t sourcePitch, uint32_t width, uint32_t height, const zelvo_palette* palette) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  for (uint32_t y = 0; y < height; ++y) {
    if (y > 0)
      d += destinationPitch, s += sourcePitch;
    for (uint32_t i = 0; i < width; ++i)
      std::memcpy(d + bytes * size_t{i}, palette->entries[s[i]], bytes);
  }
}

}  // namespace

// The level's routine for pixels of `bits` bits.
#define ZELVO_LOOKUP(bits)                                                                    \
  void portable_indexed_to_##bits(void* destination, ptrdiff_t destination_pitch,             \
                                  const void* source, ptrdiff_t source_pitch, uint32_t width, \
                                  uint32_t height, const zelvo_palette* palette) {            \
    lookup<bits / 8>(destination, destination_pitch, source, source_pitch, width, height,     \
                     palette);                                                                \
  }
ZELVO_LOOKUP(8)
ZELVO_LOOKUP(16)
ZELVO_LOOKUP(24)
ZELVO_LOOKUP(32)
