#include "window/ZelvoView.h"

#include "events/ZelvoEvents.h"
#include "window/PictureArea.h"
#include "window/Utf8Cut.h"
#include "window/ZelvoWindow.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Window.h>

#include <cmath>
#include <cstring>

// Whole bytes of a UTF-8 text that fit into `size` - 1 bytes, a character never cut.
static void CopyCharacter(char* out, size_t size, const char* bytes, int32 numBytes) {
  const size_t length = Utf8Cut(bytes, numBytes > 0 ? size_t(numBytes) : 0, size - 1);
  memcpy(out, bytes, length);
  out[length] = '\0';
}

// A null message or an absent field reads as 0, so callers need no check of their own.
static int32 Int32Field(const BMessage* message, const char* name) {
  int32 value = 0;
  if (message != nullptr)
    message->FindInt32(name, &value);
  return value;
}

static int64 When(const BMessage* message) {
  int64 when = 0;
  if (message != nullptr)
    message->FindInt64("when", &when);
  return when;
}

ZelvoView::ZelvoView(BRect frame) : BView(frame, "", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

// Null while the view is in no window or the window is handling no message; the message stays the
// window's, so nothing may keep the pointer.
const BMessage* ZelvoView::Current() const {
  return Window() != nullptr ? Window()->CurrentMessage() : nullptr;
}

void ZelvoView::KeyDown(const char* bytes, int32 numBytes) {
  PushKey(ZELVO_KEY_DOWN, bytes, numBytes);
}

void ZelvoView::KeyUp(const char* bytes, int32 numBytes) {
  PushKey(ZELVO_KEY_UP, bytes, numBytes);
}

void ZelvoView::PushKey(int32 type, const char* bytes, int32 numBytes) {
  const BMessage* message = Current();
  zelvo_event event = {};
  event.type = type;
  event.when = When(message);
  event.key = Int32Field(message, "key");
  event.modifiers = uint32(Int32Field(message, "modifiers"));
  event.repeat = type == ZELVO_KEY_DOWN && Int32Field(message, "be:key_repeat") > 0 ? 1 : 0;
  // Without bytes, as for unmapped keys, the text stays empty from the initialiser above.
  if (bytes != nullptr)
    CopyCharacter(event.bytes, sizeof event.bytes, bytes, numBytes);
  ZelvoEvents::Default().Push(event);
}

// A button held keeps the mouse messages coming when the pointer leaves the view, so
// that a drag is followed outside the picture too.
void ZelvoView::MouseDown(BPoint where) {
  SetEventMask(B_POINTER_EVENTS);
  PushMouse(ZELVO_MOUSE_DOWN, where);
}

void ZelvoView::MouseUp(BPoint where) {
  // Releasing one of two held buttons keeps the mask, so the drag is still followed until the last
  // goes up.
  if (Int32Field(Current(), "buttons") == 0)
    SetEventMask(0);
  PushMouse(ZELVO_MOUSE_UP, where);
}

void ZelvoView::MouseMoved(BPoint where, uint32, const BMessage*) {
  PushMouse(ZELVO_MOUSE_MOVE, where);
}

// The view covers the window, which in full screen is the screen with the picture centred
// on it, as the drawing places it at the window's scale; positions are in the pixels of the
// picture the window is laid out for.
void ZelvoView::PushMouse(int32 type, BPoint where) {
  const BMessage* message = Current();
  const BRect bounds = Window()->Bounds();
  const ZelvoWindow* window = static_cast<const ZelvoWindow*>(Window());
  const ScalePair scale = window->Scale();
  const clipping_rect picture =
      PictureArea({0, 0, int32(std::ceil(bounds.Width())), int32(std::ceil(bounds.Height()))},
                  window->PictureWidth() * scale.x, window->PictureHeight() * scale.y);
  zelvo_event event = {};
  event.type = type;
  event.when = When(message);
  event.x = PicturePixel(int32(std::floor(where.x)) - picture.left, scale.x);
  event.y = PicturePixel(int32(std::floor(where.y)) - picture.top, scale.y);
  event.buttons = uint32(Int32Field(message, "buttons"));
  event.modifiers = uint32(Int32Field(message, "modifiers"));
  if (type == ZELVO_MOUSE_DOWN)
    event.clicks = Int32Field(message, "clicks");
  ZelvoEvents::Default().Push(event);
}

void ZelvoView::PushWheel(const BMessage* message) {
  zelvo_event event = {};
  event.type = ZELVO_WHEEL;
  event.when = When(message);
  message->FindFloat("be:wheel_delta_x", &event.wheel_x);
  message->FindFloat("be:wheel_delta_y", &event.wheel_y);
  ZelvoEvents::Default().Push(event);
}

void ZelvoView::WindowActivated(bool active) {
  zelvo_event event = {};
  event.type = active ? ZELVO_FOCUS_GAINED : ZELVO_FOCUS_LOST;
  event.when = When(Current());
  ZelvoEvents::Default().Push(event);
}

void ZelvoView::MessageReceived(BMessage* message) {
  switch (message->what) {
    case B_UNMAPPED_KEY_DOWN:
      // PushKey still finds the key code, since this message is the window's current one.
      PushKey(ZELVO_KEY_DOWN, nullptr, 0);
      break;
    case B_UNMAPPED_KEY_UP:
      PushKey(ZELVO_KEY_UP, nullptr, 0);
      break;
    case B_MODIFIERS_CHANGED:
      ZelvoEvents::Default().SetModifiers(uint32(Int32Field(message, "modifiers")));
      break;
    case B_MOUSE_WHEEL_CHANGED:
      PushWheel(message);
      break;
    default:
      BView::MessageReceived(message);
      break;
  }
}
