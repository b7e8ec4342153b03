// What the server paints: each owner's colour into the frame buffer and its record of what
// it painted, and the copies of the screen that tests and displays read.
#include "server/server.h"

#include "server/server_pixel_layouts.h"

#include <cstring>

namespace standin {

namespace {

constexpr rgb_color kDesktopColor = {0x33, 0x66, 0x99, 0xFF};

}  // namespace

// Covers are searched before windows, and an id found in neither gets the desktop's colour.
rgb_color Server::owner_color_locked(int32 owner) const {
  if (owner == kDesktop)
    return kDesktopColor;
  for (const Cover& c : covers_) {
    if (c.id == owner)
      return c.color;
  }
  for (const auto& w : windows_) {
    if (w->id == owner)
      return w->view_color;
  }
  return kDesktopColor;
}

// Nothing is clipped here: the whole run from x must lie inside the buffer. A count of 0 paints
// nothing.
void Server::paint_locked(const FrameBuffer& buffer, int32 x, int32 y, int32 count,
                          rgb_color color) {
  const size_t bpp = buffer.bytes_per_pixel();
  // encode_pixel() writes bpp bytes, so a pixel may take at most 16.
  uint8 pixel[16];
  encode_pixel(color, buffer.format(), bpp, pixel);
  uint8* out = buffer.pixel(x, y);
  // The same byte offset in painted_, which must therefore be laid out like the buffer and be as
  // large.
  uint8* shadow = painted_.data() + (out - buffer.bits());
  for (int32 i = 0; i < count; ++i) {
    std::memcpy(out + i * bpp, pixel, bpp);
    std::memcpy(shadow + i * bpp, pixel, bpp);
  }
}

void Server::paint_region_locked(const Region& region, rgb_color color) {
  for (const clipping_rect& r : region) {
    // Rectangles include their last row and column, hence <= and + 1: left 10 and right 19 make 10
    // pixels.
    for (int32 y = r.top; y <= r.bottom; ++y)
      paint_locked(*buffer_, r.left, y, r.right - r.left + 1, color);
  }
}

void Server::paint_all_locked(const Ownership& owned) {
  // The colour is looked up by owner at the time of painting; the one stored in the entry is not
  // read.
  for (const Owned& o : owned)
    paint_region_locked(o.region, owner_color_locked(o.owner));
}

FrameBufferCopy Server::read_frame_buffer(bool painted) const {
  // Held through the copy, so that the sizes, the format and the bytes describe the same buffer.
  std::lock_guard<std::mutex> state(state_mutex_);
  FrameBufferCopy copy;
  // Without a buffer the caller gets the copy as it was constructed.
  if (!buffer_)
    return copy;
  copy.width = buffer_->width();
  copy.height = buffer_->height();
  copy.bytes_per_row = buffer_->bytes_per_row();
  copy.bits_per_pixel = buffer_->bits_per_pixel();
  copy.format = buffer_->format();
  if (painted)
    copy.bytes = painted_;
  else
    copy.bytes.assign(buffer_->bits(), buffer_->bits() + buffer_->size());
  return copy;
}

DisplayView Server::display_view() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  DisplayView view;
  view.screen = settings_.screen;
  view.buffer = buffer_;
  for (const auto& w : windows_) {
    if (w->window)
      view.windows.push_back({w->id, w->title, w->frame, w->shown, w->full_screen});
  }
  return view;
}

}  // namespace standin
