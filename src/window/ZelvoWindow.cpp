#include "window/ZelvoWindow.h"

#include "events/ZelvoEvents.h"
#include "window/PictureArea.h"
#include "window/ZelvoProcess.h"
#include "window/ZelvoTiming.h"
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
#include <mutex>
#include <new>

// What code of the Command+F shortcut: 'FSWM'.
static const uint32 kToggleFullScreen = 0x4653574D;
// What code of a title change the program asks for: 'ZTTL'.
static const uint32 kSetTitle = 0x5A54544C;

// The open window. Its teardown takes it out under the lock before anything of the window
// goes, so a request that finds it there may still post to it.
static std::mutex sOpenLock;
static ZelvoWindow* sOpen = nullptr;

static void SetOpen(ZelvoWindow* window) {
  std::lock_guard<std::mutex> lock(sOpenLock);
  sOpen = window;
}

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
      fLatest(0),
      fPictures{},
      fFrameShown(nullptr),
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
    if (fOpened)
      SetOpen(this);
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

  // Centre the content on the screen; a picture larger than the screen goes to negative
  // coordinates.
  BScreen screen(this);
  if (screen.IsValid()) {
    const BRect frame = screen.Frame();
    const clipping_rect area =
        PictureArea({0, 0, int32(std::ceil(frame.right - frame.left)),
                     int32(std::ceil(frame.bottom - frame.top))},
                    fWidth, fHeight);
    MoveTo(area.left, area.top);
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
  fDrawThread = SpawnQuietThread(DrawDirectWindow, "DrawingThread", B_DISPLAY_PRIORITY, this);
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
  if (fOpened)
    SetOpen(nullptr);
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
  if (fEndsProcess)
    EndProcess();
}

bool ZelvoWindow::IsOpen() {
  std::lock_guard<std::mutex> lock(sOpenLock);
  return sOpen != nullptr;
}

// Posted, not called: the window's functions belong to its own thread, and posting never
// waits for it.
bool ZelvoWindow::RequestTitle(const char* title) {
  if (title == nullptr)
    return false;
  try {
    BMessage request(kSetTitle);
    if (request.AddString("title", title) != B_OK)
      return false;
    std::lock_guard<std::mutex> lock(sOpenLock);
    return sOpen != nullptr && sOpen->PostMessage(&request) == B_OK;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ZelvoWindow::MessageReceived(BMessage* message) {
  if (message->what == kSetTitle) {
    const char* title = nullptr;
    if (message->FindString("title", &title) == B_OK)
      SetTitle(title);
    return;
  }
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

// Lock-free, so that a signal handler may hand a frame over while it interrupts another
// hand-off on the same thread (from another slot).
uint64 ZelvoWindow::PostFrame(int32 slot, const uint32* picture) {
  fPictures[slot].store(picture, std::memory_order_release);
  uint64 latest = fLatest.load(std::memory_order_relaxed);
  uint64 next;
  do {
    next = ((latest >> kSlotBits) + 1) << kSlotBits | uint64(slot);
  } while (!fLatest.compare_exchange_weak(latest, next, std::memory_order_acq_rel));
  release_sem(fFrameReady);
  return next >> kSlotBits;
}

status_t ZelvoWindow::DrawDirectWindow(void* data) {
  static_cast<ZelvoWindow*>(data)->DrawFrames();
  return 0;
}

// The pixel clock is in kHz.
double ZelvoWindow::RefreshRate(BScreen& screen) {
  display_mode mode;
  if (!screen.IsValid() || screen.GetMode(&mode) != B_OK)
    return 0;
  const double pixels = double(mode.timing.h_total) * double(mode.timing.v_total);
  if (pixels <= 0)
    return 0;
  return double(mode.timing.pixel_clock) * 1000.0 / pixels;
}

// The latest frame handed over, drawn with both locks held, then the retrace waited for
// with none, so that notices and mode switches go through meanwhile. Where the screen has
// no retrace to wait for, the clock ticks at the refresh rate stand in. Frames handed over
// while one was drawn are replaced by the latest of them, which is drawn next. With a
// content rate a frame first waits, retrace by retrace, until the next one is the first at
// or after its due time.
void ZelvoWindow::DrawFrames() {
  BScreen screen(B_MAIN_SCREEN_ID);
  ZelvoPacer pacer(screen);
  uint64 drawn = 0;
  for (;;) {
    if (acquire_sem(fFrameReady) != B_OK || fQuitting.load(std::memory_order_acquire))
      return;
    // A wake-up whose frame went out with an earlier one's.
    if ((fLatest.load(std::memory_order_acquire) >> kSlotBits) <= drawn)
      continue;
    pacer.Schedule(system_time());
    while (pacer.Early()) {
      pacer.WaitForRetrace();
      if (fQuitting.load(std::memory_order_acquire))
        return;
    }
    // The latest frame by now. The slot's caller waits until this frame is done, so its
    // picture stays.
    const uint64 latest = fLatest.load(std::memory_order_acquire);
    const uint64 frame = latest >> kSlotBits;
    const uint32* picture =
        fPictures[latest & ((uint64(1) << kSlotBits) - 1)].load(std::memory_order_acquire);

    fModeLock->Lock();
    fConnectionLock->Lock();
    DrawFrame(picture);
    fConnectionLock->Unlock();
    fModeLock->Unlock();

    pacer.WaitForRetrace();
    // Once teardown has begun no caller is released: they wait until the process ends.
    if (fQuitting.load(std::memory_order_acquire))
      return;
    drawn = frame;
    // The record is there before the callers it describes return.
    pacer.Shown();
    fFrameShown(frame);
  }
}

// With both locks held. Without a connection, a converter or rectangles the frame is
// consumed and nothing is drawn. In full screen the picture is centred on the screen and
// converted once, whatever the number of rectangles; the screen is the window bounds of the
// last notice (in full screen the content is the whole screen): asking the server for the
// screen's frame here, with both locks held, would stall a notice whose hook needs one of
// them. Every part drawn is cut to the picture and to those bounds, so nothing outside the
// picture is read and nothing outside the frame buffer the notice described is written,
// even when the picture is larger than the screen.
void ZelvoWindow::DrawFrame(const uint32* source) {
  if (!fConnected || fConverter == nullptr || fClipCount == 0)
    return;
  const clipping_rect picture = PictureArea(fWindowBounds, fWidth, fHeight);
  if (fFullScreen) {
    // Once after a switch into full screen, the whole screen, so that nothing of the picture
    // stays where the window stood.
    if (fClearPending)
      ClearScreen();
    DrawPart(source, picture, Intersect(picture, fWindowBounds));
    return;
  }
  for (uint32 i = 0; i < fClipCount; i++)
    DrawPart(source, picture, Intersect(picture, fClipList[i]));
}

void ZelvoWindow::ClearScreen() {
  if (!IsEmpty(fWindowBounds)) {
    const size_t bytes = size_t(fWindowBounds.right - fWindowBounds.left + 1) * fBytesPerPixel;
    for (int32 y = fWindowBounds.top; y <= fWindowBounds.bottom; y++)
      memset(fBits + ptrdiff_t(y) * fBytesPerRow + ptrdiff_t(fWindowBounds.left) * fBytesPerPixel,
             0, bytes);
  }
  fClearPending = false;
}

// The part of the picture placed at `picture` that lies in `part` (inside `picture`, or
// empty), one converter call a row.
void ZelvoWindow::DrawPart(const uint32* source, const clipping_rect& picture,
                           const clipping_rect& part) {
  if (IsEmpty(part))
    return;
  const uint32 columns = uint32(part.right - part.left + 1);
  uint8* destination = fBits + ptrdiff_t(part.top) * fBytesPerRow +
                       ptrdiff_t(part.left) * fBytesPerPixel;
  const uint32* row = source + ptrdiff_t(part.top - picture.top) * fWidth + (part.left - picture.left);
  for (int32 y = part.top; y <= part.bottom; y++) {
    fConverter(row, destination, columns);
    row += fWidth;
    destination += fBytesPerRow;
  }
}
