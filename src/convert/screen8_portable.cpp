// The scalar routines from 0x00RRGGBB pictures to the 8-bit screens: the portable level, the
// tails of the wider ones and the reference of their tests. Compiled without any instruction-set
// option; each pixel is read as a host-order word, so every host writes the same bytes.
#include <cstring>

#include "indexed_routines.h"

namespace {

inline uint32_t load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

void portable_convert_32_to_8_gray(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  for (uint32_t i = 0; i < count; ++i, s += 4) {
    const uint32_t p = load32(s);
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    d[i] = static_cast<unsigned char>((77 * r + 150 * g + 29 * b + 128) >> 8);
  }
}

void portable_convert_32_to_8_cmap(void* destination, const void* source, uint32_t count,
                                   const uint8_t* index_map) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  for (uint32_t i = 0; i < count; ++i, s += 4) {
    const uint32_t p = load32(s);
    d[i] = index_map[((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F)];
  }
}
