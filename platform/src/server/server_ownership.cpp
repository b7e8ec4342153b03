// Which part of the screen each layer of the stacking order shows.
#include "server/server_ownership.h"

namespace standin {

namespace {

using Iterator = std::vector<Stacked>::const_iterator;

// Cuts the rectangles above out of `rect` one after another and stops once nothing is left, since
// a further cut cannot bring area back.
Region uncovered(const clipping_rect& rect, Iterator above, Iterator end) {
  Region region = {rect};
  for (; above != end && !region.empty(); ++above)
    region = subtract(region, above->rect);
  return region;
}

}  // namespace

Ownership ownership(const std::vector<Stacked>& layers, const Stacked& desktop) {
  Ownership out;
  for (auto layer = layers.begin(); layer != layers.end(); ++layer) {
    const clipping_rect rect = intersect(layer->rect, desktop.rect);
    // Skipped here because uncovered() would carry an empty rectangle along as a region of one
    // element, which is not empty().
    if (is_empty(rect))
      continue;
    Region region = uncovered(rect, layer + 1, layers.end());
    if (!region.empty())
      out.push_back({layer->owner, canonical(region), layer->color});
  }
  Region rest = uncovered(desktop.rect, layers.begin(), layers.end());
  if (!rest.empty())
    out.push_back({desktop.owner, canonical(rest), desktop.color});
  return out;
}

const Region& part_of(const Ownership& ownership, int32 owner) {
  // Static, so the reference stays valid after the return; a found region lives only as long as
  // `ownership`.
  static const Region none;
  for (const Owned& o : ownership) {
    if (o.owner == owner)
      return o.region;
  }
  return none;
}

}  // namespace standin
