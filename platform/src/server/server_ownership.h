// Which part of the screen each window, covering window and the desktop shows, and in which
// colour the server paints it.
#pragma once

#include "server/server_regions.h"

#include <GraphicsDefs.h>

#include <vector>

namespace standin {

// One rectangle of the stacking order.
struct Stacked {
  int32 owner;
  clipping_rect rect;
  rgb_color color;
};

struct Owned {
  int32 owner;
  Region region;
  rgb_color color;
};
using Ownership = std::vector<Owned>;

// Layers bottom to top. Each layer shows its rectangle on the screen minus the layers above
// it; `desktop`, whose rectangle is the screen, shows what no layer covers. Owners left with
// no area are not listed.
Ownership ownership(const std::vector<Stacked>& layers, const Stacked& desktop);

// The owner's part; empty when it has none.
const Region& part_of(const Ownership& ownership, int32 owner);

}  // namespace standin
