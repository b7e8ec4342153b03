// The way to the screen through the display server: a 32-bit bitmap the size of the view,
// filled with the picture at its scale and drawn by the server into the view, which clips
// it to what of the window is visible and composes its cursor over it.
#pragma once

#include <SupportDefs.h>

#include "window/ScalePair.h"
#include "window/ZelvoPalette.h"

class BBitmap;
class BView;

class ZelvoServerOutput {
 public:
  ZelvoServerOutput() = default;
  // Call Finish first: the server may read the bitmap until then.
  ~ZelvoServerOutput();
  ZelvoServerOutput(const ZelvoServerOutput&) = delete;
  ZelvoServerOutput& operator=(const ZelvoServerOutput&) = delete;

  // With the view's window locked by the calling thread: asks the server to draw the picture
  // (width x height at `scale`, centred in the view, viewWidth x viewHeight) and returns
  // without waiting for it. With `whole` the rest of the view is drawn black too; otherwise
  // only the picture's part is drawn. The picture is 32-bit, or indexed where it comes with a
  // palette. False, with nothing drawn, when there is no memory for the bitmap.
  bool Draw(BView* view, int32 viewWidth, int32 viewHeight, const void* source,
            const ZelvoFramePalette* palette, int32 width, int32 height, const ScalePair& scale,
            bool whole);
  // With the view's window locked: returns once the server is done with the bitmap.
  void Finish(BView* view);

 private:
  bool Fit(BView* view, int32 width, int32 height, bool* fresh);

  BBitmap* fBitmap = nullptr;
  bool fPending = false;          // a draw was asked and not yet synced
  ZelvoPreparedPalette fPalette;  // for the bitmap's format
};
