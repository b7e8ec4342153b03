// Where the picture lies in the area it is shown in, and where the window goes on the
// screen. Placing the window, drawing and mouse positions all take it from here, so that a
// click lands on the pixel drawn under it.
#pragma once

#include <DirectWindow.h>
#include <SupportDefs.h>

#include <algorithm>

// The rectangle of a width x height picture centred in `content` (inclusive edges, in the
// coordinates of `content`). Each half is truncated toward zero, so a picture larger than
// the content starts before it and shows its middle. Worked out in 64 bits: any int32 sizes
// give a rectangle whose edges are in range.
inline clipping_rect PictureArea(const clipping_rect& content, int32 width, int32 height) {
  const int64 left = int64(content.left) + (int64(content.right) - content.left + 1 - width) / 2;
  const int64 top = int64(content.top) + (int64(content.bottom) - content.top + 1 - height) / 2;
  return {int32(left), int32(top), int32(left + width - 1), int32(top + height - 1)};
}

// The content area of a width x height window on `screen`: centred in `around` (the screen,
// or the window's content before, so that the window keeps its centre), then moved right and
// down as far as needed to keep its border and title tab (`leftMargin` and `topMargin` pixels
// beyond the content) on the screen, so that the tab of a window larger than the screen can
// still be reached.
inline clipping_rect WindowArea(const clipping_rect& screen, const clipping_rect& around,
                                int32 width, int32 height, int32 leftMargin, int32 topMargin) {
  const clipping_rect centred = PictureArea(around, width, height);
  const int32 left = std::max(centred.left, screen.left + leftMargin);
  const int32 top = std::max(centred.top, screen.top + topMargin);
  return {left, top, left + width - 1, top + height - 1};
}

// The picture pixel under a screen pixel `offset` pixels from the picture's first, at
// `scale` screen pixels a picture pixel: rounded down, so -1 to -scale give -1.
inline int32 PicturePixel(int32 offset, int32 scale) {
  return offset >= 0 ? offset / scale : -(-(offset + 1) / scale) - 1;
}
