// The screen's pointer: where it is, the MouseMoved messages each move sends, whether the
// cursor is hidden, and the cursor the server draws at it on a screen with a software cursor
// (its image is the stand-in's own arrow).
#pragma once

#include <SupportDefs.h>
#include <standin/Control.h>

#include <mutex>

namespace standin {

class Server;

class Pointer {
 public:
  explicit Pointer(Server& server) : fServer(server) {}

  // The stand-in's cursor: an arrow, white with a black outline and a soft shadow, its hot
  // spot at its tip.
  static const CursorImage& arrow();

  // Moves the pointer, held on the screen. Every shown window of the application gets a
  // B_MOUSE_MOVED, marked as outside it unless it is the window under the pointer; each
  // window hands it to its views with their transit.
  void move_to(int32 x, int32 y, uint32 buttons, uint32 modifiers);
  PointerPosition position() const;
  uint32 buttons() const;
  // The screen changed size: the pointer stays on it.
  void screen_changed(int32 width, int32 height);

  // The application's cursor calls: hidden until shown, or until the pointer moves.
  void set_hidden(bool hidden);
  void obscure();
  bool hidden() const;

  // Whether a cursor shows at the pointer now, drawn by the server or by the display: not
  // hidden by the application, not in full-screen direct mode, not over a no-cursor view.
  bool cursor_shown() const;

  // The server's turn: whether the cursor on the front buffer is not what it should be, and
  // making it so.
  bool due() const;
  void paint();

 private:
  // The cursor to show now (null: none) and where.
  const CursorImage* wanted(int32& x, int32& y) const;

  Server& fServer;
  mutable std::mutex fLock;
  // Guarded by fLock.
  int32 fX = -1, fY = -1;  // before the first move: the middle of the screen
  uint32 fButtons = 0;
  bool fHidden = false;
  bool fObscured = false;
};

}  // namespace standin
