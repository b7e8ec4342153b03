// The palette of indexed pictures: the one the program set last, the copy of it each indexed
// frame carries, and a palette prepared for a screen's format once per change.
#pragma once

#include <SupportDefs.h>

#include <cstdint>

#include "convert/zelvo_convert.h"

struct zelvo_layout;

namespace ZelvoPalette {

constexpr int kColours = 256;

// Makes `colours` (0x00RRGGBB) the palette of the indexed frames handed over from now on.
// Lock-free: a signal handler may set one while it interrupts another set or a copy.
void Set(const uint32_t colours[kColours]);

}  // namespace ZelvoPalette

// The palette an indexed frame carries through the hand-off: a copy of the one set last (a
// grey ramp before any), whole and of one set only, and its generation: each set has a new
// one, above those before it.
struct ZelvoFramePalette {
  uint64 generation;
  uint32_t colours[ZelvoPalette::kColours];

  void CopyCurrent();
};

// A palette prepared for one layout, prepared again only when the frame's palette is of
// another generation or the layout changes.
class ZelvoPreparedPalette {
 public:
  // The frame's palette for `layout`, or null where it cannot be prepared for it; `indexMap`
  // is the screen's map for B_CMAP8.
  const zelvo_palette* For(const ZelvoFramePalette& frame, const zelvo_layout& layout,
                           const uint8* indexMap);

 private:
  zelvo_palette fPalette = {};
  uint64 fGeneration = 0;
  const zelvo_layout* fLayout = nullptr;  // null until prepared
};
