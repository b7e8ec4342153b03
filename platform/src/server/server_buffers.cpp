// What the server paints: each owner's colour into the frame buffer and its record of what
// it painted, and the copies of the screen that tests and displays read.
#include "server/server_buffers.h"

#include "server/server_pixel_layouts.h"

#include <algorithm>
#include <cstring>

namespace standin {

void Buffers::replace(const ScreenSettings& s) {
  auto buffer = std::make_shared<FrameBuffer>(s.width, s.height, s.format, s.bits_per_pixel);
  std::vector<uint8> painted(buffer->bits(), buffer->bits() + buffer->size());
  std::lock_guard<std::mutex> lock(fLock);
  fBuffer = std::move(buffer);
  fPainted = std::move(painted);
}

std::shared_ptr<FrameBuffer> Buffers::restack(Ownership owned, const std::vector<int32>& drawing,
                                              bool replaced) {
  std::lock_guard<std::mutex> lock(fLock);
  for (const Owned& o : owned) {
    Region gained = o.region;
    if (!replaced) {
      gained = subtract(gained, part_of(fOwned, o.owner));
      for (int32 id : drawing)
        gained = subtract(gained, part_of(fOwned, id));
    }
    paint_locked(gained, o.color);
  }
  fOwned = std::move(owned);
  return fBuffer;
}

void Buffers::paint_given_up(const std::shared_ptr<FrameBuffer>& buffer, int32 window,
                             const Region& lost, const std::vector<int32>& drawing) {
  std::lock_guard<std::mutex> lock(fLock);
  if (fBuffer != buffer)
    return;
  for (const Owned& o : fOwned) {
    const bool draws = std::find(drawing.begin(), drawing.end(), o.owner) != drawing.end();
    if (o.owner != window && !draws)
      paint_locked(intersect(lost, o.region), o.color);
  }
}

void Buffers::paint_locked(const Region& region, rgb_color color) {
  const FrameBuffer& buffer = *fBuffer;
  const size_t bpp = buffer.bytes_per_pixel();
  uint8 pixel[16];
  encode_pixel(color, buffer.format(), bpp, pixel);
  for (const clipping_rect& r : region) {
    const size_t count = static_cast<size_t>(r.right - r.left) + 1;
    for (int32 y = r.top; y <= r.bottom; ++y) {
      uint8* out = buffer.pixel(r.left, y);
      uint8* shadow = fPainted.data() + (out - buffer.bits());
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(out + i * bpp, pixel, bpp);
        std::memcpy(shadow + i * bpp, pixel, bpp);
      }
    }
  }
}

std::shared_ptr<FrameBuffer> Buffers::frame_buffer() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fBuffer;
}

FrameBufferCopy Buffers::copy(bool painted) const {
  std::lock_guard<std::mutex> lock(fLock);
  FrameBufferCopy copy;
  if (!fBuffer)
    return copy;
  copy.width = fBuffer->width();
  copy.height = fBuffer->height();
  copy.bytes_per_row = fBuffer->bytes_per_row();
  copy.bits_per_pixel = fBuffer->bits_per_pixel();
  copy.format = fBuffer->format();
  if (painted)
    copy.bytes = fPainted;
  else
    copy.bytes.assign(fBuffer->bits(), fBuffer->bits() + fBuffer->size());
  return copy;
}

}  // namespace standin
