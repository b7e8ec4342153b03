#include "window/ZelvoWindow.h"

#include "events/ZelvoEvents.h"
#include "window/ZelvoView.h"

#include <Application.h>
#include <Message.h>
#include <Screen.h>
#include <View.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// What code of the Command+F shortcut: 'FSWM'.
static const uint32 kToggleFullScreen = 0x4653574D;

static clipping_rect Intersect(const clipping_rect& a, const clipping_rect& b) {
  return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

static bool IsEmpty(const clipping_rect& r) {
  return r.left > r.right || r.top > r.bottom;
}

// Frames are inclusive, so a width x height content area is (0, 0, width - 1, height - 1).
// Nothing here can fail; Open builds the rest.
ZelvoWindow::ZelvoWindow(const char* title, int32 width, int32 height)
    : BDirectWindow(BRect(0, 0, width - 1, height - 1), title, B_TITLED_WINDOW,
                    B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
      fQuitting(false),
      fWindowModeSupported(true),
      fConnected(false),
      fFullScreen(false),
      fClearPending(false),
      fOpened(false),
      fEndsProcess(false),
      fDrawThread(-1),
      fConnectionLock(nullptr),
      fModeLock(nullptr),
      fWidth(width),
      fHeight(height),
      fFrameReady(-1),
      fFrameDone(-1),
      fSource(nullptr),
      fBits(nullptr),
      fBytesPerRow(0),
      fBytesPerPixel(0),
      fPixelFormat(B_NO_COLOR_SPACE),
      fWindowBounds{0, 0, 0, 0},
      fClipCount(0),
      fClipList(nullptr),
      fConverter(nullptr) {
}

status_t ZelvoWindow::Open() {
  try {
    const status_t status = Build();
    fOpened = status == B_OK;
    return status;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
}

// On the caller's thread, with no lock of the window held, so the screen may be asked.
status_t ZelvoWindow::Build() {
  std::unique_ptr<ZelvoView> view(new ZelvoView(Bounds(), fWidth, fHeight));
  view->SetViewColor(0, 0, 0, 255);
  AddChild(view.get());
  view->MakeFocus();
  view.release();
  ZelvoEvents::Default().Attach(this);

  // Centre the content on the screen; a picture larger than the screen goes to negative
  // coordinates.
  BScreen screen(this);
  if (screen.IsValid()) {
    const BRect frame = screen.Frame();
    const int32 h = int32(std::ceil(frame.bottom - frame.top));
    const int32 w = int32(std::ceil(frame.right - frame.left));
    MoveTo((w - (fWidth - 1)) / 2, (h - (fHeight - 1)) / 2);
  }

  // Before Show this asks the server for the mode; the start notice describes it.
  if (!SupportsWindowMode(B_MAIN_SCREEN_ID)) {
    if (SetFullScreen(true) != B_OK)
      return B_ERROR;
    fWindowModeSupported = false;
    fFullScreen = true;
  }

  // The window owns the message from the call on, whether or not the call succeeds.
  AddShortcut('f', B_COMMAND_KEY, new BMessage(kToggleFullScreen));

  fConnectionLock = new BLocker("zelvo connection");
  fModeLock = new BLocker("zelvo mode");

  fFrameReady = create_sem(0, "zelvo frame ready");
  if (fFrameReady < 0)
    return fFrameReady;
  fFrameDone = create_sem(0, "zelvo frame done");
  if (fFrameDone < 0)
    return fFrameDone;

  fDrawThread = spawn_thread(DrawDirectWindow, "DrawingThread", B_DISPLAY_PRIORITY, this);
  if (fDrawThread < 0)
    return fDrawThread;
  resume_thread(fDrawThread);

  Show();
  return IsHidden() ? B_ERROR : B_OK;
}

// Runs where Quit deletes the window: on its message thread (a close by the user, or a
// Quit from another thread), or on the caller's thread when the window was never shown.
// Hide waits for a message in progress and drops the queued ones.
ZelvoWindow::~ZelvoWindow() {
  fQuitting.store(true, std::memory_order_release);
  // The stop notice has reached DirectConnected when Hide returns.
  if (!IsHidden())
    Hide();
  Sync();
  // Wakes the drawing thread wherever it waits; it leaves on seeing fQuitting.
  if (fFrameReady >= 0)
    release_sem(fFrameReady);
  if (fDrawThread >= 0)
    wait_for_thread(fDrawThread, nullptr);
  free(fClipList);
  delete fModeLock;
  delete fConnectionLock;
  if (fFrameReady >= 0)
    delete_sem(fFrameReady);
  // A caller of Update may wait on fFrameDone until the process ends: deleting it would
  // wake that caller into a window that is gone. Only a window that never opened had none.
  if (!fOpened && fFrameDone >= 0)
    delete_sem(fFrameDone);
  if (fEndsProcess)
    exit(0);
}

void ZelvoWindow::MessageReceived(BMessage* message) {
  if (ZelvoEvents::HandleRequest(this, message))
    return;
  if (message->what != kToggleFullScreen) {
    BDirectWindow::MessageReceived(message);
    return;
  }
  if (!fWindowModeSupported)
    return;
  // With fModeLock held no frame is drawn, so the flags and the switch change together.
  // The notices the switch causes take only fConnectionLock and go through meanwhile.
  fModeLock->Lock();
  if (IsFullScreen()) {
    SwitchMode(false);
  } else {
    fClearPending = true;
    SwitchMode(true);
  }
  fModeLock->Unlock();
}

// With fModeLock held. The flag is set before the switch is asked for; should the platform
// refuse the switch, the flag follows the mode the window is really in, so that no frame
// takes the screen for the picture or the picture for the screen.
void ZelvoWindow::SwitchMode(bool fullScreen) {
  fFullScreen = fullScreen;
  if (SetFullScreen(fullScreen) != B_OK)
    fFullScreen = IsFullScreen();
}

// A close by the user: the platform then quits the window, whose teardown ends the process.
bool ZelvoWindow::QuitRequested() {
  // A program that asked for it gets the close as an event and decides itself.
  if (ZelvoEvents::Default().OfferClose())
    return false;
  // The application's message loop never runs: this only queues.
  be_app->PostMessage(B_QUIT_REQUESTED);
  if (fWindowModeSupported) {
    fModeLock->Lock();
    if (IsFullScreen())
      SwitchMode(false);
    fModeLock->Unlock();
  }
  fEndsProcess = true;
  return true;
}

// On the connection thread. fConnected is written only here, so reading it before taking
// the lock is safe.
void ZelvoWindow::DirectConnected(direct_buffer_info* info) {
  if (!fConnected && fQuitting.load(std::memory_order_acquire))
    return;
  fConnectionLock->Lock();
  switch (info->buffer_state & B_DIRECT_MODE_MASK) {
    case B_DIRECT_START:
      fConnected = true;
      RecordConnection(info);
      break;
    case B_DIRECT_MODIFY:
      RecordConnection(info);
      break;
    case B_DIRECT_STOP:
      fConnected = false;
      break;
    default:
      break;
  }
  fConnectionLock->Unlock();
}

// Every start and modify refreshes the whole record; the record the platform passes is
// valid only during the call, so the rectangles are copied.
void ZelvoWindow::RecordConnection(const direct_buffer_info* info) {
  free(fClipList);
  fClipList = nullptr;
  fClipCount = info->clip_list_count;
  if (fClipCount > 0) {
    fClipList = static_cast<clipping_rect*>(malloc(size_t(fClipCount) * sizeof(clipping_rect)));
    // Without the copy nothing is drawn until the next notice.
    if (fClipList == nullptr) {
      fClipCount = 0;
      return;
    }
    memcpy(fClipList, info->clip_list, size_t(fClipCount) * sizeof(clipping_rect));
  }
  fBits = static_cast<uint8*>(info->bits);
  fBytesPerRow = info->bytes_per_row;
  fBytesPerPixel = int32(info->bits_per_pixel / 8);
  if (info->pixel_format != fPixelFormat) {
    fPixelFormat = info->pixel_format;
    fConverter = zelvo_request_converter(int32(fPixelFormat));
  }
  fWindowBounds = info->window_bounds;
}

sem_id ZelvoWindow::PostFrame(const uint32* picture) {
  fSource.store(picture, std::memory_order_release);
  release_sem(fFrameReady);
  return fFrameDone;
}

status_t ZelvoWindow::DrawDirectWindow(void* data) {
  static_cast<ZelvoWindow*>(data)->DrawFrames();
  return 0;
}

// The refresh period in microseconds, from the screen's timing; 60 Hz when it is unknown.
static bigtime_t RefreshPeriod(BScreen& screen) {
  display_mode mode;
  if (screen.GetMode(&mode) != B_OK || mode.timing.pixel_clock == 0 ||
      mode.timing.h_total == 0 || mode.timing.v_total == 0)
    return 1000000 / 60;
  const bigtime_t period = bigtime_t(mode.timing.h_total) * mode.timing.v_total * 1000 /
                           mode.timing.pixel_clock;
  return period > 0 ? period : 1;
}

// One frame for each frame handed over: drawn with both locks held, then the retrace
// waited for with none, so that notices and mode switches go through meanwhile. Where the
// screen has no retrace to wait for, the clock ticks at the refresh rate stand in.
void ZelvoWindow::DrawFrames() {
  BScreen screen(B_MAIN_SCREEN_ID);
  const bigtime_t period = RefreshPeriod(screen);
  const bigtime_t start = system_time();
  for (;;) {
    if (acquire_sem(fFrameReady) != B_OK || fQuitting.load(std::memory_order_acquire))
      return;

    fModeLock->Lock();
    fConnectionLock->Lock();
    DrawFrame(fSource.load(std::memory_order_acquire));
    fConnectionLock->Unlock();
    fModeLock->Unlock();

    if (screen.WaitForRetrace() != B_OK) {
      // The next tick, less than a period away: a late frame waits no longer than that.
      const bigtime_t now = system_time();
      snooze_until(start + ((now - start) / period + 1) * period, B_SYSTEM_TIMEBASE);
    }
    // Once teardown has begun the caller is not released: it waits until the process ends.
    if (fQuitting.load(std::memory_order_acquire))
      return;
    release_sem(fFrameDone);
  }
}

// With both locks held. Without a connection, a converter or rectangles the frame is
// consumed and nothing is drawn. In full screen the picture is converted once, whatever
// the number of rectangles.
void ZelvoWindow::DrawFrame(const uint32* source) {
  if (!fConnected || fConverter == nullptr || fClipCount == 0)
    return;
  if (fFullScreen) {
    DrawCentred(source);
    return;
  }
  for (uint32 i = 0; i < fClipCount; i++)
    DrawRectangle(fClipList[i], source);
}

// One visible rectangle in window mode: its part of the picture, in one rectangle call.
void ZelvoWindow::DrawRectangle(const clipping_rect& rect, const uint32* source) {
  const int32 columns = rect.right - rect.left + 1;
  const int32 rows = rect.bottom - rect.top + 1;
  uint8* destination = fBits + ptrdiff_t(rect.top) * fBytesPerRow +
                       ptrdiff_t(rect.left) * fBytesPerPixel;
  const uint32* row = source + ptrdiff_t(rect.top - fWindowBounds.top) * fWidth +
                      (rect.left - fWindowBounds.left);
  zelvo_convert_rect(int32(fPixelFormat), row, fWidth * 4, destination, fBytesPerRow, uint32(columns),
                     uint32(rows));
}

// Full screen: the picture centred on the screen, the whole of it whatever the rectangles
// say. The screen is the window bounds of the last notice (in full screen the content is
// the whole screen): asking the server for the screen's frame here, with both locks held,
// would stall a notice whose hook needs one of them. Both the clear and the picture are cut
// to those bounds, so nothing is written outside the frame buffer the notice described,
// even when the picture is larger than the screen.
void ZelvoWindow::DrawCentred(const uint32* source) {
  const int32 screenHeight = fWindowBounds.bottom - fWindowBounds.top + 1;
  const int32 screenWidth = fWindowBounds.right - fWindowBounds.left + 1;

  // Once after a switch into full screen: the whole screen, so that nothing of the picture
  // stays where the window stood.
  if (fClearPending) {
    if (!IsEmpty(fWindowBounds)) {
      const size_t bytes = size_t(screenWidth) * fBytesPerPixel;
      for (int32 y = fWindowBounds.top; y <= fWindowBounds.bottom; y++)
        memset(fBits + ptrdiff_t(y) * fBytesPerRow + ptrdiff_t(fWindowBounds.left) * fBytesPerPixel,
               0, bytes);
    }
    fClearPending = false;
  }

  // A picture larger than the screen gets a negative origin and shows its middle.
  const int32 top = fWindowBounds.top + (screenHeight - fHeight) / 2;
  const int32 left = fWindowBounds.left + (screenWidth - fWidth) / 2;
  const clipping_rect shown =
      Intersect({left, top, left + fWidth - 1, top + fHeight - 1}, fWindowBounds);
  if (IsEmpty(shown))
    return;
  const uint32 columns = uint32(shown.right - shown.left + 1);
  uint8* destination = fBits + ptrdiff_t(shown.top) * fBytesPerRow +
                       ptrdiff_t(shown.left) * fBytesPerPixel;
  const uint32* row = source + ptrdiff_t(shown.top - top) * fWidth + (shown.left - left);
  zelvo_convert_rect(int32(fPixelFormat), row, fWidth * 4, destination, fBytesPerRow, columns,
                     uint32(shown.bottom - shown.top + 1));
}
