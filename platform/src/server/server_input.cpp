// Input messages, and their dispatch on a window's message thread to the view that gets them.
#include "server/server_input.h"

#include "server/server.h"

#include <OS.h>
#include <View.h>

#include <cctype>
#include <cstring>

namespace standin {

namespace {

// Modifier bits a shortcut is matched on.
constexpr uint32 kShortcutModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;
// The server's mark on a mouse message for a window the pointer is not over; the views'
// hooks get the message without it.
constexpr const char* kOutside = "standin:outside";

// Gives key_message its "raw_char" when the key input brings none: the first byte in lower case,
// so "A" gives 'a' (97), and empty text gives 0. The cast matters because std::tolower is
// undefined for negative values, which a plain char above 127 may be.
int32 default_raw_char(const std::string& bytes) {
  if (bytes.empty())
    return 0;
  return std::tolower(static_cast<unsigned char>(bytes[0]));
}

// Makes `message` the window's current message while a hook runs.
class Current {
 public:
  // Keeps the pointer that was current before, so a dispatch nested inside a hook puts the outer
  // message back when it ends, on every way out of the scope.
  Current(WindowCore& core, BMessage* message) : fCore(core), fPrevious(core.current) {
    core.current = message;
  }
  ~Current() { fCore.current = fPrevious; }
  // A copy would restore the previous message a second time, when it may no longer be the right
  // one.
  Current(const Current&) = delete;
  Current& operator=(const Current&) = delete;

 private:
  WindowCore& fCore;
  BMessage* fPrevious;
};

// A view's frame in the window now: one that follows all sides grows with the window,
// as it does when the window goes full screen.
BRect frame_now(const WindowCore& core, const BWindow& window, const BView& view) {
  BRect frame = view.Frame();
  if (view.ResizingMode() != B_FOLLOW_ALL_SIDES)
    return frame;
  // The growth is the window's present size less the size in core.frame. A view with right edge
  // 639, in a window whose core.frame is 639 wide and whose bounds are now 1023 wide, ends at 639
  // + 1023 - 639 = 1023.
  const BRect bounds = window.Bounds();
  frame.right += bounds.Width() - static_cast<float>(core.frame.right - core.frame.left);
  frame.bottom += bounds.Height() - static_cast<float>(core.frame.bottom - core.frame.top);
  return frame;
}

// All four edges count as inside, so views that share an edge both contain it, and the search
// order in view_at decides between them.
bool contains(BRect r, BPoint p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// The topmost view under a point of the window.
BView* view_at(const WindowCore& core, const BWindow& window, BPoint point) {
  // Goes from the back of the list, so where views overlap the later child wins. Null means the
  // point is on no child.
  for (auto view = core.children.rbegin(); view != core.children.rend(); ++view) {
    if (contains(frame_now(core, window, **view), point))
      return *view;
  }
  return nullptr;
}

// A view that asked for pointer events outside its bounds.
BView* pointer_listener(const WindowCore& core) {
  for (BView* view : core.children) {
    if (view->EventMask() & B_POINTER_EVENTS)
      return view;
  }
  return nullptr;
}

// The message as `view` gets it: "where" in its coordinates.
void call_mouse_hook(WindowCore& core, const BWindow& window, BView& view, const BMessage& message,
                     BPoint in_window, uint32 transit) {
  const BRect frame = frame_now(core, window, view);
  const BPoint where(in_window.x - frame.left, in_window.y - frame.top);
  // Works on a copy because dispatch_mouse may send one message to two views, each needing its own
  // "where". Adding to the original would append a second value, and FindPoint would still return
  // the first.
  BMessage local(message);
  local.RemoveName(kOutside);
  local.AddPoint("where", where);
  local.AddPoint("be:view_where", where);
  if (message.what == B_MOUSE_MOVED)
    local.AddInt32("be:transit", static_cast<int32>(transit));
  // Declared after the copy, so it is destroyed first and core.current does not keep pointing at a
  // dead local.
  Current current(core, &local);
  switch (message.what) {
    case B_MOUSE_DOWN:
      view.MouseDown(where);
      break;
    case B_MOUSE_UP:
      view.MouseUp(where);
      break;
    default:
      view.MouseMoved(where, transit, nullptr);
      break;
  }
}

// Picks the view under the pointer or, failing that, a listener for pointer events. Moves also
// update core.pointer_view, from which the next move works out whether a view was entered or left.
void dispatch_mouse(WindowCore& core, BWindow& window, BMessage* message) {
  BPoint screen;
  if (message->FindPoint("screen_where", &screen) != B_OK)
    return;
  const BRect frame = window.Frame();
  // The window's origin is taken off the screen position: with the window at (100, 50), a pointer
  // at (130, 70) is at (30, 20) in it.
  const BPoint in_window(screen.x - frame.left, screen.y - frame.top);
  bool outside = false;
  message->FindBool(kOutside, &outside);
  BView* under = outside ? nullptr : view_at(core, window, in_window);
  BView* target = under != nullptr ? under : pointer_listener(core);
  // Buttons go to the target alone and leave core.pointer_view as it was; the transit passed here
  // is not used for them.
  if (message->what != B_MOUSE_MOVED) {
    if (target != nullptr)
      call_mouse_hook(core, window, *target, *message, in_window, B_INSIDE_VIEW);
    return;
  }
  BView* previous = core.pointer_view;
  // Stored before any hook runs, and null when no child is under the pointer, so the next move
  // compares with this one.
  core.pointer_view = under;
  // The view just left hears of it here unless it is also the target; then the call at the end
  // tells it, and it gets one call instead of two.
  if (previous != nullptr && previous != under && previous != target)
    call_mouse_hook(core, window, *previous, *message, in_window, B_EXITED_VIEW);
  if (target == nullptr)
    return;
  // For a listener that is not under the pointer, the first move off it gives B_EXITED_VIEW, as
  // previous is still that view. The next move finds previous null and gives B_OUTSIDE_VIEW.
  uint32 transit;
  if (target == under)
    transit = previous == under ? B_INSIDE_VIEW : B_ENTERED_VIEW;
  else
    transit = previous == target ? B_EXITED_VIEW : B_OUTSIDE_VIEW;
  call_mouse_hook(core, window, *target, *message, in_window, transit);
}

// Command with a key is the window's shortcut when it has one: its message is posted
// (once, not on repeats) and no view sees the key.
bool take_shortcut(WindowCore& core, const BMessage& message) {
  int32 modifiers = 0;
  int32 raw_char = 0;
  if (message.FindInt32("modifiers", &modifiers) != B_OK || !(modifiers & B_COMMAND_KEY))
    return false;
  if (message.FindInt32("raw_char", &raw_char) != B_OK)
    return false;
  int32 repeat = 0;
  const bool repeated = message.FindInt32("be:key_repeat", &repeat) == B_OK && repeat > 0;
  // The mask drops bits such as caps lock, which would otherwise spoil the match. A repeat is
  // passed with send false: nothing is posted, but a match still returns true and the key is
  // consumed.
  return Server::get().messages().press_shortcut(
      core, static_cast<uint32>(raw_char), static_cast<uint32>(modifiers) & kShortcutModifiers,
      !repeated);
}

void dispatch_key(WindowCore& core, BWindow& window, BMessage* message) {
  // Tried before the focus is looked at, so a shortcut works with any view focused or none. Only
  // presses are tried; a release goes on to the focus.
  if (message->what == B_KEY_DOWN && take_shortcut(core, *message))
    return;
  BView* focus = core.focus;
  Current current(core, message);
  if (focus == nullptr) {
    window.MessageReceived(message);
    return;
  }
  // The empty default keeps strlen valid when the message has no "bytes". The count is in bytes,
  // not characters: a two-byte UTF-8 character gives 2.
  const char* bytes = "";
  message->FindString("bytes", &bytes);
  const int32 count = static_cast<int32>(std::strlen(bytes));
  if (message->what == B_KEY_DOWN)
    focus->KeyDown(bytes, count);
  else
    focus->KeyUp(bytes, count);
}

// Serves wheel, modifier and unmapped key messages, so the wheel follows the focus and not the
// view under the pointer.
void dispatch_to_focus(WindowCore& core, BWindow& window, BMessage* message) {
  Current current(core, message);
  if (core.focus != nullptr)
    core.focus->MessageReceived(message);
  else
    window.MessageReceived(message);
}

// Tells each child in list order, whether or not it has the focus.
void dispatch_activation(WindowCore& core, BMessage* message) {
  bool active = false;
  message->FindBool("active", &active);
  Current current(core, message);
  for (BView* view : core.children)
    view->WindowActivated(active);
}

}  // namespace

// Empty text makes the key unmapped, which decides both the message code and whether the character
// fields are added.
std::unique_ptr<BMessage> key_message(bool down, const KeyInput& key) {
  const bool mapped = !key.bytes.empty();
  auto message = std::make_unique<BMessage>(
      mapped ? (down ? B_KEY_DOWN : B_KEY_UP) : (down ? B_UNMAPPED_KEY_DOWN : B_UNMAPPED_KEY_UP));
  message->AddInt64("when", system_time());
  message->AddInt32("key", static_cast<int32>(key.key));
  message->AddInt32("modifiers", static_cast<int32>(key.modifiers));
  if (mapped) {
    message->AddInt8("byte", static_cast<int8>(key.bytes[0]));
    message->AddString("bytes", key.bytes.c_str());
    // A negative raw_char in the input means none was given; 0 and above are taken as they are.
    message->AddInt32("raw_char", key.raw_char >= 0 ? key.raw_char : default_raw_char(key.bytes));
  }
  // Left out on first presses and on releases; take_shortcut reads its absence as no repeat.
  if (down && key.repeat)
    message->AddInt32("be:key_repeat", 1);
  return message;
}

std::unique_ptr<BMessage> modifiers_message(uint32 modifiers, uint32 old_modifiers) {
  auto message = std::make_unique<BMessage>(B_MODIFIERS_CHANGED);
  message->AddInt64("when", system_time());
  message->AddInt32("modifiers", static_cast<int32>(modifiers));
  message->AddInt32("be:old_modifiers", static_cast<int32>(old_modifiers));
  return message;
}

std::unique_ptr<BMessage> mouse_message(uint32 what, const MouseInput& mouse, bool over) {
  auto message = std::make_unique<BMessage>(what);
  // Added only when the pointer is elsewhere, so a message without the mark counts as over the
  // window.
  if (!over)
    message->AddBool(kOutside, true);
  message->AddInt64("when", system_time());
  message->AddPoint("screen_where",
                    BPoint(static_cast<float>(mouse.x), static_cast<float>(mouse.y)));
  message->AddInt32("buttons", static_cast<int32>(mouse.buttons));
  message->AddInt32("modifiers", static_cast<int32>(mouse.modifiers));
  if (what == B_MOUSE_DOWN)
    message->AddInt32("clicks", mouse.clicks);
  return message;
}

std::unique_ptr<BMessage> wheel_message(float delta_x, float delta_y) {
  auto message = std::make_unique<BMessage>(B_MOUSE_WHEEL_CHANGED);
  message->AddInt64("when", system_time());
  message->AddFloat("be:wheel_delta_x", delta_x);
  message->AddFloat("be:wheel_delta_y", delta_y);
  return message;
}

std::unique_ptr<BMessage> activation_message(bool active) {
  auto message = std::make_unique<BMessage>(B_WINDOW_ACTIVATED);
  message->AddInt64("when", system_time());
  message->AddBool("active", active);
  return message;
}

// True means the message was an input message, even if no view took it. The message loop calls the
// window's MessageReceived itself only on false.
bool dispatch_input(WindowCore& core, BWindow& window, BMessage* message) {
  switch (message->what) {
    case B_KEY_DOWN:
    case B_KEY_UP:
      dispatch_key(core, window, message);
      return true;
    case B_UNMAPPED_KEY_DOWN:
    case B_UNMAPPED_KEY_UP:
    case B_MODIFIERS_CHANGED:
    case B_MOUSE_WHEEL_CHANGED:
      dispatch_to_focus(core, window, message);
      return true;
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_MOUSE_MOVED:
      dispatch_mouse(core, window, message);
      return true;
    case B_WINDOW_ACTIVATED:
      dispatch_activation(core, message);
      return true;
    default:
      return false;
  }
}

}  // namespace standin
