// Input messages as the platform's input server makes them, and their dispatch on the
// window's message thread to the view the platform would choose.
#pragma once

#include <Message.h>
#include <Window.h>
#include <standin/Control.h>

#include <memory>

namespace standin {

struct WindowCore;

// Key messages: B_KEY_DOWN/UP, or the unmapped ones for a key without a character.
std::unique_ptr<BMessage> key_message(bool down, const KeyInput& key);
std::unique_ptr<BMessage> modifiers_message(uint32 modifiers, uint32 old_modifiers);
// Mouse messages carry the position in screen coordinates ("screen_where"); the dispatch
// adds "where" in the coordinates of the view it goes to. A message for a window the pointer
// is not over (another window is there) reaches no view as under the pointer.
std::unique_ptr<BMessage> mouse_message(uint32 what, const MouseInput& mouse, bool over = true);
std::unique_ptr<BMessage> wheel_message(float delta_x, float delta_y);
std::unique_ptr<BMessage> activation_message(bool active);

// Hands an input message to its view's hook; false for any other message. With the
// window locked, on its message thread.
bool dispatch_input(WindowCore& core, BWindow& window, BMessage* message);

}  // namespace standin
