// A surface the window draws pictures into, the screen's frame buffer or a bitmap the server
// draws, and the drawing of a picture's part into it.
#pragma once

#include <DirectWindow.h>
#include <SupportDefs.h>

#include "window/ScalePair.h"

struct zelvo_layout;
struct zelvo_palette;

struct ZelvoSurface {
  uint8* bits;
  int32 bytesPerRow;
  int32 bytesPerPixel;
  const zelvo_layout* layout;  // the converters' layout of its pixels
  const uint8* indexMap;       // B_CMAP8: the screen's index of each 15-bit colour
};

inline clipping_rect Intersect(const clipping_rect& a, const clipping_rect& b) {
  return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

inline bool IsEmpty(const clipping_rect& r) {
  return r.left > r.right || r.top > r.bottom;
}

// The part of the picture placed at `picture` (the picture at `scale`, in the surface's
// pixels) that lies in `part` (inside `picture`, or empty), drawn into the surface; `width`
// is the picture's. The source is 32-bit pixels, or with a palette (prepared for the
// surface's layout) indices, a byte each.
void DrawPart(const ZelvoSurface& target, const ScalePair& scale, const void* source,
              const zelvo_palette* palette, int32 width, const clipping_rect& picture,
              const clipping_rect& part);

// Zeroes `area` (inside the surface, or empty).
void ClearArea(const ZelvoSurface& target, const clipping_rect& area);
