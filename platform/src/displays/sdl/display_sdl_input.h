// The host's keyboard and mouse, as the platform's input messages for the window the sdl
// display shows. Used on the SDL thread only.
#pragma once

#include <Message.h>
#include <Rect.h>
#include <SupportDefs.h>
#include <standin/Control.h>

#include <SDL.h>

#include <array>
#include <memory>
#include <string>

namespace standin {

class Server;

// The window input goes to, and where the host window shows it.
struct InputTarget {
  int32 window = 0;
  clipping_rect frame = {};  // screen coordinates of the host window's content
  bool full_screen = false;  // the host shows the whole screen, mouse positions are on it
};

class SdlInput {
 public:
  explicit SdlInput(Server& server) : fServer(server) {}

  // Turns a host event into messages for the target; false for events that are not input.
  bool handle(const SDL_Event& event, const InputTarget& target);
  // Sends what still waits at the end of a batch of events (a key down whose text did
  // not come).
  void flush();
  void activated(const InputTarget& target, bool active);
  // The pointer asked of the host at (x, y) in the host window's picture (screen pixels in
  // full screen), `inside` when the host has it over the host window: when that differs
  // from what was last told for this window and mode, the platform's pointer moves there
  // (outside the window where the host has it elsewhere). Clicks are told where it is.
  void pointer_at(int x, int y, bool inside, const InputTarget& target);
  // The next pointer_at is told even where nothing has changed.
  void forget_pointer() { fPointer.known = false; }
  // The host's pointer left the host window: the platform's pointer leaves the window too,
  // unless a button held keeps the moves coming.
  void left(const InputTarget& target);

 private:
  struct Place {
    int x, y;
  };
  Place outside(int x, int y, const InputTarget& target) const;
  void key(const SDL_KeyboardEvent& event, const InputTarget& target);
  void text(const char* text);
  void mouse_moved(const SDL_MouseMotionEvent& event, const InputTarget& target);
  void button(const SDL_MouseButtonEvent& event, const InputTarget& target);
  void wheel(const SDL_MouseWheelEvent& event, const InputTarget& target);
  void update_modifiers(uint32 modifiers, const InputTarget& target);
  void post(int32 window, std::unique_ptr<BMessage> message);
  void moved_to(int x, int y, const InputTarget& target);

  Server& fServer;
  // A key down waits for the text event the host sends right after it.
  bool fPending = false;
  int32 fPendingWindow = 0;
  KeyInput fPendingKey;
  uint32 fModifiers = 0;
  uint32 fButtons = 0;
  // The pointer as last told: its place, and the window place and mode it was told for.
  // The host's clicks carry the place of its last move, which misses the pointer asked for.
  struct Pointer {
    bool known = false;
    int x = 0, y = 0;
    InputTarget target;
  };
  Pointer fPointer;
  std::array<std::string, 128> fKeyBytes;  // what each held key gave, for its key up
};

}  // namespace standin
