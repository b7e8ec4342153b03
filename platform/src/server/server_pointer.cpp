// The pointer: its moves and their messages, the cursor's visibility, the arrow, and the
// cursor drawn in the server's turn.
#include "server/server_pointer.h"

#include "server/server.h"
#include "server/server_input.h"

#include <algorithm>

namespace standin {

namespace {

// The arrow: 'K' outline, 'W' fill, '.' nothing; the shadow is added below and right of it.
constexpr const char* kArrow[] = {
    "K..........", "KK.........", "KWK........", "KWWK.......", "KWWWK......", "KWWWWK.....",
    "KWWWWWK....", "KWWWWWWK...", "KWWWWWWWK..", "KWWWWWWWWK.", "KWWWWWKKKKK", "KWWKWWK....",
    "KWK.KWWK...", "KK..KWWK...", "K....KWWK..", ".....KWWK..", "......KK...",
};
constexpr uint8 kShadowAlpha = 96;

CursorImage make_arrow() {
  const int32 rows = int32(sizeof kArrow / sizeof kArrow[0]);
  const int32 columns = 11;
  CursorImage image;
  // One column and one row more than the drawing, for the shadow of its last ones: 11 by 17
  // becomes 12 by 18.
  image.width = columns + 1;
  image.height = rows + 1;
  image.pixels.assign(size_t(image.width) * image.height, rgb_color{0, 0, 0, 0});
  // The bounds test lets the loop ask for x - 1, y - 1 and the extra row and column without
  // reading outside kArrow.
  auto mark = [&](int32 x, int32 y) {
    return x >= 0 && y >= 0 && x < columns && y < rows && kArrow[y][x] != '.';
  };
  for (int32 y = 0; y < image.height; ++y) {
    for (int32 x = 0; x < image.width; ++x) {
      rgb_color& p = image.pixels[size_t(y) * image.width + x];
      // The arrow goes before its shadow. Pixel (11, 11) is outside the drawing but takes the
      // shadow of the K at (10, 10); pixel (1, 0) has neither and stays transparent.
      if (mark(x, y))
        p = kArrow[y][x] == 'W' ? rgb_color{255, 255, 255, 255} : rgb_color{0, 0, 0, 255};
      else if (mark(x - 1, y - 1))
        p = {0, 0, 0, kShadowAlpha};
    }
  }
  return image;
}

}  // namespace

const CursorImage& Pointer::arrow() {
  // Built on the first call and never deleted, so the reference stays valid until the process
  // ends.
  static const CursorImage* image = new CursorImage(make_arrow());
  return *image;
}

void Pointer::move_to(int32 x, int32 y, uint32 buttons, uint32 modifiers) {
  const int32 width = fServer.screen_width(), height = fServer.screen_height();
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires: a width
  // of 0 gives x = 0.
  x = std::clamp<int32>(x, 0, std::max<int32>(0, width - 1));
  y = std::clamp<int32>(y, 0, std::max<int32>(0, height - 1));
  {
    // Released before the window and message calls below, so that they do not run under fLock.
    std::lock_guard<std::mutex> lock(fLock);
    fX = x;
    fY = y;
    fButtons = buttons;
    // A move ends obscure(), but not set_hidden(true).
    fObscured = false;
  }
  const MouseInput mouse{x, y, buttons, modifiers, 1};
  const int32 under = fServer.windows().window_at(x, y);
  for (int32 id : fServer.windows().ids()) {
    fServer.messages().post(id, mouse_message(B_MOUSE_MOVED, mouse, id == under));
  }
}

PointerPosition Pointer::position() const {
  const int32 width = fServer.screen_width(), height = fServer.screen_height();
  std::lock_guard<std::mutex> lock(fLock);
  // move_to() never stores a negative x, so -1 means no move yet; a screen of 800 by 600 then
  // gives (400, 300).
  if (fX < 0)
    return {width / 2, height / 2};
  return {fX, fY};
}

uint32 Pointer::buttons() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fButtons;
}

void Pointer::screen_changed(int32 width, int32 height) {
  std::lock_guard<std::mutex> lock(fLock);
  // Before the first move position() works out the middle from the current size, so there is
  // nothing to adjust.
  if (fX < 0)
    return;
  // Only a smaller screen moves the pointer: x = 1000 becomes 799 at a width of 800.
  fX = std::min(fX, width - 1);
  fY = std::min(fY, height - 1);
}

void Pointer::set_hidden(bool hidden) {
  std::lock_guard<std::mutex> lock(fLock);
  fHidden = hidden;
  // Cleared in both cases, so that showing the cursor does not have to wait for a move.
  fObscured = false;
}

void Pointer::obscure() {
  std::lock_guard<std::mutex> lock(fLock);
  fObscured = true;
}

bool Pointer::hidden() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fHidden || fObscured;
}

bool Pointer::cursor_shown() const {
  // position() and hidden() each take fLock, which is not recursive, so it must not be held here.
  const PointerPosition at = position();
  return !hidden() && !fServer.windows().cursor_hidden_at(at.x, at.y);
}

// The server draws none where the screen has a cursor of its own.
const CursorImage* Pointer::wanted(int32& x, int32& y) const {
  const PointerPosition at = position();
  // Set even when null is returned, because due() and paint() pass them on to cursor_is().
  x = at.x;
  y = at.y;
  if (!fServer.software_cursor() || hidden())
    return nullptr;
  return fServer.windows().cursor_hidden_at(x, y) ? nullptr : &arrow();
}

bool Pointer::due() const {
  int32 x, y;
  const CursorImage* image = wanted(x, y);
  return !fServer.buffers().cursor_is(image, x, y);
}

void Pointer::paint() {
  int32 x, y;
  const CursorImage* image = wanted(x, y);
  // The same test as in due(): a cursor that is already right is not drawn again.
  if (!fServer.buffers().cursor_is(image, x, y))
    fServer.buffers().show_cursor(image, x, y);
}

}  // namespace standin
