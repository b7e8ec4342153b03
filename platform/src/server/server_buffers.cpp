// What the server paints: each owner's colour and the bitmaps into the back buffer and from
// there onto the front buffer, the cursor over them, and the copies of the screen that tests
// and displays read.
#include "server/server_buffers.h"

#include "server/server_pixel_layouts.h"

#include <algorithm>
#include <cstring>

namespace standin {

namespace {

// One channel of the cursor over the pixel under it, by the cursor's alpha.
uint8 blend(uint8 cursor, uint8 under, uint8 alpha) {
  // Adding 127 before the division rounds to the nearest level, and alpha 0 or 255 returns one
  // input unchanged. Cursor 200 over 100 at alpha 128 gives (25600 + 12700 + 127) / 255 = 150.
  return static_cast<uint8>((cursor * alpha + under * (255 - alpha) + 127) / 255);
}

// The image's rectangle with its hot spot at x, y, edges inclusive: x 10, hot_x 3 and width 16
// give 7 to 22. The sums are 64-bit and clamped, so extreme positions cannot overflow.
clipping_rect cursor_place(const CursorImage& image, int32 x, int32 y) {
  const int64_t left = int64_t{x} - image.hot_x, top = int64_t{y} - image.hot_y;
  auto at = [](int64_t v) {
    return static_cast<int32>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {at(left), at(top), at(left + image.width - 1), at(top + image.height - 1)};
}

// The colour of a bitmap's pixel; the alpha of B_RGBA32 is no colour (bitmaps are copied).
rgb_color bitmap_color(const uint8* in, color_space format, size_t bytes_per_pixel) {
  // The 32-bit codes are settled here because decode_pixel would read B_RGB32_BIG from byte 0 and
  // turn the B_RGBA32 codes grey; in a big bitmap pixel the colour starts at byte 1.
  switch (format) {
    case B_RGB32:
    case B_RGBA32:
      return {in[2], in[1], in[0], 255};
    case B_RGB32_BIG:
    case B_RGBA32_BIG:
      return {in[1], in[2], in[3], 255};
    default:
      return decode_pixel(in, format, bytes_per_pixel);
  }
}

}  // namespace

// Both allocations come before the lock and the first assignment, so a bad_alloc leaves the old
// screen in place. The new back buffer is all zero and fOwned is untouched, so a restack with
// replaced set must follow to paint the owners' colours.
void Buffers::replace(const ScreenSettings& s) {
  auto buffer = std::make_shared<FrameBuffer>(s.width, s.height, s.format, s.bits_per_pixel);
  std::vector<uint8> back(size_t(s.width) * s.height * 4);
  std::lock_guard<std::mutex> lock(fLock);
  fBuffer = std::move(buffer);
  fWidth = s.width;
  fBack = std::move(back);
  fCursor = {};
}

std::shared_ptr<FrameBuffer> Buffers::restack(Ownership owned, const std::vector<int32>& drawing,
                                              bool replaced) {
  std::lock_guard<std::mutex> lock(fLock);
  for (const Owned& o : owned) {
    Region gained = o.region;
    // Only newly gained area gets the owner's colour, so bitmaps already drawn in the part it
    // keeps survive. After a replace there is nothing to keep and the whole region is painted.
    if (!replaced)
      gained = subtract(gained, part_of(fOwned, o.owner));
    paint_back_locked(gained, o.color);
    // What a window in drawing held until now is painted in the back buffer but held off the
    // front; paint_given_up can copy it there later. This reads the old fOwned, which is therefore
    // replaced only after the loop.
    if (!replaced) {
      for (int32 id : drawing)
        gained = subtract(gained, part_of(fOwned, id));
    }
    show_back_locked(gained);
  }
  fOwned = std::move(owned);
  return fBuffer;
}

void Buffers::paint_given_up(const std::shared_ptr<FrameBuffer>& buffer, int32 window,
                             const Region& lost, const std::vector<int32>& drawing) {
  std::lock_guard<std::mutex> lock(fLock);
  // If the screen was replaced meanwhile, lost belongs to the old buffer and must not be applied
  // to the new one.
  if (fBuffer != buffer)
    return;
  for (const Owned& o : fOwned) {
    const bool draws = std::find(drawing.begin(), drawing.end(), o.owner) != drawing.end();
    if (o.owner != window && !draws)
      show_back_locked(intersect(lost, o.region));
  }
}

void Buffers::draw_bitmap(const Region& area, const BitmapPixels& p) {
  std::lock_guard<std::mutex> lock(fLock);
  if (!fBuffer)
    return;
  // Rounds up to whole bytes, so 15 bits take 2.
  const size_t bpp = (bitmap_bits_per_pixel(p.format) + 7) / 8;
  const int64_t sw = int64_t{p.source.right} - p.source.left + 1;
  const int64_t sh = int64_t{p.source.bottom} - p.source.top + 1;
  const int64_t tw = int64_t{p.target.right} - p.target.left + 1;
  const int64_t th = int64_t{p.target.bottom} - p.target.top + 1;
  const clipping_rect screen = {0, 0, fBuffer->width() - 1, fBuffer->height() - 1};
  Region drawn;
  for (const clipping_rect& a : area) {
    const clipping_rect r = intersect(intersect(a, p.target), screen);
    if (is_empty(r))
      continue;
    for (int32 y = r.top; y <= r.bottom; ++y) {
      // Picks the nearest source row at or before the exact position: source rows 0 to 1 on target
      // rows 10 to 13 give row 12 the source row 0 + 2 * 2 / 4 = 1. Since r lies within the
      // target, th is positive and sy stays within the source.
      const int64_t sy = p.source.top + (y - int64_t{p.target.top}) * sh / th;
      const uint8* row = p.bits + sy * p.bytes_per_row;
      uint8* out = back_pixel(r.left, y);
      for (int32 x = r.left; x <= r.right; ++x, out += 4) {
        const int64_t sx = p.source.left + (x - int64_t{p.target.left}) * sw / tw;
        const rgb_color c = bitmap_color(row + sx * int64_t(bpp), p.format, bpp);
        out[0] = c.blue;
        out[1] = c.green;
        out[2] = c.red;
        out[3] = 0;
      }
    }
    drawn.push_back(r);
  }
  show_back_locked(drawn);
}

// A damaged cursor never matches, which tells the caller to show it again even if it has not
// moved. With no image the position is irrelevant.
bool Buffers::cursor_is(const CursorImage* image, int32 x, int32 y) const {
  std::lock_guard<std::mutex> lock(fLock);
  if (fCursor.image != image || fCursor.damaged)
    return false;
  return image == nullptr || (fCursor.x == x && fCursor.y == y);
}

void Buffers::show_cursor(const CursorImage* image, int32 x, int32 y) {
  std::lock_guard<std::mutex> lock(fLock);
  if (!fBuffer)
    return;
  // The copy the server keeps of the back buffer under the cursor is what the back buffer
  // holds there: the server takes the cursor away before it draws under it.
  for (const clipping_rect& r : fCursor.shown)
    copy_back_locked(r);
  fCursor = {image, x, y, {}, false};
  if (image == nullptr)
    return;
  const clipping_rect place = cursor_place(*image, x, y);
  const clipping_rect screen = {0, 0, fBuffer->width() - 1, fBuffer->height() - 1};
  const clipping_rect r = intersect(place, screen);
  if (is_empty(r))
    return;
  const size_t bpp = fBuffer->bytes_per_pixel();
  for (int32 py = r.top; py <= r.bottom; ++py) {
    // Rows and columns count from the unclipped place, so a cursor hanging off the left edge by 3
    // starts at its column 3.
    const rgb_color* in = image->pixels.data() + size_t(py - place.top) * image->width;
    uint8* out = fBuffer->pixel(r.left, py);
    // Blending starts from the back buffer, which never holds the cursor, so repeated showing does
    // not build up.
    const uint8* under = back_pixel(r.left, py);
    for (int32 px = r.left; px <= r.right; ++px, out += bpp, under += 4) {
      const rgb_color c = in[px - place.left];
      const rgb_color shown = {blend(c.red, under[2], c.alpha), blend(c.green, under[1], c.alpha),
                               blend(c.blue, under[0], c.alpha), 255};
      encode_pixel(shown, fBuffer->format(), bpp, out);
    }
  }
  fCursor.shown = {r};
}

// Drawing may have cut the shown area into pieces, so this is the box around what remains.
std::optional<clipping_rect> Buffers::cursor_rect() const {
  std::lock_guard<std::mutex> lock(fLock);
  if (fCursor.shown.empty())
    return std::nullopt;
  return bounding_box(fCursor.shown);
}

// The back buffer is B_RGB32 whatever the screen's format. Nothing is clipped here: the region
// must lie within the screen.
void Buffers::paint_back_locked(const Region& region, rgb_color color) {
  uint8 pixel[4];
  encode_pixel(color, B_RGB32, 4, pixel);
  for (const clipping_rect& r : region) {
    for (int32 y = r.top; y <= r.bottom; ++y) {
      uint8* out = back_pixel(r.left, y);
      for (int32 x = r.left; x <= r.right; ++x, out += 4)
        std::memcpy(out, pixel, 4);
    }
  }
}

void Buffers::show_back_locked(const Region& region) {
  for (const clipping_rect& r : region) {
    copy_back_locked(r);
    if (is_empty(intersect(bounding_box(fCursor.shown), r)))
      continue;
    // The copy has just overwritten the cursor here, so this part needs no restoring later, and
    // the damage mark makes cursor_is ask for a repaint.
    fCursor.shown = subtract(fCursor.shown, r);
    fCursor.damaged = true;
  }
}

void Buffers::copy_back_locked(const clipping_rect& rect) {
  // An empty rectangle must stop here, as a negative width would wrap to a huge count.
  if (is_empty(rect))
    return;
  const FrameBuffer& buffer = *fBuffer;
  const size_t count = size_t(rect.right - rect.left) + 1;
  for (int32 y = rect.top; y <= rect.bottom; ++y) {
    encode_row(back_pixel(rect.left, y), count, buffer.format(), buffer.bytes_per_pixel(),
               buffer.pixel(rect.left, y));
  }
}

// The shared pointer keeps the buffer alive for its holder even after replace installs another.
std::shared_ptr<FrameBuffer> Buffers::frame_buffer() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fBuffer;
}

FrameBufferCopy Buffers::copy(Which which) const {
  std::lock_guard<std::mutex> lock(fLock);
  FrameBufferCopy copy;
  if (!fBuffer)
    return copy;
  const FrameBuffer& buffer = *fBuffer;
  copy.width = buffer.width();
  copy.height = buffer.height();
  if (which == Which::back) {
    copy.bytes_per_row = fWidth * 4;
    copy.bits_per_pixel = 32;
    copy.format = B_RGB32;
    copy.bytes = fBack;
    return copy;
  }
  copy.bytes_per_row = buffer.bytes_per_row();
  copy.bits_per_pixel = buffer.bits_per_pixel();
  copy.format = buffer.format();
  if (which == Which::front) {
    copy.bytes.assign(buffer.bits(), buffer.bits() + buffer.size());
    return copy;
  }
  // The remaining choice is the back buffer encoded in the front's format and row length, so the
  // two can be compared byte for byte. Bytes past a row's last pixel keep the padding value.
  copy.bytes.assign(buffer.size(), FrameBuffer::kPaddingByte);
  const size_t bpp = buffer.bytes_per_pixel();
  for (int32 y = 0; y < copy.height; ++y) {
    const uint8* in = fBack.data() + size_t(y) * fWidth * 4;
    uint8* out = copy.bytes.data() + size_t(y) * copy.bytes_per_row;
    encode_row(in, size_t(fWidth), buffer.format(), bpp, out);
  }
  return copy;
}

}  // namespace standin
