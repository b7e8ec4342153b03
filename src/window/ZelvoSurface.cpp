// Drawing a picture's part into a surface, through the converters' scaled rectangle call.
#include "window/ZelvoSurface.h"

#include "convert/convert_layouts.h"

#include <cstddef>
#include <cstring>

// In one scaled rectangle call at the converters' level (at scale 1 the plain one). A part
// may begin inside a block: its first column and row are that many pixels into the block.
// The surface is only written: the call converts each picture row once and makes the other
// rows of its block from a row in ordinary memory or by converting again, as is faster for
// the layout. Offsets and the picture's pitch are worked out in 64 bits: a row of 2^29
// pixels or more is 2 GiB or more.
void DrawPart(const ZelvoSurface& target, const ScalePair& scale, const void* source,
              const zelvo_palette* palette, int32 width, const clipping_rect& picture,
              const clipping_rect& part) {
  if (IsEmpty(part))
    return;
  const int64 column = int64(part.left) - picture.left, line = int64(part.top) - picture.top;
  uint8* destination = target.bits + ptrdiff_t(part.top) * target.bytesPerRow +
                       ptrdiff_t(part.left) * target.bytesPerPixel;
  const zelvo_source from = {palette, target.indexMap};
  const ptrdiff_t pixelBytes = palette != nullptr ? 1 : 4;
  const zelvo_scaling scaling = {uint32(scale.x), uint32(scale.y), uint32(column % scale.x),
                                 uint32(line % scale.y)};
  zelvo_convert_rect_at(*zelvo_convert_routines(), *target.layout, from, scaling,
                        static_cast<const uint8*>(source) +
                            ptrdiff_t(line / scale.y * width + column / scale.x) * pixelBytes,
                        ptrdiff_t(width) * pixelBytes, destination, target.bytesPerRow,
                        uint32(int64(part.right) - part.left + 1),
                        uint32(int64(part.bottom) - part.top + 1));
}

void ClearArea(const ZelvoSurface& target, const clipping_rect& area) {
  if (IsEmpty(area))
    return;
  const size_t bytes = size_t(area.right - area.left + 1) * target.bytesPerPixel;
  for (int32 y = area.top; y <= area.bottom; y++)
    memset(target.bits + ptrdiff_t(y) * target.bytesPerRow +
               ptrdiff_t(area.left) * target.bytesPerPixel,
           0, bytes);
}
