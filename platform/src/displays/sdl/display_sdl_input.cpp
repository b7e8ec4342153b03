// The host's keyboard and mouse as the platform's input messages; the raw key table.
#include "displays/sdl/display_sdl_input.h"

#include "server/server.h"
#include "server/server_input.h"

#include <InterfaceDefs.h>

#include <cstring>

namespace standin {

namespace {

// A host key: its raw key number on the platform's PC keyboard, and the character it gives
// whatever the layout (0: none of its own; the layout's text, if any, comes from the host).
struct KeyEntry {
  // A scancode names the key's physical place, so the table holds for every host keyboard layout.
  SDL_Scancode scancode;
  // Also the index into fKeyBytes, which has 128 entries and is read in key() without a range
  // check: a new entry must stay below 0x80.
  uint8 raw;
  // Non-zero also decides the path in key(): the press is sent at once instead of waiting for a
  // text event.
  uint8 special;
};

constexpr KeyEntry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, B_ESCAPE},
    {SDL_SCANCODE_F1, 0x02, B_FUNCTION_KEY},
    {SDL_SCANCODE_F2, 0x03, B_FUNCTION_KEY},
    {SDL_SCANCODE_F3, 0x04, B_FUNCTION_KEY},
    {SDL_SCANCODE_F4, 0x05, B_FUNCTION_KEY},
    {SDL_SCANCODE_F5, 0x06, B_FUNCTION_KEY},
    {SDL_SCANCODE_F6, 0x07, B_FUNCTION_KEY},
    {SDL_SCANCODE_F7, 0x08, B_FUNCTION_KEY},
    {SDL_SCANCODE_F8, 0x09, B_FUNCTION_KEY},
    {SDL_SCANCODE_F9, 0x0a, B_FUNCTION_KEY},
    {SDL_SCANCODE_F10, 0x0b, B_FUNCTION_KEY},
    {SDL_SCANCODE_F11, 0x0c, B_FUNCTION_KEY},
    {SDL_SCANCODE_F12, 0x0d, B_FUNCTION_KEY},
    {SDL_SCANCODE_PRINTSCREEN, 0x0e, B_FUNCTION_KEY},
    {SDL_SCANCODE_SCROLLLOCK, 0x0f, B_FUNCTION_KEY},
    {SDL_SCANCODE_PAUSE, 0x10, B_FUNCTION_KEY},
    {SDL_SCANCODE_GRAVE, 0x11, 0},
    {SDL_SCANCODE_1, 0x12, 0},
    {SDL_SCANCODE_2, 0x13, 0},
    {SDL_SCANCODE_3, 0x14, 0},
    {SDL_SCANCODE_4, 0x15, 0},
    {SDL_SCANCODE_5, 0x16, 0},
    {SDL_SCANCODE_6, 0x17, 0},
    {SDL_SCANCODE_7, 0x18, 0},
    {SDL_SCANCODE_8, 0x19, 0},
    {SDL_SCANCODE_9, 0x1a, 0},
    {SDL_SCANCODE_0, 0x1b, 0},
    {SDL_SCANCODE_MINUS, 0x1c, 0},
    {SDL_SCANCODE_EQUALS, 0x1d, 0},
    {SDL_SCANCODE_BACKSPACE, 0x1e, B_BACKSPACE},
    {SDL_SCANCODE_INSERT, 0x1f, B_INSERT},
    {SDL_SCANCODE_HOME, 0x20, B_HOME},
    {SDL_SCANCODE_PAGEUP, 0x21, B_PAGE_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x22, 0},
    {SDL_SCANCODE_KP_DIVIDE, 0x23, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 0x24, 0},
    {SDL_SCANCODE_KP_MINUS, 0x25, 0},
    {SDL_SCANCODE_TAB, 0x26, B_TAB},
    {SDL_SCANCODE_Q, 0x27, 0},
    {SDL_SCANCODE_W, 0x28, 0},
    {SDL_SCANCODE_E, 0x29, 0},
    {SDL_SCANCODE_R, 0x2a, 0},
    {SDL_SCANCODE_T, 0x2b, 0},
    {SDL_SCANCODE_Y, 0x2c, 0},
    {SDL_SCANCODE_U, 0x2d, 0},
    {SDL_SCANCODE_I, 0x2e, 0},
    {SDL_SCANCODE_O, 0x2f, 0},
    {SDL_SCANCODE_P, 0x30, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0x31, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0x32, 0},
    {SDL_SCANCODE_BACKSLASH, 0x33, 0},
    {SDL_SCANCODE_DELETE, 0x34, B_DELETE},
    {SDL_SCANCODE_END, 0x35, B_END},
    {SDL_SCANCODE_PAGEDOWN, 0x36, B_PAGE_DOWN},
    {SDL_SCANCODE_KP_7, 0x37, 0},
    {SDL_SCANCODE_KP_8, 0x38, 0},
    {SDL_SCANCODE_KP_9, 0x39, 0},
    {SDL_SCANCODE_KP_PLUS, 0x3a, 0},
    {SDL_SCANCODE_CAPSLOCK, 0x3b, 0},
    {SDL_SCANCODE_A, 0x3c, 0},
    {SDL_SCANCODE_S, 0x3d, 0},
    {SDL_SCANCODE_D, 0x3e, 0},
    {SDL_SCANCODE_F, 0x3f, 0},
    {SDL_SCANCODE_G, 0x40, 0},
    {SDL_SCANCODE_H, 0x41, 0},
    {SDL_SCANCODE_J, 0x42, 0},
    {SDL_SCANCODE_K, 0x43, 0},
    {SDL_SCANCODE_L, 0x44, 0},
    {SDL_SCANCODE_SEMICOLON, 0x45, 0},
    {SDL_SCANCODE_APOSTROPHE, 0x46, 0},
    {SDL_SCANCODE_RETURN, 0x47, B_ENTER},
    {SDL_SCANCODE_KP_4, 0x48, 0},
    {SDL_SCANCODE_KP_5, 0x49, 0},
    {SDL_SCANCODE_KP_6, 0x4a, 0},
    {SDL_SCANCODE_LSHIFT, 0x4b, 0},
    {SDL_SCANCODE_Z, 0x4c, 0},
    {SDL_SCANCODE_X, 0x4d, 0},
    {SDL_SCANCODE_C, 0x4e, 0},
    {SDL_SCANCODE_V, 0x4f, 0},
    {SDL_SCANCODE_B, 0x50, 0},
    {SDL_SCANCODE_N, 0x51, 0},
    {SDL_SCANCODE_M, 0x52, 0},
    {SDL_SCANCODE_COMMA, 0x53, 0},
    {SDL_SCANCODE_PERIOD, 0x54, 0},
    {SDL_SCANCODE_SLASH, 0x55, 0},
    {SDL_SCANCODE_RSHIFT, 0x56, 0},
    {SDL_SCANCODE_UP, 0x57, B_UP_ARROW},
    {SDL_SCANCODE_KP_1, 0x58, 0},
    {SDL_SCANCODE_KP_2, 0x59, 0},
    {SDL_SCANCODE_KP_3, 0x5a, 0},
    {SDL_SCANCODE_KP_ENTER, 0x5b, B_ENTER},
    {SDL_SCANCODE_LCTRL, 0x5c, 0},
    {SDL_SCANCODE_LALT, 0x5d, 0},
    {SDL_SCANCODE_SPACE, 0x5e, B_SPACE},
    {SDL_SCANCODE_RALT, 0x5f, 0},
    {SDL_SCANCODE_RCTRL, 0x60, 0},
    {SDL_SCANCODE_LEFT, 0x61, B_LEFT_ARROW},
    {SDL_SCANCODE_DOWN, 0x62, B_DOWN_ARROW},
    {SDL_SCANCODE_RIGHT, 0x63, B_RIGHT_ARROW},
    {SDL_SCANCODE_KP_0, 0x64, 0},
    {SDL_SCANCODE_KP_PERIOD, 0x65, 0},
    {SDL_SCANCODE_LGUI, 0x66, 0},
    {SDL_SCANCODE_RGUI, 0x67, 0},
    {SDL_SCANCODE_APPLICATION, 0x68, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x69, 0},
};

// Null for a key the table lacks; key() then sends no key message for it. The search is linear and
// takes the first match, so a scancode listed twice would use its earlier entry.
const KeyEntry* find_key(SDL_Scancode scancode) {
  for (const KeyEntry& entry : kKeys) {
    if (entry.scancode == scancode)
      return &entry;
  }
  return nullptr;
}

// The host's Alt keys are the platform's Command keys and its Windows keys the Option
// keys; Ctrl is Control, an ordinary modifier.
uint32 platform_modifiers(Uint16 mod) {
  uint32 modifiers = 0;
  if (mod & KMOD_SHIFT)
    modifiers |= B_SHIFT_KEY;
  if (mod & KMOD_ALT)
    modifiers |= B_COMMAND_KEY;
  if (mod & KMOD_CTRL)
    modifiers |= B_CONTROL_KEY;
  if (mod & KMOD_CAPS)
    modifiers |= B_CAPS_LOCK;
  if (mod & KMOD_GUI)
    modifiers |= B_OPTION_KEY;
  return modifiers;
}

// Zero for a button the platform has no counterpart for here, such as the side buttons; button()
// drops those events.
uint32 platform_button(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return B_PRIMARY_MOUSE_BUTTON;
    case SDL_BUTTON_RIGHT:
      return B_SECONDARY_MOUSE_BUTTON;
    case SDL_BUTTON_MIDDLE:
      return B_TERTIARY_MOUSE_BUTTON;
    default:
      return 0;
  }
}

// The key's character when the host sent no text for it: Control with a letter gives the
// control character, other ASCII keys their own character (in upper case with Shift or
// Caps Lock for letters).
std::string fallback_bytes(SDL_Keycode sym, uint32 modifiers) {
  // SDL gives keys without a character, such as Shift or the keypad's, codes far above ASCII, so
  // they end here with no bytes.
  if (sym <= 0 || sym >= 0x7f)
    return "";
  const bool letter = sym >= 'a' && sym <= 'z';
  // Control wins over Shift and Caps Lock: Control with 'c' is 0x63 & 0x1f = 0x03, whatever the
  // other two are.
  if (letter && (modifiers & B_CONTROL_KEY))
    return std::string(1, static_cast<char>(sym & 0x1f));
  if (sym < 0x20)
    return "";
  char c = static_cast<char>(sym);
  // SDL names letter keys by their lower-case character. Shift and Caps Lock cancel each other, so
  // the letter is raised only when exactly one of them is on.
  if (letter && ((modifiers & B_SHIFT_KEY) != 0) != ((modifiers & B_CAPS_LOCK) != 0))
    c = static_cast<char>(c - 'a' + 'A');
  return std::string(1, c);
}

// Turns a place in the host window into screen coordinates: x 20 with frame.left 100 becomes 120,
// while in full screen it is taken as 20. SDL's mouse events carry no modifiers, so the current
// state is asked for.
MouseInput mouse_at(int x, int y, uint32 buttons, const InputTarget& target) {
  MouseInput mouse;
  mouse.x = target.full_screen ? x : target.frame.left + x;
  mouse.y = target.full_screen ? y : target.frame.top + y;
  mouse.buttons = buttons;
  mouse.modifiers = platform_modifiers(static_cast<Uint16>(SDL_GetModState()));
  return mouse;
}

}  // namespace

bool SdlInput::handle(const SDL_Event& event, const InputTarget& target) {
  // Text is taken before the flush below: it belongs to the key down still waiting, which a flush
  // would send with its fallback character instead.
  if (event.type == SDL_TEXTINPUT) {
    text(event.text.text);
    return true;
  }
  // Any other event means that no text is coming for the waiting key. Sending that key first keeps
  // the messages in the order the host reported them, and it happens even for events that are then
  // refused with false.
  flush();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(event.key, target);
      return true;
    case SDL_MOUSEMOTION:
      mouse_moved(event.motion, target);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      button(event.button, target);
      return true;
    case SDL_MOUSEWHEEL:
      wheel(event.wheel, target);
      return true;
    default:
      return false;
  }
}

void SdlInput::flush() {
  if (!fPending)
    return;
  fPending = false;
  // text() fills the bytes before it flushes, so they are empty only where the host sent none, as
  // with Control and a letter. A raw_char is set only for ASCII keys; modifiers and locks go out
  // without bytes.
  if (fPendingKey.bytes.empty() && fPendingKey.raw_char > 0)
    fPendingKey.bytes = fallback_bytes(fPendingKey.raw_char, fPendingKey.modifiers);
  if (fPendingKey.key < fKeyBytes.size())
    fKeyBytes[fPendingKey.key] = fPendingKey.bytes;
  // The window is the one that was the target at the key down, even if the host window has since
  // come to show another.
  post(fPendingWindow, key_message(true, fPendingKey));
}

// The waiting key goes out first, so that it is not overtaken by the activation message.
void SdlInput::activated(const InputTarget& target, bool active) {
  flush();
  post(target.window, activation_message(active));
}

void SdlInput::key(const SDL_KeyboardEvent& event, const InputTarget& target) {
  const KeyEntry* entry = find_key(event.keysym.scancode);
  const uint32 modifiers = platform_modifiers(event.keysym.mod);
  // Done before the table lookup can return, so a key the table lacks still reports a modifier
  // change, and before the key message, so the window learns of the new modifiers first.
  update_modifiers(modifiers, target);
  if (entry == nullptr)
    return;
  KeyInput key;
  key.key = entry->raw;
  key.modifiers = modifiers;
  key.repeat = event.repeat != 0;
  const SDL_Keycode sym = event.keysym.sym;
  if (entry->special != 0) {
    key.bytes = std::string(1, static_cast<char>(entry->special));
    key.raw_char = entry->special;
  } else if (sym > 0 && sym < 0x7f) {
    key.raw_char = sym;
  }
  if (event.type == SDL_KEYUP) {
    // No text comes with a key up, so it repeats what the key down gave: 'A' typed with Shift is
    // released as 'A' even when Shift was let go first.
    if (entry->special == 0)
      key.bytes = fKeyBytes[entry->raw];
    post(target.window, key_message(false, key));
    return;
  }
  // Keys with a character of their own go at once; the others wait for the host's text,
  // and without one are keys without a character (modifiers, locks) or get the fallback.
  if (entry->special != 0) {
    fKeyBytes[entry->raw] = key.bytes;
    post(target.window, key_message(true, key));
    return;
  }
  // No earlier key can be overwritten here, because handle() has flushed before it calls this.
  fPending = true;
  fPendingWindow = target.window;
  fPendingKey = key;
}

// Only the first text after a key down is used, whole, even where it is several bytes of UTF-8.
// Text with no key waiting is dropped; empty text leaves the key waiting for the next flush.
void SdlInput::text(const char* text) {
  if (!fPending || text == nullptr || *text == '\0')
    return;
  fPendingKey.bytes = text;
  flush();
}

// The message carries both the new and the old state, so fModifiers may change only after it has
// been built.
void SdlInput::update_modifiers(uint32 modifiers, const InputTarget& target) {
  if (modifiers == fModifiers)
    return;
  post(target.window, modifiers_message(modifiers, fModifiers));
  fModifiers = modifiers;
}

// SDL also reports touches as mouse events under this id; they are ignored here and in button().
void SdlInput::mouse_moved(const SDL_MouseMotionEvent& event, const InputTarget& target) {
  if (event.which == SDL_TOUCH_MOUSEID)
    return;
  moved_to(event.x, event.y, target);
}

void SdlInput::pointer_at(int x, int y, bool inside, const InputTarget& target) {
  const InputTarget& told = fPointer.target;
  // The frame counts as well as the place: with x still 20, a window moved from left 100 to 150
  // puts the pointer at 170 instead of 120 on the screen.
  const bool same = fPointer.known && fPointer.x == x && fPointer.y == y &&
                    told.window == target.window && told.full_screen == target.full_screen &&
                    told.frame.left == target.frame.left && told.frame.top == target.frame.top &&
                    told.frame.right == target.frame.right &&
                    told.frame.bottom == target.frame.bottom;
  if (same)
    return;
  // A held button keeps the moves coming outside the window too, so a drag can go on there.
  if (inside || fButtons != 0) {
    moved_to(x, y, target);
    return;
  }
  fPointer = {true, x, y, target};
}

// Records the place before posting it, for pointer_at() to compare with and for button() to use as
// the place of the next click.
void SdlInput::moved_to(int x, int y, const InputTarget& target) {
  fPointer = {true, x, y, target};
  post(target.window, mouse_message(B_MOUSE_MOVED, mouse_at(x, y, fButtons, target)));
}

void SdlInput::button(const SDL_MouseButtonEvent& event, const InputTarget& target) {
  const uint32 bit = platform_button(event.button);
  if (bit == 0 || event.which == SDL_TOUCH_MOUSEID)
    return;
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  // Updated before the message is built: a press includes its own button and a release no longer
  // does. With left and right held, releasing left reports right alone.
  fButtons = down ? fButtons | bit : fButtons & ~bit;
  // The event's own place serves only while none is recorded, as at the start or after
  // forget_pointer().
  const int x = fPointer.known ? fPointer.x : event.x;
  const int y = fPointer.known ? fPointer.y : event.y;
  MouseInput mouse = mouse_at(x, y, fButtons, target);
  mouse.clicks = event.clicks;
  post(target.window, mouse_message(down ? B_MOUSE_DOWN : B_MOUSE_UP, mouse));
}

// The host counts away from the user as positive, the platform towards the user.
void SdlInput::wheel(const SDL_MouseWheelEvent& event, const InputTarget& target) {
  // A flipped host reports the opposite sign, which this undoes: preciseY 1 normally and -1 when
  // flipped both give -1 for the platform. The horizontal value keeps the host's direction. The
  // precise values keep the fractions of smooth scrolling.
  const float sign = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
  post(target.window, wheel_message(sign * event.preciseX, -sign * event.preciseY));
}

// Every input message leaves through here and is only queued, so the SDL thread does not wait for
// the window to handle it.
void SdlInput::post(int32 window, std::unique_ptr<BMessage> message) {
  fServer.messages().post(window, std::move(message));
}

}  // namespace standin
