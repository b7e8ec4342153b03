// The bitmap: its pixels in memory between guard pages, rows padded to 4 bytes, and its
// deletion, which drops (and reports) draws of it still pending.
#include "kits/kits.h"
#include "server/server_guarded_memory.h"
#include "server/server_pixel_layouts.h"

#include <Bitmap.h>

#include <new>

using standin::server;

// Turns bounds and a colour space into a zero-based block of rows: the constructor checks the
// size, works out the row length and allocates, and sets the row fields and B_OK last. A refused
// size or failed allocation leaves a status and no memory, so Bits() is then null.
BBitmap::BBitmap(BRect bounds, color_space colorSpace, bool, bool)
    : fBounds(bounds), fColorSpace(colorSpace) {
  const uint32 bits = standin::bitmap_bits_per_pixel(colorSpace);
  const clipping_rect r = standin::to_clipping(bounds);
  // Edges are inclusive: 0 to 639 is 640 pixels. The 64-bit sum holds even the widest int32 range.
  const int64_t width = int64_t{r.right} - r.left + 1, height = int64_t{r.bottom} - r.top + 1;
  if (bits == 0 || width < 1 || height < 1) {
    fInitStatus = B_BAD_VALUE;
    return;
  }
  // Rounds up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 3 words, 12 bytes.
  const int64_t row = (width * bits + 31) / 32 * 4;
  // BitsLength() multiplies the two as int32, hence the limit.
  if (row * height > INT32_MAX) {
    fInitStatus = B_NO_MEMORY;
    return;
  }
  try {
    fMemory = std::make_unique<standin::GuardedMemory>(size_t(row * height));
  } catch (const std::bad_alloc&) {
    fInitStatus = B_NO_MEMORY;
    return;
  }
  fBytesPerRow = static_cast<int32>(row);
  fRows = static_cast<int32>(height);
  fInitStatus = B_OK;
}

BBitmap::~BBitmap() {
  // Runs before the members are destroyed, so the pixels still exist during this call.
  server().drawing().bitmap_deleted(this, "delete of a bitmap (BBitmap::~BBitmap)");
}

status_t BBitmap::InitCheck() const {
  return fInitStatus;
}

bool BBitmap::IsValid() const {
  return fInitStatus == B_OK;
}

void* BBitmap::Bits() const {
  return fMemory ? fMemory->data() : nullptr;
}

int32 BBitmap::BitsLength() const {
  return fBytesPerRow * fRows;
}

int32 BBitmap::BytesPerRow() const {
  return fBytesPerRow;
}

color_space BBitmap::ColorSpace() const {
  return fColorSpace;
}

BRect BBitmap::Bounds() const {
  return fBounds;
}
