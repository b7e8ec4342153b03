#include "window/ZelvoWindow.h"

#include "events/ZelvoEvents.h"
#include "window/PictureArea.h"
#include "window/ScalePair.h"
#include "window/Utf8Cut.h"
#include "window/ZelvoProcess.h"
#include "window/ZelvoServerOutput.h"
#include "window/ZelvoSurface.h"
#include "window/ZelvoTiming.h"
#include "window/ZelvoView.h"

#include "convert/convert_layouts.h"

#include <zelvo.h>

#include <Application.h>
#include <Cursor.h>
#include <Message.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

// What code of the Command+F shortcut: 'FSWM'.
static const uint32 kToggleFullScreen = 0x4653574D;
// What code of a title change the program asks for: 'ZTTL'.
static const uint32 kSetTitle = 0x5A54544C;
// What code of a change of scale the program asks for: 'ZSCL'.
static const uint32 kSetScale = 0x5A53434C;
// What code of a change of mode the program asks for: 'ZFSC'.
static const uint32 kSetFullScreen = 0x5A465343;
// What code of the drawing thread's request for a frame of another size: 'ZSIZ'.
static const uint32 kSetSize = 0x5A53495A;
// What code of the note that the screen changed, posted to the window's own thread: 'ZSCR'.
static const uint32 kScreenChanged = 0x5A534352;
// What code of a change of the way to the screen the program asks for: 'ZOUT'.
static const uint32 kSetOutput = 0x5A4F5554;
// What code of the cursor shown or hidden over the window, as the program asks: 'ZCUR'.
static const uint32 kSetCursor = 0x5A435552;
// How long after Show the platform may take to start direct access: above the server's
// deadline for a hook, so that a start notice the server waited for is never missed.
static const bigtime_t kStartDeadline = 1000000;
// How long the drawing thread waits for the window's lock at a time, looking between two
// waits whether the window is being torn down.
static const bigtime_t kLockTimeout = 20000;

// The window scale asked for and the size of the picture handed over last (0 x 0 without a
// window), in one word, so that each is checked against the other with no lock: a size may
// come from a signal handler.
struct Shape {
  int32 width;
  int32 height;
  ScalePair windowScale;
};

static uint64 Pack(const Shape& shape) {
  return uint64(PackPair(shape.windowScale)) << 32 |
         ZelvoWindow::PackSize(shape.width, shape.height);
}

static Shape Unpack(uint64 word) {
  const uint32 size = uint32(word);
  return {ZelvoWindow::WidthOf(size), ZelvoWindow::HeightOf(size), UnpackPair(uint32(word >> 32))};
}

static std::atomic<uint64> sShape(Pack({0, 0, {1, 1}}));

// FIT, on both axes of a mode, as a pair.
static constexpr ScalePair kFit = {ZELVO_SCALE_FIT, ZELVO_SCALE_FIT};

// Whether a width x height picture at window scale `scale` (FIT fits: the screen bounds it)
// makes a window within the largest side.
static bool WindowFits(const ScalePair& scale, int32 width, int32 height) {
  return scale == kFit || (int64(scale.x) * width <= ZelvoWindow::kMaxSide &&
                           int64(scale.y) * height <= ZelvoWindow::kMaxSide);
}

// Replaces the shape with change(shape) where that keeps the window within the largest side
// (a shape without a picture always does); false, changing nothing, where it does not.
template <typename Change>
static bool ChangeShape(Change change) {
  uint64 word = sShape.load();
  for (;;) {
    const Shape shape = change(Unpack(word));
    if (shape.width > 0 && !WindowFits(shape.windowScale, shape.width, shape.height))
      return false;
    if (sShape.compare_exchange_weak(word, Pack(shape)))
      return true;
  }
}

// The full-screen scale, the pixel aspect (its width above, its height below) and the mode
// asked for (read at open and by each change) and how many times scales (or the aspect) and
// the mode were set, zelvo_scale's and zelvo_full_screen's answers, and the requests posted
// to the open window against those it has applied (its thread handles them in order).
static std::atomic<uint32> sFullScreenScaleAsked(PackPair({1, 1}));
static std::atomic<uint64> sAspect(uint64(1) << 32 | 1);
static std::atomic<uint32> sScalesSet(0);
static std::atomic<bool> sFullScreenAsked(false);
static std::atomic<uint32> sModeSet(0);
static std::atomic<uint32> sScale(PackPair({1, 1}));
static std::atomic<bool> sFullScreenShown(false);
static std::atomic<int32> sRequests(0);
static std::atomic<int32> sApplied(0);
// The way the person fixed and the way the program asked, how many times the program asked
// one, and the cursor asked and how many times it was.
static std::atomic<int32> sOutputFixed(ZELVO_OUTPUT_AUTO);
static std::atomic<int32> sOutputAsked(ZELVO_OUTPUT_AUTO);
static std::atomic<uint32> sOutputSet(0);
static std::atomic<bool> sCursorShown(true);
static std::atomic<uint32> sCursorSet(0);

// The open window. Its teardown takes it out under the lock before anything of the window
// goes, so a request that finds it there may still post to it; the picture's size goes with
// it.
static std::mutex sOpenLock;
static ZelvoWindow* sOpen = nullptr;

static void ForgetOpen() {
  std::lock_guard<std::mutex> lock(sOpenLock);
  sOpen = nullptr;
  ChangeShape([](Shape shape) { return Shape{0, 0, shape.windowScale}; });
}

// The screen in whole pixels, from its frame.
static clipping_rect ScreenRect(const BRect& frame) {
  return {0, 0, int32(std::ceil(frame.right - frame.left)),
          int32(std::ceil(frame.bottom - frame.top))};
}

// A title longer than kMaxTitle loses its end from the start of the character that byte
// kMaxTitle belongs to; a null title is the empty one.
ZelvoWindow::Title::Title(const char* title) {
  const size_t length =
      title != nullptr ? Utf8Cut(title, strnlen(title, kMaxTitle + 1), kMaxTitle) : 0;
  if (length > 0)
    memcpy(text, title, length);
  text[length] = '\0';
}

// Frames are inclusive, so a width x height content area is (0, 0, width - 1, height - 1).
// Nothing here can fail; Open builds the rest.
ZelvoWindow::ZelvoWindow(const char* title, int32 width, int32 height)
    : BDirectWindow(BRect(0, 0, width - 1, height - 1), Title(title).text, B_TITLED_WINDOW,
                    B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
      fQuitting(false),
      fWindowModeSupported(true),
      fConnected(false),
      fFullScreen(false),
      fCovering(false),
      fClearPending(false),
      fServerClearPending(false),
      fDirectAccess(kUnknown),
      fStarted(-1),
      fServed(false),
      fOutputAsked(ZELVO_OUTPUT_AUTO),
      fOutput(ZELVO_OUTPUT_SERVER),
      fServer(nullptr),
      fView(nullptr),
      fWindowScale{1, 1},
      fFullScreenScale{1, 1},
      fScale{1, 1},
      fScalesSeen(0),
      fModeSeen(0),
      fOutputSeen(0),
      fCursorSeen(0),
      fLateFullScreen(false),
      fMargins{0, 0, 0, 0},
      fOpened(false),
      fEndsProcess(false),
      fDrawThread(-1),
      fConnectionLock(nullptr),
      fModeLock(nullptr),
      fWidth(width),
      fHeight(height),
      fLaidOut(PackSize(width, height)),
      fFrameReady(-1),
      fLatest(0),
      fPictures{},
      fSizes{},
      fIndexed{},
      fPalettes{},
      fFrameShown(nullptr),
      fTitle{},
      fTitlePending(false),
      fBits(nullptr),
      fBytesPerRow(0),
      fBytesPerPixel(0),
      fPixelFormat(B_NO_COLOR_SPACE),
      fWindowBounds{0, 0, 0, 0},
      fClipCount(0),
      fClipList(nullptr),
      fLayout(nullptr),
      fIndexMap(nullptr) {}

// Scales, a mode, a way and a cursor set after Build read them are applied before the
// opening ends, as those set while the window is open are; so is full screen asked where
// only the server way turned out to give it.
status_t ZelvoWindow::Open() {
  try {
    const status_t status = Build();
    fOpened = status == B_OK;
    if (!fOpened)
      return status;
    int32 serial = 0;
    {
      std::lock_guard<std::mutex> lock(sOpenLock);
      sOpen = this;
      if (sScalesSet.load() != fScalesSeen)
        serial = PostRequest(kSetScale);
      if (sOutputSet.load() != fOutputSeen)
        serial = PostRequest(kSetOutput);
      if (sModeSet.load() != fModeSeen || fLateFullScreen)
        serial = PostRequest(kSetFullScreen);
      if (sCursorSet.load() != fCursorSeen)
        serial = PostRequest(kSetCursor);
    }
    WaitForRequest(serial);
    return B_OK;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
}

// On the caller's thread, with no lock of the window held, so the screen may be asked. Until
// Show the window is the caller's (its loop does not run), and after it only what the
// drawing and the window's threads share under fModeLock is touched.
status_t ZelvoWindow::Build() {
  std::unique_ptr<ZelvoView> view(new ZelvoView(Bounds()));
  view->SetViewColor(0, 0, 0, 255);
  AddChild(view.get());
  view->MakeFocus();
  fView = view.release();
  fServer = new ZelvoServerOutput();
  fCursorSeen = sCursorSet.load();
  if (!sCursorShown.load())
    ShowCursorOver(false);

  // The window is the picture at its scale, placed on the screen.
  BScreen screen(this);
  const bool onScreen = screen.IsValid();
  const BRect screenFrame = onScreen ? screen.Frame() : Frame();
  // The palette of 8-bit screens, whatever the screen's format now: asked here, never by a
  // hook.
  if (onScreen)
    fIndexMap = screen.ColorMap()->index_map;
  fServed.store(onScreen && LayoutOf(screen.ColorSpace()) != nullptr);
  fMargins = Decoration();
  fScalesSeen = sScalesSet.load();
  const Scales scales = WorkOutScales(screenFrame);
  fWindowScale = scales.window;
  fFullScreenScale = scales.fullScreen;
  if (fWindowScale != ScalePair{1, 1})
    ResizeTo(fWidth * fWindowScale.x - 1, fHeight * fWindowScale.y - 1);
  if (onScreen)
    Place(screenFrame, ScreenRect(screenFrame));

  // Before Show this asks the server for the mode; the start notice describes it. Full
  // screen asked for where the screen has window mode too is a wish: refused, the window
  // opens in window mode, unless the platform refused it for want of direct access, which
  // the start notice tells. On a screen without window mode, and where the way asked is the
  // server's, full screen is the server way's.
  fModeSeen = sModeSet.load();
  fOutputSeen = sOutputSet.load();
  const int32 fixed = sOutputFixed.load();
  fOutputAsked.store(fixed != ZELVO_OUTPUT_AUTO ? fixed : sOutputAsked.load());
  fWindowModeSupported = SupportsWindowMode(B_MAIN_SCREEN_ID);
  const bool fullScreen = !fWindowModeSupported || sFullScreenAsked.load();
  const bool directFirst = fOutputAsked.load() != ZELVO_OUTPUT_SERVER;
  if (fullScreen && directFirst)
    fFullScreen = SetFullScreen(true) == B_OK;
  if (fullScreen && !fFullScreen && (!fWindowModeSupported || !directFirst)) {
    if (fixed == ZELVO_OUTPUT_DIRECT)
      return B_NOT_ALLOWED;
    Cover(screenFrame);
    fFullScreen = true;
  }

  fScale = fFullScreen ? fFullScreenScale : fWindowScale;
  sScale.store(PackPair(fScale));
  sFullScreenShown.store(fFullScreen);

  // The window owns the message from the call on, whether or not the call succeeds.
  AddShortcut('f', B_COMMAND_KEY, new BMessage(kToggleFullScreen));

  fConnectionLock = new BLocker("zelvo connection");
  fModeLock = new BLocker("zelvo mode");

  fStarted = create_sem(0, "zelvo direct start");
  if (fStarted < 0)
    return fStarted;
  fFrameReady = create_sem(0, "zelvo frame ready");
  if (fFrameReady < 0)
    return fFrameReady;
  fDrawThread = SpawnQuietThread(DrawDirectWindow, "DrawingThread", B_DISPLAY_PRIORITY, this);
  if (fDrawThread < 0)
    return fDrawThread;
  resume_thread(fDrawThread);

  Show();
  if (IsHidden())
    return B_ERROR;
  // Where the server way is fixed, direct access is never needed, and never waited for.
  if (fixed != ZELVO_OUTPUT_SERVER)
    AwaitDirectAccess();
  if (fOutputAsked.load() == ZELVO_OUTPUT_DIRECT && !CanDrawDirect()) {
    if (fixed == ZELVO_OUTPUT_DIRECT)
      return B_NOT_ALLOWED;
    fOutputAsked.store(ZELVO_OUTPUT_AUTO);
  }
  fLateFullScreen = fullScreen && !fFullScreen && fDirectAccess.load() == kRefused;
  fModeLock->Lock();
  fOutput.store(ModeWay());
  fModeLock->Unlock();
  return B_OK;
}

// Direct access granted by a start notice within kStartDeadline of Show (it comes during
// Show where the platform grants it), or refused: a start notice from then on is ignored.
void ZelvoWindow::AwaitDirectAccess() {
  status_t status;
  do {
    status = acquire_sem_etc(fStarted, 1, B_RELATIVE_TIMEOUT, kStartDeadline);
  } while (status == B_INTERRUPTED);
  int32 unknown = kUnknown;
  fDirectAccess.compare_exchange_strong(unknown, kRefused);
}

bool ZelvoWindow::CanDrawDirect() const {
  return fDirectAccess.load() == kGranted;
}

// The way a mode takes. Direct where the platform grants it and the server way is not asked:
// in full screen, where the server hides its cursor, and in window mode only where direct is
// asked, since there the server may draw its cursor into the frame buffer, which a picture
// written directly and the cursor overwrite in turn. (Frames of a screen format without a
// converter go through the server whatever the way: FrameWay.)
int32 ZelvoWindow::WayOf(bool fullScreen) const {
  const int32 asked = fOutputAsked.load();
  if (!CanDrawDirect() || asked == ZELVO_OUTPUT_SERVER)
    return ZELVO_OUTPUT_SERVER;
  return fullScreen || asked == ZELVO_OUTPUT_DIRECT ? ZELVO_OUTPUT_DIRECT : ZELVO_OUTPUT_SERVER;
}

// The way of the mode the window is in: full screen the way it was entered.
int32 ZelvoWindow::ModeWay() const {
  if (fFullScreen)
    return fCovering ? ZELVO_OUTPUT_SERVER : ZELVO_OUTPUT_DIRECT;
  return WayOf(false);
}

// Runs where Quit deletes the window: on its message thread (a close by the user, or a
// Quit from another thread), or on the caller's thread when the window was never shown.
// Hide waits for a message in progress and drops the queued ones.
ZelvoWindow::~ZelvoWindow() {
  if (fOpened)
    ForgetOpen();
  sScale.store(PackPair({1, 1}));
  sFullScreenShown.store(false);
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
  if (fServer != nullptr)
    fServer->Finish(fView);
  delete fServer;
  free(fClipList);
  delete fModeLock;
  delete fConnectionLock;
  if (fFrameReady >= 0)
    delete_sem(fFrameReady);
  if (fStarted >= 0)
    delete_sem(fStarted);
  if (fEndsProcess)
    EndProcess();
}

bool ZelvoWindow::Reserve(int32 width, int32 height, ScalePair* windowScale) {
  return ChangeShape([&](Shape shape) {
    *windowScale = shape.windowScale;
    return Shape{width, height, shape.windowScale};
  });
}

bool ZelvoWindow::TakeSize(int32 width, int32 height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return false;
  return ChangeShape([&](Shape shape) { return Shape{width, height, shape.windowScale}; });
}

uint32 ZelvoWindow::LatestSize() {
  return uint32(sShape.load());
}

void ZelvoWindow::Unreserve() {
  ForgetOpen();
}

bool ZelvoWindow::IsOpen() {
  std::lock_guard<std::mutex> lock(sOpenLock);
  return sOpen != nullptr;
}

// Posted, not called: the window's functions belong to its own thread, and posting never
// waits for it. The title is cut before any lock is taken.
bool ZelvoWindow::RequestTitle(const char* title) {
  if (title == nullptr)
    return false;
  const Title cut(title);
  std::lock_guard<std::mutex> lock(sOpenLock);
  return sOpen != nullptr && sOpen->QueueTitle(cut);
}

// Keeps the title as the latest and posts a message for it unless one is queued already, so
// that a flood of titles queues one message and memory for one title.
bool ZelvoWindow::QueueTitle(const Title& title) {
  std::lock_guard<std::mutex> lock(fTitleLock);
  memcpy(fTitle, title.text, strlen(title.text) + 1);
  if (fTitlePending)
    return true;
  try {
    BMessage request(kSetTitle);
    fTitlePending = PostMessage(&request) == B_OK;
  } catch (const std::bad_alloc&) {
    fTitlePending = false;
  }
  return fTitlePending;
}

bool ZelvoWindow::RequestScales(const ScalePair& windowScale, const ScalePair& fullScreenScale) {
  auto valid = [](const ScalePair& scale) {
    auto factor = [](int32 f) { return f >= 1 && f <= kMaxScale; };
    return scale == kFit || (factor(scale.x) && factor(scale.y));
  };
  if (!valid(windowScale) || !valid(fullScreenScale))
    return false;
  std::unique_lock<std::mutex> lock(sOpenLock);
  // A window too large for any screen is refused, never shown at a smaller scale.
  if (!ChangeShape([&](Shape shape) { return Shape{shape.width, shape.height, windowScale}; }))
    return false;
  sFullScreenScaleAsked.store(PackPair(fullScreenScale));
  HaveApplied(lock, kSetScale, sScalesSet);
  return true;
}

// Applied as the scales are: FIT is worked out again with it.
bool ZelvoWindow::RequestPixelAspect(int32 width, int32 height) {
  if (width < 1 || height < 1)
    return false;
  std::unique_lock<std::mutex> lock(sOpenLock);
  sAspect.store(uint64(width) << 32 | uint32(height));
  HaveApplied(lock, kSetScale, sScalesSet);
  return true;
}

// With sOpenLock held by `lock`, after a call stored what it asks: counted in `set` (which an
// opening reads), and the open window's thread asked to apply it (`what`). True once that
// window has applied it (the lock given up); false without a window, before an opening or
// during one, which applies it.
bool ZelvoWindow::HaveApplied(std::unique_lock<std::mutex>& lock, uint32 what,
                              std::atomic<uint32>& set) {
  set.fetch_add(1);
  if (sOpen == nullptr)
    return false;
  const int32 serial = sOpen->PostRequest(what);
  lock.unlock();
  WaitForRequest(serial);
  return true;
}

// The window's thread switches as Command+F does, to the mode asked last when it handles the
// request; the answer is the mode it is in then.
bool ZelvoWindow::RequestFullScreen(bool fullScreen) {
  std::unique_lock<std::mutex> lock(sOpenLock);
  sFullScreenAsked.store(fullScreen);
  return !HaveApplied(lock, kSetFullScreen, sModeSet) || sFullScreenShown.load() == fullScreen;
}

// With sOpenLock held: asks the window's thread to apply what was asked (`what`: the scales
// or the mode). The request's serial, or 0 when it could not be posted.
int32 ZelvoWindow::PostRequest(uint32 what) {
  const int32 serial = sRequests.fetch_add(1) + 1;
  try {
    BMessage request(what);
    if (request.AddInt32("serial", serial) == B_OK && PostMessage(&request) == B_OK)
      return serial;
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

// The window's thread applies the request; one that closes meanwhile never does.
void ZelvoWindow::WaitForRequest(int32 serial) {
  while (serial != 0 && sApplied.load() < serial && IsOpen())
    snooze(1000);
}

void ZelvoWindow::FixOutput(int32 output) {
  sOutputFixed.store(output);
}

// The way is checked against what the open window can have before it is asked of it; the
// window's thread takes it and switches full screen to it where the window is there.
bool ZelvoWindow::RequestOutput(int32 output) {
  if (output != ZELVO_OUTPUT_AUTO && output != ZELVO_OUTPUT_DIRECT && output != ZELVO_OUTPUT_SERVER)
    return false;
  std::unique_lock<std::mutex> lock(sOpenLock);
  const int32 fixed = sOutputFixed.load();
  if (fixed != ZELVO_OUTPUT_AUTO && output != fixed)
    return false;
  if (sOpen != nullptr && output == ZELVO_OUTPUT_DIRECT && !sOpen->CanDrawDirect())
    return false;
  sOutputAsked.store(output);
  HaveApplied(lock, kSetOutput, sOutputSet);
  return true;
}

void ZelvoWindow::RequestCursor(bool shown) {
  std::unique_lock<std::mutex> lock(sOpenLock);
  sCursorShown.store(shown);
  HaveApplied(lock, kSetCursor, sCursorSet);
}

ScalePair ZelvoWindow::CurrentScale() {
  return UnpackPair(sScale.load());
}

bool ZelvoWindow::CurrentFullScreen() {
  return sFullScreenShown.load();
}

void ZelvoWindow::MessageReceived(BMessage* message) {
  switch (message->what) {
    case kSetTitle: {
      // The latest title, taken out so that a title asked for from now on posts again.
      char title[kMaxTitle + 1];
      {
        std::lock_guard<std::mutex> lock(fTitleLock);
        memcpy(title, fTitle, strlen(fTitle) + 1);
        fTitlePending = false;
      }
      SetTitle(title);
      return;
    }
    case kSetScale:
    case kSetFullScreen:
    case kSetOutput:
    case kSetCursor:
      ApplyRequest(message);
      return;
    case kScreenChanged:
      ApplyScales();
      return;
    case kSetSize: {
      int32 size = 0;
      if (message->FindInt32("size", &size) == B_OK)
        ApplySize(uint32(size));
      return;
    }
    case kToggleFullScreen:
      if (fWindowModeSupported)
        SetMode(!fFullScreen);
      return;
    default:
      BDirectWindow::MessageReceived(message);
      return;
  }
}

// A request of a call that waits until the window has taken it: applied, then its serial
// marked done, which lets the call return.
void ZelvoWindow::ApplyRequest(BMessage* message) {
  switch (message->what) {
    case kSetScale:
      ApplyScales();
      break;
    case kSetFullScreen: {
      const bool fullScreen = sFullScreenAsked.load();
      if (fWindowModeSupported && fullScreen != fFullScreen)
        SetMode(fullScreen);
      break;
    }
    case kSetOutput:
      ApplyOutput();
      break;
    case kSetCursor:
      ShowCursorOver(sCursorShown.load());
      break;
  }
  int32 serial = 0;
  message->FindInt32("serial", &serial);
  sApplied.store(serial);
}

// With fModeLock held no frame is drawn, so the flags, the scale and the switch change
// together. The notices the switch causes take only fConnectionLock and go through
// meanwhile. The screen is asked before the lock is taken.
void ZelvoWindow::SetMode(bool fullScreen) {
  const BRect screenFrame = ScreenFrame();
  const Scales scales = WorkOutScales(screenFrame);
  fModeLock->Lock();
  if (fullScreen)
    ClearOnce();
  SwitchMode(fullScreen, screenFrame);
  SetScales(scales, screenFrame, ScreenRect(screenFrame));
  fModeLock->Unlock();
}

// On the window's thread: the way asked last, a direct one only where the window can have it.
// Full screen is entered again by the way it takes now where that changed, and frames take
// the mode's way.
void ZelvoWindow::ApplyOutput() {
  const int32 fixed = sOutputFixed.load();
  int32 asked = fixed != ZELVO_OUTPUT_AUTO ? fixed : sOutputAsked.load();
  if (asked == ZELVO_OUTPUT_DIRECT && !CanDrawDirect())
    asked = ZELVO_OUTPUT_AUTO;
  const BRect screenFrame = ScreenFrame();
  fModeLock->Lock();
  fOutputAsked.store(asked);
  if (fFullScreen && fCovering != (WayOf(true) == ZELVO_OUTPUT_SERVER)) {
    ClearOnce();
    SwitchMode(true, screenFrame);
  }
  fOutput.store(ModeWay());
  fModeLock->Unlock();
}

// With the window locked (on its thread, or before its loop runs). The pointer over the view
// shows the platform's own cursor, or none.
void ZelvoWindow::ShowCursorOver(bool shown) {
  const BCursor cursor(shown ? B_CURSOR_ID_SYSTEM_DEFAULT : B_CURSOR_ID_NO_CURSOR);
  fView->SetViewCursor(&cursor);
}

void ZelvoWindow::ApplyScales() {
  const BRect screenFrame = ScreenFrame();
  const Scales scales = WorkOutScales(screenFrame);
  fModeLock->Lock();
  SetScales(scales, screenFrame, ScreenRect(screenFrame));
  fModeLock->Unlock();
}

// The platform's name of a screen format ("rgb16_big") where the converters serve it, or its
// code in hex.
static const char* FormatName(color_space format, char* hex, size_t size) {
  if (const zelvo_layout* layout = zelvo_convert_layout(int32(format)))
    return layout->name;
  snprintf(hex, size, "0x%04x", unsigned(format));
  return hex;
}

static const char* OutputName(int32 output) {
  return output == ZELVO_OUTPUT_DIRECT ? "direct" : "server";
}

void ZelvoWindow::Describe(char* text, size_t size) {
  BScreen screen(this);
  const bool valid = screen.IsValid();
  const clipping_rect frame = ScreenRect(valid ? screen.Frame() : Frame());
  char hex[16];
  const char* format = FormatName(valid ? screen.ColorSpace() : B_NO_COLOR_SPACE, hex, sizeof hex);
  char rate[32] = "an unknown rate";
  if (const double hz = ZelvoTiming::RefreshRate(screen); hz > 0)
    snprintf(rate, sizeof rate, "%g Hz", hz);
  // The other mode's way too, where the screen has both and it differs.
  const bool fullScreen = CurrentFullScreen();
  char other[32] = "";
  const int32 way = FrameWay(Output());
  if (const int32 otherWay = FrameWay(WayOf(!fullScreen)); fWindowModeSupported && otherWay != way)
    snprintf(other, sizeof other, " (%s in %s)", OutputName(otherWay),
             fullScreen ? "window mode" : "full screen");
  // A square scale as x3, a pair as x(5, 6).
  const ScalePair scale = CurrentScale();
  char factors[32];
  if (scale.x == scale.y)
    snprintf(factors, sizeof factors, "x%d", int(scale.x));
  else
    snprintf(factors, sizeof factors, "x(%d, %d)", int(scale.x), int(scale.y));
  snprintf(text, size,
           "screen %dx%d %s at %s, conversion %s, output %s%s; a %dx%d picture at %s in %s",
           int(frame.right + 1), int(frame.bottom + 1), format, rate, zelvo_convert_level_name(),
           OutputName(way), other, int(fWidth), int(fHeight), factors,
           fullScreen ? "full screen" : "window mode");
}

// The window's own frame stands in for a screen that cannot be asked.
BRect ZelvoWindow::ScreenFrame() {
  BScreen screen(this);
  return screen.IsValid() ? screen.Frame() : Frame();
}

// The border and title tab around the content: on its left, above it, and in all across and
// down. Measured as the window opens, titled: borderless over the screen it has none.
ZelvoWindow::Margins ZelvoWindow::Decoration() const {
  const BRect content = Frame();
  const BRect decorated = DecoratorFrame();
  return {int32(std::ceil(content.left - decorated.left)),
          int32(std::ceil(content.top - decorated.top)),
          int32(std::ceil(decorated.Width() - content.Width())),
          int32(std::ceil(decorated.Height() - content.Height()))};
}

// The scales asked for, FIT worked out against the screen: all of it in full screen, less
// the window's border and tab in window mode. A window scale asked for is one that keeps
// the window within the largest side, and FIT, bounded by the screen, never leaves it.
ZelvoWindow::Scales ZelvoWindow::WorkOutScales(const BRect& screenFrame) {
  const clipping_rect screen = ScreenRect(screenFrame);
  const int32 screenWidth = screen.right + 1;
  const int32 screenHeight = screen.bottom + 1;
  const Margins& margins = fMargins;
  const uint64 aspect = sAspect.load();
  auto resolve = [&](const ScalePair& asked, int32 availableWidth, int32 availableHeight) {
    return asked == kFit ? FitPair(availableWidth, availableHeight, fWidth, fHeight,
                                   int32(aspect >> 32), int32(uint32(aspect)))
                         : asked;
  };
  return {resolve(Unpack(sShape.load()).windowScale, screenWidth - margins.width,
                  screenHeight - margins.height),
          resolve(UnpackPair(sFullScreenScaleAsked.load()), screenWidth, screenHeight)};
}

// With fModeLock held, on the window's thread. In full screen a picture at another scale
// leaves parts of the old one around it: the screen is cleared once. A window resized is
// centred in `around`.
void ZelvoWindow::SetScales(const Scales& scales, const BRect& screenFrame,
                            const clipping_rect& around) {
  const ScalePair scale = fFullScreen ? scales.fullScreen : scales.window;
  if (fFullScreen && scale != fScale)
    ClearOnce();
  fWindowScale = scales.window;
  fFullScreenScale = scales.fullScreen;
  fScale = scale;
  sScale.store(PackPair(scale));
  if (!fFullScreen)
    FitWindow(screenFrame, around);
  else if (fCovering)
    FitCover(screenFrame);
}

// Window mode: a window not the picture at its scale is resized to it and placed again.
void ZelvoWindow::FitWindow(const BRect& screenFrame, const clipping_rect& around) {
  const int32 width = fWidth * fWindowScale.x;
  const int32 height = fHeight * fWindowScale.y;
  const BRect frame = Frame();
  if (std::lround(frame.Width()) + 1 == width && std::lround(frame.Height()) + 1 == height)
    return;
  ResizeTo(width - 1, height - 1);
  Place(screenFrame, around);
}

// Centred in `around`, its border and tab kept on the screen.
void ZelvoWindow::Place(const BRect& screenFrame, const clipping_rect& around) {
  const clipping_rect area = WindowArea(ScreenRect(screenFrame), around, fWidth * fWindowScale.x,
                                        fHeight * fWindowScale.y, fMargins.left, fMargins.top);
  MoveTo(area.left, area.top);
}

// The window's content in whole screen pixels.
clipping_rect ZelvoWindow::Content() const {
  const BRect frame = Frame();
  return {int32(std::lround(frame.left)), int32(std::lround(frame.top)),
          int32(std::lround(frame.right)), int32(std::lround(frame.bottom))};
}

// On the window's thread, for a frame of another size: FIT worked out for it; in window mode
// the window takes the size at its scale keeping its centre, in full screen the screen is
// cleared once. The view maps the mouse with the new size from here on.
void ZelvoWindow::ApplySize(uint32 size) {
  const BRect screenFrame = ScreenFrame();
  fModeLock->Lock();
  fWidth = WidthOf(size);
  fHeight = HeightOf(size);
  if (fFullScreen)
    ClearOnce();
  SetScales(WorkOutScales(screenFrame), screenFrame, Content());
  fModeLock->Unlock();
  fLaidOut.store(size);
}

// On the drawing thread, holding no lock: the window takes the frame's size on its own
// thread before the frame is drawn, and this thread waits for it, until teardown at most.
// A request that cannot be posted leaves the window as it is, and the frame is drawn at its
// own size into it.
void ZelvoWindow::TakeFrameSize(uint32 size) {
  if (fLaidOut.load() == size)
    return;
  try {
    BMessage request(kSetSize);
    if (request.AddInt32("size", int32(size)) != B_OK || PostMessage(&request) != B_OK)
      return;
  } catch (const std::bad_alloc&) {
    return;
  }
  while (fLaidOut.load() != size && !fQuitting.load(std::memory_order_acquire))
    snooze(250);
}

// With fModeLock held, on the window's thread: full screen is left the way it was entered
// and entered the way it takes now, so asking for full screen in it enters it anew. The
// frames take the way of the mode the window is in then.
void ZelvoWindow::SwitchMode(bool fullScreen, const BRect& screenFrame) {
  if (fFullScreen)
    LeaveFullScreen();
  if (fullScreen)
    EnterFullScreen(screenFrame);
  fOutput.store(ModeWay());
  sFullScreenShown.store(fFullScreen);
}

// The flag is set before the platform's switch is asked for; should the platform refuse the
// switch, the flag follows the mode the window is really in, so that no frame takes the
// screen for the picture or the picture for the screen.
void ZelvoWindow::EnterFullScreen(const BRect& screenFrame) {
  if (WayOf(true) == ZELVO_OUTPUT_SERVER) {
    Cover(screenFrame);
    fFullScreen = true;
    return;
  }
  fFullScreen = true;
  if (SetFullScreen(true) != B_OK)
    fFullScreen = IsFullScreen();
}

void ZelvoWindow::LeaveFullScreen() {
  if (fCovering) {
    Uncover();
    fFullScreen = false;
    return;
  }
  fFullScreen = false;
  if (SetFullScreen(false) != B_OK)
    fFullScreen = IsFullScreen();
}

// Full screen by the server way: the window without its border, kept above the others and
// covering the screen.
void ZelvoWindow::Cover(const BRect& screenFrame) {
  fUncovered = Frame();
  SetLook(B_NO_BORDER_WINDOW_LOOK);
  SetFeel(B_FLOATING_ALL_WINDOW_FEEL);
  fCovering = true;
  FitCover(screenFrame);
}

// The covering window on the screen's frame, after a change of the screen too.
void ZelvoWindow::FitCover(const BRect& screenFrame) {
  if (Frame() == screenFrame)
    return;
  MoveTo(screenFrame.left, screenFrame.top);
  ResizeTo(screenFrame.Width(), screenFrame.Height());
}

void ZelvoWindow::Uncover() {
  SetFeel(B_NORMAL_WINDOW_FEEL);
  SetLook(B_TITLED_WINDOW_LOOK);
  MoveTo(fUncovered.left, fUncovered.top);
  ResizeTo(fUncovered.Width(), fUncovered.Height());
  fCovering = false;
}

// A close by the user: the platform then quits the window, whose teardown ends the process.
bool ZelvoWindow::QuitRequested() {
  // A program that asked for it gets the close as an event and decides itself.
  if (ZelvoEvents::Default().OfferClose())
    return false;
  // The application's message loop never runs: this only queues.
  be_app->PostMessage(B_QUIT_REQUESTED);
  // The platform's full screen is left; a window covering the screen goes as it is.
  if (fWindowModeSupported) {
    fModeLock->Lock();
    if (fFullScreen && !fCovering)
      SwitchMode(false, BRect());
    fModeLock->Unlock();
  }
  fEndsProcess = true;
  return true;
}

// On the connection thread. fConnected is written only here, so reading it before taking
// the lock is safe. A start notice grants direct access unless it came too late, when it and
// every notice after it are answered at once.
void ZelvoWindow::DirectConnected(direct_buffer_info* info) {
  if (!fConnected && fQuitting.load(std::memory_order_acquire))
    return;
  const bool start = (info->buffer_state & B_DIRECT_MODE_MASK) == B_DIRECT_START;
  int32 unknown = kUnknown;
  const bool granted = start && fDirectAccess.compare_exchange_strong(unknown, kGranted);
  if (fDirectAccess.load() == kRefused)
    return;
  fConnectionLock->Lock();
  switch (info->buffer_state & B_DIRECT_MODE_MASK) {
    case B_DIRECT_START:
      fConnected = true;
      RecordConnection(info);
      break;
    case B_DIRECT_MODIFY:
      // A new frame buffer is a new screen mode, for which FIT is worked out again on the
      // window's thread: posting does not wait for it.
      if (info->bits != fBits || info->bytes_per_row != fBytesPerRow ||
          info->pixel_format != fPixelFormat)
        PostMessage(kScreenChanged);
      RecordConnection(info);
      break;
    case B_DIRECT_STOP:
      fConnected = false;
      break;
    default:
      break;
  }
  fServed.store(fLayout != nullptr);
  fConnectionLock->Unlock();
  if (granted)
    release_sem(fStarted);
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
    fLayout = LayoutOf(fPixelFormat);
  }
  fWindowBounds = info->window_bounds;
}

// Lock-free, so that a signal handler may hand a frame over while it interrupts another
// hand-off on the same thread (from another slot).
uint64 ZelvoWindow::PostFrame(int32 slot, const void* picture, uint32 size, bool indexed) {
  fIndexed[slot] = indexed;
  if (indexed)
    fPalettes[slot].CopyCurrent();
  fSizes[slot].store(size, std::memory_order_relaxed);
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
    const uint64 slot = latest & ((uint64(1) << kSlotBits) - 1);
    const HandedFrame taken = {fPictures[slot].load(std::memory_order_acquire),
                               fSizes[slot].load(std::memory_order_relaxed),
                               fIndexed[slot] ? &fPalettes[slot] : nullptr};
    TakeFrameSize(taken.size);
    const int32 way = Draw(taken);
    if (way == 0)
      return;

    pacer.WaitForRetrace();
    // A frame through the server is on the screen once the server has done the request.
    if (way == ZELVO_OUTPUT_SERVER && !FinishThroughServer())
      return;
    // Once teardown has begun no caller is released: they wait until the process ends.
    if (fQuitting.load(std::memory_order_acquire))
      return;
    drawn = frame;
    // The record is there before the callers it describes return.
    pacer.Shown(way);
    fFrameShown(frame);
  }
}

// The way a frame of `way` takes: through the server where the screen's format, as the latest
// notice gives it, has no converter.
int32 ZelvoWindow::FrameWay(int32 way) const {
  return way == ZELVO_OUTPUT_DIRECT && fServed.load() ? ZELVO_OUTPUT_DIRECT : ZELVO_OUTPUT_SERVER;
}

// The frame drawn by the way it takes, which is read again under the locks that keep it: a
// frame is drawn by the way the mode has when it is drawn. The way it went by; 0 once
// teardown has begun.
int32 ZelvoWindow::Draw(const HandedFrame& frame) {
  for (;;) {
    const int32 way = FrameWay(fOutput.load());
    if (way == ZELVO_OUTPUT_SERVER ? DrawThroughServer(frame) : DrawDirect(frame))
      return way;
    if (fQuitting.load(std::memory_order_acquire))
      return 0;
  }
}

// With both locks held; false, drawing nothing, when the frame's way is not direct by then.
// An indexed frame's palette is prepared for the screen's format as the last notice gives it,
// again only where the palette or the format changed.
bool ZelvoWindow::DrawDirect(const HandedFrame& frame) {
  fModeLock->Lock();
  fConnectionLock->Lock();
  const bool direct = FrameWay(fOutput.load()) == ZELVO_OUTPUT_DIRECT;
  const zelvo_palette* palette = nullptr;
  if (direct && frame.palette != nullptr && fLayout != nullptr)
    palette = fDirectPalette.For(*frame.palette, *fLayout, fIndexMap);
  if (direct && (frame.palette == nullptr || palette != nullptr))
    DrawFrame(frame.picture, palette, WidthOf(frame.size), HeightOf(frame.size));
  fConnectionLock->Unlock();
  fModeLock->Unlock();
  return direct;
}

// The view's calls need the window locked: its lock is taken first (as the window's thread
// takes it before fModeLock), a while at a time, so that a teardown that holds it is never
// kept waiting; false once teardown has begun.
bool ZelvoWindow::LockForServer() {
  while (LockWithTimeout(kLockTimeout) != B_OK) {
    if (fQuitting.load(std::memory_order_acquire))
      return false;
  }
  return true;
}

// False, drawing nothing, when the way is not the server's by then or teardown has begun.
// Where no bitmap can be had the frame is consumed and nothing is drawn.
bool ZelvoWindow::DrawThroughServer(const HandedFrame& frame) {
  if (!LockForServer())
    return false;
  fModeLock->Lock();
  const bool server = FrameWay(fOutput.load()) == ZELVO_OUTPUT_SERVER;
  if (server) {
    const BRect bounds = Bounds();
    fServer->Draw(fView, int32(std::lround(bounds.Width())) + 1,
                  int32(std::lround(bounds.Height())) + 1, frame.picture, frame.palette,
                  WidthOf(frame.size), HeightOf(frame.size), fScale, fServerClearPending);
    fServerClearPending = false;
  }
  fModeLock->Unlock();
  Unlock();
  return server;
}

// After the retrace: waits until the server has done the request; false once teardown has
// begun.
bool ZelvoWindow::FinishThroughServer() {
  if (!LockForServer())
    return false;
  fServer->Finish(fView);
  Unlock();
  return true;
}

// With both locks held. Without a connection, a served layout or rectangles the frame is
// consumed and nothing is drawn. In full screen the picture is centred on the screen and
// converted once, whatever the number of rectangles; the screen is the window bounds of the
// last notice (in full screen the content is the whole screen): asking the server for the
// screen's frame here, with both locks held, would stall a notice whose hook needs one of
// them. Every part drawn is cut to the picture (width x height, the frame's own size) and to
// those bounds, so nothing outside the picture is read and nothing outside the frame buffer
// the notice described is written, even when the picture is larger than the screen.
void ZelvoWindow::DrawFrame(const void* source, const zelvo_palette* palette, int32 width,
                            int32 height) {
  if (!fConnected || fLayout == nullptr || fClipCount == 0)
    return;
  const clipping_rect picture = PictureArea(fWindowBounds, width * fScale.x, height * fScale.y);
  if (fFullScreen) {
    // Once after a switch into full screen or a change of scale or size there, the whole
    // screen, so that nothing of the picture stays where the window or the old picture stood.
    if (fClearPending)
      ClearScreen();
    DrawPart(FrameBuffer(), fScale, source, palette, width, picture,
             Intersect(picture, fWindowBounds));
    return;
  }
  for (uint32 i = 0; i < fClipCount; i++)
    DrawPart(FrameBuffer(), fScale, source, palette, width, picture,
             Intersect(picture, fClipList[i]));
}

void ZelvoWindow::ClearOnce() {
  fClearPending = true;
  fServerClearPending = true;
}

void ZelvoWindow::ClearScreen() {
  ClearArea(FrameBuffer(), fWindowBounds);
  fClearPending = false;
}

// The frame buffer as the last notice described it.
ZelvoSurface ZelvoWindow::FrameBuffer() const {
  return {fBits, fBytesPerRow, fBytesPerPixel, fLayout, fIndexMap};
}

// The converters' layout of a screen format, where they can write it: B_CMAP8 through the
// screen's index map.
const zelvo_layout* ZelvoWindow::LayoutOf(color_space format) const {
  const zelvo_layout* layout = zelvo_convert_layout(int32(format));
  const zelvo_source from = {nullptr, fIndexMap};
  return layout != nullptr && zelvo_convert_serves(*layout, from) ? layout : nullptr;
}
