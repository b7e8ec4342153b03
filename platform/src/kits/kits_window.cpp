// The window: its life and message thread, its place, title, look and feel, its views and
// messages, and its Quit, which waits for its loop's thread where another thread asks.
#include "kits/kits.h"
#include "server/server_rules.h"

#include <View.h>
#include <Window.h>

#include <algorithm>
#include <thread>

namespace {

// The look and feel a window type stands for.
window_look look_of_type(window_type type) {
  switch (type) {
    case B_MODAL_WINDOW:
      return B_MODAL_WINDOW_LOOK;
    case B_DOCUMENT_WINDOW:
      return B_DOCUMENT_WINDOW_LOOK;
    case B_BORDERED_WINDOW:
      return B_BORDERED_WINDOW_LOOK;
    case B_FLOATING_WINDOW:
      return B_FLOATING_WINDOW_LOOK;
    // Types without a look of their own, the plain titled window among them, get the titled one.
    default:
      return B_TITLED_WINDOW_LOOK;
  }
}

// Document and bordered windows differ from a titled one in look only, so they fall to the normal
// feel here.
window_feel feel_of_type(window_type type) {
  switch (type) {
    case B_MODAL_WINDOW:
      return B_MODAL_APP_WINDOW_FEEL;
    case B_FLOATING_WINDOW:
      return B_FLOATING_APP_WINDOW_FEEL;
    default:
      return B_NORMAL_WINDOW_FEEL;
  }
}

// An enum can carry a number cast from elsewhere; one that matches no case drops out of the switch
// and is refused by SetLook.
bool known_look(window_look look) {
  switch (look) {
    case B_TITLED_WINDOW_LOOK:
    case B_MODAL_WINDOW_LOOK:
    case B_FLOATING_WINDOW_LOOK:
    case B_DOCUMENT_WINDOW_LOOK:
    case B_NO_BORDER_WINDOW_LOOK:
    case B_BORDERED_WINDOW_LOOK:
      return true;
  }
  return false;
}

bool known_feel(window_feel feel) {
  switch (feel) {
    case B_NORMAL_WINDOW_FEEL:
    case B_MODAL_APP_WINDOW_FEEL:
    case B_FLOATING_APP_WINDOW_FEEL:
    case B_FLOATING_ALL_WINDOW_FEEL:
      return true;
  }
  return false;
}

}  // namespace

using standin::server;

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BWindow(frame, title, look_of_type(type), feel_of_type(type), flags, workspace) {}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32,
                 uint32) {
  // The core gets the shared looper state, not a reference into the window, so that state can
  // outlive this object.
  fCore = server().windows().add(this, title, look, feel, standin::to_clipping(frame),
                                 SharedLooperState());
}

BWindow::~BWindow() {
  standin::LooperCore& looper = LooperState();
  // Quit sets `quitting` before it deletes, so only a direct delete of a window whose loop runs is
  // reported. The destruction then goes on all the same.
  if (looper.running.load() && !looper.quitting.load()) {
    standin::report_rule(standin::Rule::deleted_running_looper,
                         "delete of window '" + fCore->title + "' (BWindow::~BWindow)");
  }
  // The lock is recursive, so this also works when Quit already holds it; the Unlock below gives
  // back just this one level.
  Lock();
  server().windows().hide(*fCore);
  server().windows().destroy(*fCore);
  // The window owns the views added to it.
  for (BView* child : fCore->children)
    delete child;
  fCore->children.clear();
  Unlock();
  server().messages().end_loop(*fCore);
}

void BWindow::MessageReceived(BMessage* message) {
  // The last stop for a message no view or subclass handled; a null message is logged with code 0.
  server().log().add({standin::Event::base_message, fCore->id, message ? message->what : 0});
}

bool BWindow::QuitRequested() {
  return true;
}

void BWindow::Show() {
  server().messages().start_loop(fCore);
  server().windows().show(fCore);
}

// The deletion is logged here, before any destructor runs: a subclass's destructor may end
// the process.
void BWindow::Quit() {
  standin::LooperCore& looper = LooperState();
  if (!IsLocked()) {
    standin::report_rule(standin::Rule::quit_without_lock,
                         "BWindow::Quit of window '" + fCore->title + "'");
    Lock();
  }
  // Both copies are needed because `delete this`, here or on the loop's thread, destroys the
  // members they come from, while the lock and the core are still used afterwards.
  const std::shared_ptr<standin::LooperCore> keep = SharedLooperState();
  const std::shared_ptr<standin::WindowCore> core = fCore;
  const bool own_thread = looper.loop_thread.load() == std::this_thread::get_id();
  // With no loop running, or on the loop's own thread, the window is deleted right here. Any other
  // caller has to leave that to the loop's thread, since the loop may be using the window.
  if (!looper.running.load() || own_thread) {
    // Must come before the delete, or the destructor would report a running loop.
    looper.quitting.store(true);
    server().log().add({standin::Event::destroyed, core->id});
    server().windows().forget(*core);
    delete this;
    if (!own_thread)
      keep->unlock_all();
    return;
  }
  // The loop's thread deletes the window; it needs the lock for that.
  keep->unlock_all();
  // From here on use only `core` and `keep`: once the quit is posted, the window may be gone at
  // any moment.
  server().messages().post_quit(*core);
  std::unique_lock<std::mutex> ended(keep->ended_mutex);
  // Testing the flag covers both a loop that ended before this wait began and a wake-up without
  // cause.
  keep->ended_cv.wait(ended, [&] { return keep->ended; });
}

void BWindow::Hide() {
  Lock();
  server().windows().hide(*fCore);
  Unlock();
}

bool BWindow::IsHidden() const {
  return !server().windows().shown_of(*fCore);
}

BRect BWindow::Bounds() const {
  const clipping_rect f = server().windows().frame_of(*fCore);
  // Edges are inclusive, so the right edge is the width less one: a frame from 100 to 739 gives 0
  // to 639.
  return BRect(0, 0, static_cast<float>(f.right - f.left), static_cast<float>(f.bottom - f.top));
}

BRect BWindow::Frame() const {
  return standin::to_brect(server().windows().frame_of(*fCore));
}

BRect BWindow::DecoratorFrame() const {
  return standin::to_brect(server().windows().decorator_frame_of(*fCore));
}

const char* BWindow::Title() const {
  return fCore->title.c_str();
}

// The second argument is ignored: a new view goes to the end of the list.
void BWindow::AddChild(BView* child, BView*) {
  if (child == nullptr)
    return;
  child->fWindow = this;
  fCore->children.push_back(child);
  // Colour and cursor set before the view had a window were kept in the view alone, so they are
  // passed to the server now.
  server().windows().set_view_color(*fCore, child->fViewColor);
  server().windows().add_view(*fCore, child, standin::to_clipping(child->fFrame),
                              child->fResizingMode == B_FOLLOW_ALL_SIDES);
  server().windows().set_view_cursor(*fCore, child, child->fNoCursor);
}

void BWindow::MoveTo(float x, float y) {
  server().windows().move(*fCore, standin::to_pixel(x), standin::to_pixel(y));
}

// A size below one pixel is one pixel. Views that follow all sides grow or shrink with the
// content.
void BWindow::ResizeTo(float width, float height) {
  // Sizes are right minus left, as in Bounds(): 639 means 640 pixels, and 0 means one. Negative
  // sizes are raised to 0.
  const int32 w = std::max<int32>(0, standin::to_pixel(width));
  const int32 h = std::max<int32>(0, standin::to_pixel(height));
  const clipping_rect before = server().windows().resize(*fCore, w, h);
  // Growth is measured against the old frame: from 100..739 to a width of 799 it is 799 - 639 =
  // 160. The 64-bit difference cannot overflow.
  const float dw = static_cast<float>(int64_t{w} - (int64_t{before.right} - before.left));
  const float dh = static_cast<float>(int64_t{h} - (int64_t{before.bottom} - before.top));
  for (BView* child : fCore->children) {
    if (child->fResizingMode != B_FOLLOW_ALL_SIDES)
      continue;
    // Only the far edges move, so the view keeps its position: 0..639 becomes 0..799 in the
    // example above.
    child->fFrame.right += dw;
    child->fFrame.bottom += dh;
  }
}

void BWindow::Sync() const {
  server().drawing().sync();
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message) {
  server().windows().add_shortcut(*fCore, key, modifiers, message);
}

status_t BWindow::PostMessage(uint32 what) {
  return server().messages().post(*fCore, std::make_unique<BMessage>(what));
}

status_t BWindow::PostMessage(BMessage* message) {
  if (message == nullptr)
    return B_BAD_VALUE;
  // Posts a copy, so the caller still owns its message and may reuse it at once.
  return server().messages().post(*fCore, std::make_unique<BMessage>(*message));
}

BMessage* BWindow::CurrentMessage() const {
  return fCore->current;
}

void BWindow::SetTitle(const char* title) {
  server().windows().set_title(*fCore, title);
}

status_t BWindow::SetLook(window_look look) {
  // An unknown value is refused before the server is asked, so the current look stays.
  if (!known_look(look))
    return B_BAD_VALUE;
  server().windows().set_look(*fCore, look);
  return B_OK;
}

window_look BWindow::Look() const {
  return server().windows().look_of(*fCore);
}

status_t BWindow::SetFeel(window_feel feel) {
  if (!known_feel(feel))
    return B_BAD_VALUE;
  server().windows().set_feel(*fCore, feel);
  return B_OK;
}

window_feel BWindow::Feel() const {
  return server().windows().feel_of(*fCore);
}
