// The server way: the bitmap, its filling and the server's drawing of it.
#include "window/ZelvoServerOutput.h"

#include "window/PictureArea.h"
#include "window/ZelvoSurface.h"

#include "convert/convert_layouts.h"

#include <Bitmap.h>
#include <GraphicsDefs.h>
#include <Rect.h>
#include <View.h>

#include <new>

ZelvoServerOutput::~ZelvoServerOutput() {
  delete fBitmap;
}

void ZelvoServerOutput::Finish(BView* view) {
  if (!fPending)
    return;
  view->Sync();
  fPending = false;
}

// A bitmap of the view's size: a new one (*fresh), made once the server is done with the old
// one, when the view's size changed. False without one.
bool ZelvoServerOutput::Fit(BView* view, int32 width, int32 height, bool* fresh) {
  *fresh = false;
  if (fBitmap != nullptr) {
    const BRect bounds = fBitmap->Bounds();
    if (int32(bounds.Width()) + 1 == width && int32(bounds.Height()) + 1 == height)
      return true;
    Finish(view);
    delete fBitmap;
  }
  *fresh = true;
  fBitmap = new (std::nothrow) BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
  if (fBitmap != nullptr && fBitmap->InitCheck() == B_OK)
    return true;
  delete fBitmap;
  fBitmap = nullptr;
  return false;
}

// The bitmap is written only once the server has drawn the one asked for before. A new
// bitmap is drawn whole, its first contents being nobody's.
bool ZelvoServerOutput::Draw(BView* view, int32 viewWidth, int32 viewHeight, const void* source,
                             const ZelvoFramePalette* palette, int32 width, int32 height,
                             const ScalePair& scale, bool whole) {
  Finish(view);
  bool fresh;
  if (!Fit(view, viewWidth, viewHeight, &fresh))
    return false;
  whole = whole || fresh;
  static const zelvo_layout* const rgb32 = zelvo_convert_layout(B_RGB32);
  const zelvo_palette* prepared =
      palette != nullptr ? fPalette.For(*palette, *rgb32, nullptr) : nullptr;
  if (palette != nullptr && prepared == nullptr)
    return false;
  const ZelvoSurface target = {static_cast<uint8*>(fBitmap->Bits()), fBitmap->BytesPerRow(), 4,
                               rgb32, nullptr};
  const clipping_rect bounds = {0, 0, viewWidth - 1, viewHeight - 1};
  const clipping_rect picture = PictureArea(bounds, width * scale.x, height * scale.y);
  const clipping_rect part = Intersect(picture, bounds);
  if (whole)
    ClearArea(target, bounds);
  DrawPart(target, scale, source, prepared, width, picture, part);
  const clipping_rect drawn = whole ? bounds : part;
  if (IsEmpty(drawn))
    return true;
  const BRect rect(drawn.left, drawn.top, drawn.right, drawn.bottom);
  view->DrawBitmapAsync(fBitmap, rect, rect);
  view->Flush();
  fPending = true;
  return true;
}
