// Where the picture lies in the area it is shown in. Placing the window, drawing and mouse
// positions all take it from here, so that a click lands on the pixel drawn under it.
#pragma once

#include <DirectWindow.h>
#include <SupportDefs.h>

// The rectangle of a width x height picture centred in `content` (inclusive edges, in the
// coordinates of `content`). Each half is truncated toward zero, so a picture larger than
// the content starts before it and shows its middle.
inline clipping_rect PictureArea(const clipping_rect& content, int32 width, int32 height) {
  const int32 left = content.left + (content.right - content.left + 1 - width) / 2;
  const int32 top = content.top + (content.bottom - content.top + 1 - height) / 2;
  return {left, top, left + width - 1, top + height - 1};
}

// The picture pixel under a screen pixel `offset` pixels from the picture's first, at
// `scale` screen pixels a picture pixel: rounded down, so -1 to -scale give -1.
inline int32 PicturePixel(int32 offset, int32 scale) {
  return offset >= 0 ? offset / scale : -(-(offset + 1) / scale) - 1;
}
