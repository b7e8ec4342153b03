// The preparation of a palette for a screen format, and the scalar routines from indices through
// it: the portable level, the tails of the AVX2 ones. Compiled without any instruction-set
// option. A prepared pixel is bytes in address order, so every host writes the same bytes.
#include <GraphicsDefs.h>

#include <cstring>

#include "indexed_routines.h"

namespace {

// Each format's pixel size and the routine that makes its pixels from 0x00RRGGBB colours: the
// scalar twin of its converter. B_CMAP8 takes the screen's map besides.
struct Format {
  int32_t code;
  uint32_t bytes;
  zelvo_block_routine convert;
};

constexpr Format kFormats[] = {
    {B_RGB32, 4, portable_convert_32_to_32_rgb888},
    {B_RGB32_BIG, 4, portable_convert_32_to_32_rgb888_be},
    {B_RGB24, 3, portable_convert_32_to_24_rgb888},
    {B_RGB24_BIG, 3, portable_convert_32_to_24_bgr888},
    {B_RGB16, 2, portable_convert_32_to_16_rgb565},
    {B_RGB16_BIG, 2, portable_convert_32_to_16_rgb565_be},
    {B_RGB15, 2, portable_convert_32_to_16_rgb555},
    {B_RGB15_BIG, 2, portable_convert_32_to_16_rgb555_be},
    {B_GRAY8, 1, portable_convert_32_to_8_gray},
    {B_CMAP8, 1, nullptr},
};

const Format* formatOf(int32_t code) {
  for (const Format& f : kFormats)
    if (f.code == code)
      return &f;
  return nullptr;
}

// Each index's prepared pixel, row after row.
template <unsigned bytes>
void lookup(void* destination, ptrdiff_t destinationPitch, const void* source,
            ptrdiff_t sourcePitch, uint32_t width, uint32_t height,
            const zelvo_prepared_palette* palette) {
  for (uint32_t y = 0; y < height; ++y) {
    auto* d = static_cast<unsigned char*>(destination) + destinationPitch * ptrdiff_t(y);
    auto* s = static_cast<const unsigned char*>(source) + sourcePitch * ptrdiff_t(y);
    for (uint32_t i = 0; i < width; ++i, d += bytes)
      std::memcpy(d, palette->entries[s[i]], bytes);
  }
}

}  // namespace

int32_t zelvo_prepare_palette(zelvo_prepared_palette* palette, const uint32_t colours[256],
                              int32_t format, const uint8_t* index_map) {
  const Format* f = formatOf(format);
  if (!f || (format == B_CMAP8 && !index_map))
    return 0;
  unsigned char pixels[256 * 4];
  if (f->convert)
    f->convert(pixels, colours, 256);
  else
    portable_convert_32_to_8_cmap(pixels, colours, 256, index_map);
  std::memset(palette->entries, 0, sizeof palette->entries);
  for (uint32_t i = 0; i < 256; ++i)
    std::memcpy(palette->entries[i], pixels + f->bytes * i, f->bytes);
  for (uint32_t b = 0; b < 4; ++b)
    for (uint32_t i = 0; i < 256; ++i)
      palette->planes[b][i] = palette->entries[i][b];
  palette->bytes = f->bytes;
  return 1;
}

void portable_indexed_to_8(void* destination, ptrdiff_t destination_pitch, const void* source,
                           ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                           const zelvo_prepared_palette* palette) {
  lookup<1>(destination, destination_pitch, source, source_pitch, width, height, palette);
}

void portable_indexed_to_16(void* destination, ptrdiff_t destination_pitch, const void* source,
                            ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                            const zelvo_prepared_palette* palette) {
  lookup<2>(destination, destination_pitch, source, source_pitch, width, height, palette);
}

void portable_indexed_to_24(void* destination, ptrdiff_t destination_pitch, const void* source,
                            ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                            const zelvo_prepared_palette* palette) {
  lookup<3>(destination, destination_pitch, source, source_pitch, width, height, palette);
}

void portable_indexed_to_32(void* destination, ptrdiff_t destination_pitch, const void* source,
                            ptrdiff_t source_pitch, uint32_t width, uint32_t height,
                            const zelvo_prepared_palette* palette) {
  lookup<4>(destination, destination_pitch, source, source_pitch, width, height, palette);
}
