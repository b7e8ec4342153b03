// The control interface's input: messages posted to a window as the display's input
// posts them.
#include "server/server.h"
#include "server/server_input.h"

#include <standin/Control.h>

namespace standin {

namespace {

// True means that post returned B_OK, not that the window has handled the message. The caller
// builds the message first, and its ownership is handed on to post.
bool post_to(int32 window, std::unique_ptr<BMessage> message) {
  return Server::get().messages().post(window, std::move(message)) == B_OK;
}

}  // namespace

bool key_down(int32 window, const KeyInput& key) {
  // The flag given to key_message is true for a press and false for a release; key_down and key_up
  // differ in nothing else.
  return post_to(window, key_message(true, key));
}
bool key_up(int32 window, const KeyInput& key) {
  return post_to(window, key_message(false, key));
}

bool modifiers_changed(int32 window, uint32 modifiers, uint32 old_modifiers) {
  return post_to(window, modifiers_message(modifiers, old_modifiers));
}

bool mouse_moved(int32 window, const MouseInput& mouse) {
  // The three mouse button and movement calls differ only in the message code given to
  // mouse_message.
  return post_to(window, mouse_message(B_MOUSE_MOVED, mouse));
}
bool mouse_down(int32 window, const MouseInput& mouse) {
  return post_to(window, mouse_message(B_MOUSE_DOWN, mouse));
}
bool mouse_up(int32 window, const MouseInput& mouse) {
  return post_to(window, mouse_message(B_MOUSE_UP, mouse));
}

bool mouse_wheel(int32 window, float delta_x, float delta_y) {
  return post_to(window, wheel_message(delta_x, delta_y));
}

bool activate_window(int32 window, bool active) {
  return post_to(window, activation_message(active));
}

}  // namespace standin
