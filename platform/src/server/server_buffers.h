// The screen's buffers as the server keeps them: the back buffer, always 32-bit, holding all
// the server draws (the desktop, covering windows, view colours, bitmaps); the front buffer
// (the frame buffer), which direct windows write and the displays show, and to which the
// server copies what changes in the back buffer, converted to the screen's format; the cursor
// the server draws into the front buffer on a screen with a software cursor; and the part of
// the screen each owner was last painted.
#pragma once

#include "server/server_frame_buffer.h"
#include "server/server_ownership.h"

#include <GraphicsDefs.h>
#include <standin/Control.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace standin {

// The colour of the screen where no window or cover is.
constexpr rgb_color kDesktopColor = {0x33, 0x66, 0x99, 0xFF};

// A bitmap's pixels as the server reads them for a draw: `source` (in the bitmap's pixels)
// scaled onto `target` (screen coordinates), each target pixel taking the source pixel its
// offset falls on.
struct BitmapPixels {
  const uint8* bits;
  int32 bytes_per_row;
  color_space format;
  clipping_rect source;
  clipping_rect target;
};

class Buffers {
 public:
  // New buffers for the screen, painted by the next restack, with no cursor drawn. Throws
  // std::bad_alloc when there is not enough memory, with the old ones kept.
  void replace(const ScreenSettings& screen);
  // Paints a new stacking order into the back buffer: all of it after a replace; otherwise
  // only area an owner gains. The same goes to the front buffer, except area the windows in
  // `drawing` had (connected ones, whose drawing threads may write there until their hooks
  // return). Returns the frame buffer painted.
  std::shared_ptr<FrameBuffer> restack(Ownership owned, const std::vector<int32>& drawing,
                                       bool replaced);
  // Copies the back buffer to the front where `window` gave up area to owners that show it
  // now, except those in `drawing`; nothing when `buffer` has been replaced meanwhile.
  void paint_given_up(const std::shared_ptr<FrameBuffer>& buffer, int32 window, const Region& lost,
                      const std::vector<int32>& drawing);
  // Draws the bitmap's pixels into the back buffer over `area` (inside the target), then
  // copies them to the front.
  void draw_bitmap(const Region& area, const BitmapPixels& pixels);

  // The cursor, drawn at a retrace only. Whether the front shows `image` (null: no cursor)
  // with its hot spot at (x, y), untouched since it was drawn.
  bool cursor_is(const CursorImage* image, int32 x, int32 y) const;
  // Writes the back buffer's pixels back where the cursor was, then blends `image` over the
  // back buffer's pixels under its new place and writes the result to the front.
  void show_cursor(const CursorImage* image, int32 x, int32 y);
  // Where the front shows the cursor, on the screen; none when it shows none.
  std::optional<clipping_rect> cursor_rect() const;

  std::shared_ptr<FrameBuffer> frame_buffer() const;
  enum class Which {
    front,    // the frame buffer
    painted,  // the back buffer in the screen's format, with the frame buffer's row padding
    back,     // the back buffer, B_RGB32, rows of 4 x width bytes
  };
  FrameBufferCopy copy(Which which) const;

 private:
  uint8* back_pixel(int32 x, int32 y) { return fBack.data() + (size_t(y) * fWidth + x) * 4; }
  void paint_back_locked(const Region& region, rgb_color color);
  // Copies the back buffer to the front over `region`; what the server draws there takes the
  // place of the cursor, which is drawn again at the next retrace.
  void show_back_locked(const Region& region);
  void copy_back_locked(const clipping_rect& rect);

  mutable std::mutex fLock;
  // Guarded by fLock.
  std::shared_ptr<FrameBuffer> fBuffer;
  int32 fWidth = 0;
  std::vector<uint8> fBack;  // B, G, R, 0 for each pixel, row after row
  Ownership fOwned;          // each owner's part as last painted
  struct Cursor {
    const CursorImage* image = nullptr;  // as last drawn; null: none
    int32 x = 0, y = 0;
    Region shown;          // where the front still holds it
    bool damaged = false;  // the server drew over part of it since
  } fCursor;
};

}  // namespace standin
