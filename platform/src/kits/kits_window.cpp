// The application, window, view, screen and locker classes, on top of the server.
#include "server_rules.h"
#include "server.h"

#include <Application.h>
#include <DirectWindow.h>
#include <Locker.h>
#include <Looper.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

BApplication* be_app = nullptr;

namespace standin {

struct ApplicationQueue {
  std::string signature;
  std::mutex mutex;
  std::vector<BMessage> messages;
};

namespace {

// Float coordinates to whole pixels, held inside the int32 range.
int32 to_pixel(float v) {
  const long long p = std::llround(std::clamp(static_cast<double>(v), -2147483648.0, 2147483647.0));
  return static_cast<int32>(std::clamp<long long>(p, INT32_MIN, INT32_MAX));
}

clipping_rect to_clipping(BRect r) {
  return {to_pixel(r.left), to_pixel(r.top), to_pixel(r.right), to_pixel(r.bottom)};
}

BRect to_brect(clipping_rect r) {
  return BRect(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
               static_cast<float>(r.bottom));
}

Server& server() { return Server::get(); }

}  // namespace

}  // namespace standin

using standin::server;

// ---------------------------------------------------------------------------------------

BLooper::BLooper() : fLooper(std::make_shared<standin::LooperCore>()) {}

// A window's deletion is checked by BWindow, which knows whether its loop runs; the
// application's loop never runs here.
BLooper::~BLooper() = default;

bool BLooper::Lock() {
  fLooper->lock();
  return true;
}

void BLooper::Unlock() {
  if (fLooper->locked_by_caller()) fLooper->unlock();
}

bool BLooper::IsLocked() const { return fLooper->locked_by_caller(); }

void BLooper::Quit() {
  if (!IsLocked()) {
    standin::report_rule(standin::Rule::quit_without_lock, "BLooper::Quit");
    Lock();
  }
  fLooper->quitting.store(true);
  const std::shared_ptr<standin::LooperCore> looper = fLooper;
  delete this;
  looper->unlock_all();
}

thread_id BLooper::Thread() const { return fLooper->thread.load(); }

// ---------------------------------------------------------------------------------------

BApplication::BApplication(const char* signature) : BApplication(signature, nullptr) {}

BApplication::BApplication(const char* signature, status_t* error)
    : fInitStatus(server().connect()), fQueue(std::make_unique<standin::ApplicationQueue>()) {
  fQueue->signature = signature ? signature : "";
  be_app = this;
  if (error) *error = fInitStatus;
}

BApplication::~BApplication() {
  if (be_app == this) be_app = nullptr;
}

status_t BApplication::InitCheck() const { return fInitStatus; }

status_t BApplication::PostMessage(uint32 what) {
  BMessage message(what);
  return PostMessage(&message);
}

status_t BApplication::PostMessage(BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  std::lock_guard<std::mutex> lock(fQueue->mutex);
  fQueue->messages.push_back(*message);
  return B_OK;
}

const char* BApplication::Signature() const { return fQueue->signature.c_str(); }

// ---------------------------------------------------------------------------------------

BLocker::BLocker() = default;
BLocker::BLocker(const char*) {}
BLocker::~BLocker() = default;

bool BLocker::Lock() {
  fMutex.lock();
  return true;
}

void BLocker::Unlock() { fMutex.unlock(); }

// ---------------------------------------------------------------------------------------

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : fFrame(frame), fName(name ? name : ""), fResizingMode(resizingMode), fFlags(flags) {}

BView::~BView() = default;

void BView::SetViewColor(rgb_color color) {
  fViewColor = color;
  if (fWindow) server().set_view_color(fWindow->Core(), color);
}

void BView::SetViewColor(uchar red, uchar green, uchar blue, uchar alpha) {
  SetViewColor(rgb_color{red, green, blue, alpha});
}

rgb_color BView::ViewColor() const { return fViewColor; }

// ---------------------------------------------------------------------------------------

BWindow::BWindow(BRect frame, const char* title, window_type, uint32, uint32) {
  fCore = server().add_window(this, title, standin::to_clipping(frame), SharedLooperState());
}

BWindow::~BWindow() {
  standin::LooperCore& looper = LooperState();
  if (looper.running.load() && !looper.quitting.load()) {
    standin::report_rule(standin::Rule::deleted_running_looper,
                         "delete of window '" + fCore->title + "' (BWindow::~BWindow)");
  }
  Lock();
  server().hide(*fCore);
  server().destroy(*fCore);
  for (BView* child : fCore->children) delete child;
  fCore->children.clear();
  Unlock();
  {
    std::lock_guard<std::mutex> queue(fCore->queue_mutex);
    fCore->quit_thread = true;
    fCore->queue_cv.notify_all();
  }
  if (fCore->message_thread.joinable()) {
    if (fCore->message_thread.get_id() == std::this_thread::get_id()) fCore->message_thread.detach();
    else fCore->message_thread.join();
  }
}

void BWindow::MessageReceived(BMessage* message) {
  server().log({standin::Event::base_message, fCore->id, message ? message->what : 0});
}

bool BWindow::QuitRequested() { return true; }

void BWindow::Show() {
  {
    std::lock_guard<std::mutex> queue(fCore->queue_mutex);
    if (!fCore->message_thread.joinable()) {
      std::shared_ptr<standin::WindowCore> core = fCore;
      LooperState().running.store(true);
      fCore->message_thread = std::thread([core] { server().run_message_loop(core); });
    }
  }
  server().show(fCore);
}

// The deletion is logged here, before any destructor runs: a subclass's destructor may end
// the process.
void BWindow::Quit() {
  standin::LooperCore& looper = LooperState();
  if (!IsLocked()) {
    standin::report_rule(standin::Rule::quit_without_lock, "BWindow::Quit of window '" + fCore->title + "'");
    Lock();
  }
  const std::shared_ptr<standin::LooperCore> keep = SharedLooperState();
  const std::shared_ptr<standin::WindowCore> core = fCore;
  const bool own_thread = looper.loop_thread.load() == std::this_thread::get_id();
  if (!looper.running.load() || own_thread) {
    looper.quitting.store(true);
    server().log({standin::Event::destroyed, core->id});
    server().forget(*core);
    delete this;
    if (!own_thread) keep->unlock_all();
    return;
  }
  // The loop's thread deletes the window; it needs the lock for that.
  keep->unlock_all();
  server().post_quit(*core);
  std::unique_lock<std::mutex> ended(keep->ended_mutex);
  keep->ended_cv.wait(ended, [&] { return keep->ended; });
}

void BWindow::Hide() {
  Lock();
  server().hide(*fCore);
  Unlock();
}

bool BWindow::IsHidden() const { return !server().shown_of(*fCore); }

BRect BWindow::Bounds() const {
  const clipping_rect f = server().frame_of(*fCore);
  return BRect(0, 0, static_cast<float>(f.right - f.left), static_cast<float>(f.bottom - f.top));
}

BRect BWindow::Frame() const { return standin::to_brect(server().frame_of(*fCore)); }

const char* BWindow::Title() const { return fCore->title.c_str(); }

void BWindow::AddChild(BView* child, BView*) {
  if (child == nullptr) return;
  child->fWindow = this;
  fCore->children.push_back(child);
  server().set_view_color(*fCore, child->fViewColor);
}

void BWindow::MoveTo(float x, float y) {
  server().move(*fCore, standin::to_pixel(x), standin::to_pixel(y));
}

void BWindow::Sync() const {
  // Every request is carried out before it returns; nothing is left to wait for.
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message) {
  server().add_shortcut(*fCore, key, modifiers, message);
}

status_t BWindow::PostMessage(uint32 what) { return server().post(*fCore, std::make_unique<BMessage>(what)); }

status_t BWindow::PostMessage(BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  return server().post(*fCore, std::make_unique<BMessage>(*message));
}


// ---------------------------------------------------------------------------------------

BDirectWindow::BDirectWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BWindow(frame, title, type, flags, workspace) {
  server().start_connection_thread(Core(), this);
}

BDirectWindow::~BDirectWindow() {
  Hide();
  server().stop_connection_thread(Core());
}

void BDirectWindow::DirectConnected(direct_buffer_info*) {}

status_t BDirectWindow::SetFullScreen(bool enable) { return server().set_full_screen(Core(), enable); }

bool BDirectWindow::IsFullScreen() const { return server().full_screen_of(Core()); }

bool BDirectWindow::SupportsWindowMode(screen_id) { return server().window_mode_supported(); }

// ---------------------------------------------------------------------------------------

BScreen::BScreen(screen_id id) : fValid(id.id == B_MAIN_SCREEN_ID.id && server().connected()) {}

BScreen::BScreen(BWindow* window) : fValid(window != nullptr && server().connected()) {}

BScreen::~BScreen() = default;

bool BScreen::IsValid() { return fValid; }

BRect BScreen::Frame() { return fValid ? server().query_frame() : BRect(); }

color_space BScreen::ColorSpace() { return fValid ? server().query_format() : B_NO_COLOR_SPACE; }

status_t BScreen::GetMode(display_mode* mode) { return fValid ? server().query_mode(mode) : B_ERROR; }

status_t BScreen::WaitForRetrace() {
  if (!fValid) return B_ERROR;
  return server().wait_retrace(-1);
}

status_t BScreen::WaitForRetrace(bigtime_t timeout) {
  if (!fValid) return B_ERROR;
  return server().wait_retrace(timeout);
}
