// The one window: placed in the middle of the screen, its content exactly the picture's
// size, drawn by its own drawing thread directly into the screen's frame buffer or through
// the display server. It also keeps which window is open, for the requests the program makes
// from any thread.
#pragma once

#include <DirectWindow.h>
#include <Locker.h>
#include <OS.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <zelvo.h>

#include "window/ScalePair.h"
#include "window/ZelvoPalette.h"

#include <atomic>
#include <cstddef>
#include <mutex>

struct zelvo_layout;
struct ZelvoSurface;
class ZelvoServerOutput;
class ZelvoView;

class ZelvoWindow : public BDirectWindow {
 public:
  // Makes the window object; Open builds, places and shows it.
  ZelvoWindow(const char* title, int32 width, int32 height);
  // Stops the drawing thread and releases the window's resources; after a close by the
  // user it ends the process with exit status 0. Runs only through Quit().
  ~ZelvoWindow() override;

  // Builds, places and shows the window and starts its drawing thread. On failure the
  // window is left for Quit() to end, which releases what was made.
  status_t Open();

  // Command+F switches between window and full-screen mode where the screen has both.
  void MessageReceived(BMessage* message) override;
  // A close leaves full screen first; the platform then quits the window.
  bool QuitRequested() override;
  // Keeps the record of the frame buffer and the visible rectangles the drawing uses.
  void DirectConnected(direct_buffer_info* info) override;

  // Callers hand frames over at once, each from a slot of its own (0 to kFrameSlots - 1)
  // that stays its own until its frame is done.
  static constexpr int32 kFrameSlots = 256;
  // Told on the drawing thread once frame `frame` is on the screen and a retrace has
  // passed: that frame, and every frame handed over before it, is done with (drawn, or
  // replaced by a later one before it was drawn). Never told once teardown has begun.
  typedef void (*FrameShownHook)(uint64 frame);
  // Before Open.
  void SetFrameShownHook(FrameShownHook hook) { fFrameShown = hook; }

  // Hands the picture over from `slot`, `size` (PackSize) its size; returns the frame's
  // number (frames are numbered from 1 in the order they are handed over). The drawing thread
  // draws the latest frame only, at its own size: a frame replaced before it was drawn is
  // never read. The picture is read until the hook has been told of this frame or a later
  // one. A 32-bit picture is width x height words; an indexed one width x height bytes, and
  // the frame takes a copy of the palette set last with it.
  uint64 PostFrame(int32 slot, const void* picture, uint32 size, bool indexed);

  static status_t DrawDirectWindow(void* data);

  // The way frames go to the screen now (ZELVO_OUTPUT_DIRECT or ZELVO_OUTPUT_SERVER).
  int32 Output() const { return fOutput.load(); }
  // What opened, in a line of text: the screen's size, format and rate, the conversion level,
  // the way to the screen, the picture, its scale and the mode. Asks the screen: never with a
  // lock a hook needs.
  void Describe(char* text, size_t size);

  // The largest side of a picture and of its window: that of the largest screen.
  static constexpr int32 kMaxSide = 16384;
  // Notes the size of the picture a window is being opened for, against which the scales
  // asked from now on are checked; false, noting nothing, when the window scale asked (in
  // *windowScale) makes the window larger than kMaxSide a side. Unreserve forgets it again
  // after an opening that failed; the teardown forgets it too.
  static bool Reserve(int32 width, int32 height, ScalePair* windowScale);
  static void Unreserve();
  // A picture's size in one word: the width above, the height below, 16 bits each.
  static constexpr uint32 PackSize(int32 width, int32 height) {
    return uint32(width) << 16 | uint32(height);
  }
  static constexpr int32 WidthOf(uint32 size) { return int32(size >> 16); }
  static constexpr int32 HeightOf(uint32 size) { return int32(size & 0xFFFF); }
  // While a window is open: notes the size of a picture handed over, from which zelvo_update
  // goes on; false, noting nothing, for a side below 1 or above kMaxSide, or a size that
  // makes the window larger than kMaxSide a side at the window scale asked. Lock-free, so
  // that a signal handler may hand a picture over.
  static bool TakeSize(int32 width, int32 height);
  // The size noted last (at the opening, or by TakeSize).
  static uint32 LatestSize();
  // The open window: one from the moment Open succeeds until its teardown begins.
  static bool IsOpen();
  // Titles keep their first kMaxTitle bytes, cut where a UTF-8 character begins: what the
  // displays take.
  static constexpr size_t kMaxTitle = 4096;
  // Gives the open window a new title, which its message thread sets; false without one.
  // Requests coalesce: at most one message is queued, and it sets the latest title asked for.
  static bool RequestTitle(const char* title);

  // The scales asked for window mode and full screen (each factor 1 to 16, or ZELVO_SCALE_FIT
  // on both axes); false for one out of range, or a window scale that makes the window of the
  // picture being opened or shown larger than kMaxSide a side. With a window open it returns
  // once the window has applied them; while one is being opened, the opening applies them
  // before it ends.
  static bool RequestScales(const ScalePair& windowScale, const ScalePair& fullScreenScale);
  // The pixel aspect FIT aims at (width : height, both above 0; false otherwise), applied as
  // the scales are.
  static bool RequestPixelAspect(int32 width, int32 height);
  // The scale the current mode shows the picture at; 1 x 1 before a window is open.
  static ScalePair CurrentScale();
  // Full screen (true) or window mode asked for. With a window open it returns once the
  // window has switched, telling whether it is in that mode then; before or during an
  // opening the opening applies it, and it returns true.
  static bool RequestFullScreen(bool fullScreen);
  // Whether the open window is in full screen; false without one.
  static bool CurrentFullScreen();
  // The way to the screen the person fixed (ZELVO_OUTPUT), set by each opening before the
  // window is made; ZELVO_OUTPUT_AUTO leaves it to the program.
  static void FixOutput(int32 output);
  // The way the program asks for (ZELVO_OUTPUT_AUTO ...); false, changing nothing, for another
  // value, for a way other than the one fixed, and with a window open for direct output it
  // cannot have. With a window open it returns once the window has taken it; before or during
  // an opening the opening takes it.
  static bool RequestOutput(int32 output);
  // Whether the pointer shows over the window; as RequestFullScreen, it returns once the open
  // window has taken it, and an opening takes it.
  static void RequestCursor(bool shown);
  // The same, and the picture's size, for the window's own thread (its view maps the mouse
  // with them).
  ScalePair Scale() const { return fScale; }
  int32 PictureWidth() const { return fWidth; }
  int32 PictureHeight() const { return fHeight; }

 private:
  // The scales of both modes, FIT worked out.
  struct Scales {
    ScalePair window;
    ScalePair fullScreen;
  };

  // The window's border and tab beyond its content: to the left, above, across and down.
  struct Margins {
    int32 left;
    int32 top;
    int32 width;
    int32 height;
  };

  // A title as the window is given it: cut to kMaxTitle bytes, reading at most one byte more
  // of the caller's string.
  struct Title {
    explicit Title(const char* title);
    char text[kMaxTitle + 1];
  };

  bool QueueTitle(const Title& title);
  int32 PostRequest(uint32 what);
  static void WaitForRequest(int32 serial);
  static bool HaveApplied(std::unique_lock<std::mutex>& lock, uint32 what,
                          std::atomic<uint32>& set);
  status_t Build();
  void AwaitDirectAccess();
  bool CanDrawDirect() const;
  int32 WayOf(bool fullScreen) const;
  int32 ModeWay() const;
  void ApplyRequest(BMessage* message);
  void ApplyOutput();
  void ShowCursorOver(bool shown);
  // The screen's frame, asked of the server: never with a lock a hook needs.
  BRect ScreenFrame();
  Margins Decoration() const;
  Scales WorkOutScales(const BRect& screenFrame);
  void SetScales(const Scales& scales, const BRect& screenFrame, const clipping_rect& around);
  void FitWindow(const BRect& screenFrame, const clipping_rect& around);
  void Place(const BRect& screenFrame, const clipping_rect& around);
  clipping_rect Content() const;
  void ApplySize(uint32 size);
  void TakeFrameSize(uint32 size);
  void ApplyScales();
  void SetMode(bool fullScreen);
  void DrawFrames();
  void RecordConnection(const direct_buffer_info* info);
  void SwitchMode(bool fullScreen, const BRect& screenFrame);
  void EnterFullScreen(const BRect& screenFrame);
  void LeaveFullScreen();
  void Cover(const BRect& screenFrame);
  void FitCover(const BRect& screenFrame);
  void Uncover();
  int32 FrameWay(int32 way) const;
  // A frame as the drawing thread takes it from its slot: the palette is null for a 32-bit
  // picture.
  struct HandedFrame {
    const void* picture;
    uint32 size;
    const ZelvoFramePalette* palette;
  };
  int32 Draw(const HandedFrame& frame);
  bool DrawDirect(const HandedFrame& frame);
  bool LockForServer();
  bool DrawThroughServer(const HandedFrame& frame);
  bool FinishThroughServer();
  void DrawFrame(const void* source, const zelvo_palette* palette, int32 width, int32 height);
  void ClearScreen();
  void ClearOnce();
  ZelvoSurface FrameBuffer() const;
  const zelvo_layout* LayoutOf(color_space format) const;

  // Shared without a lock: fQuitting by every thread, the hand-off below between the
  // callers and the drawing thread.
  std::atomic<bool> fQuitting;
  bool fWindowModeSupported;
  bool fConnected;
  // Mode flags, changed and read only with fModeLock held (after construction), but on the
  // window's own thread, which alone changes them. Full screen is the platform's (direct) or
  // the window made borderless over the screen (fCovering, the server way), leaving which
  // restores the frame it had (fUncovered).
  bool fFullScreen;
  bool fCovering;
  BRect fUncovered;
  // In full screen, once after a switch into it or a change of scale or size there: the whole
  // screen is drawn black, by each way on its own (the server's bitmap does not clear the frame
  // buffer, nor the frame buffer the bitmap), so a frame of one way leaves the other's pending.
  bool fClearPending;
  bool fServerClearPending;
  // Direct access: unknown until the start notice comes or kStartDeadline after Show has
  // passed without it (refused; a start notice after that is ignored); fStarted is released
  // by the start notice that grants it. fServed: whether the screen's format, as the latest
  // notice (or at first the screen) gives it, has a converter.
  enum { kUnknown, kGranted, kRefused };
  std::atomic<int32> fDirectAccess;
  sem_id fStarted;
  std::atomic<bool> fServed;
  // The way asked, as the window took it (written on its threads), and the way frames take
  // now: changed with fModeLock held, so that a frame is drawn by one way throughout.
  std::atomic<int32> fOutputAsked;
  std::atomic<int32> fOutput;
  // The server way's bitmap, and the view it is drawn into.
  ZelvoServerOutput* fServer;
  ZelvoView* fView;
  // The scales of both modes and the one of the mode drawn for: changed on the window's
  // thread with fModeLock held, so that a frame is drawn with one scale throughout.
  ScalePair fWindowScale;
  ScalePair fFullScreenScale;
  ScalePair fScale;
  uint32 fScalesSeen;  // how many times scales had been set when Build worked them out
  uint32 fModeSeen;    // and the mode, the way and the cursor, when Build read them
  uint32 fOutputSeen;
  uint32 fCursorSeen;
  bool fLateFullScreen;  // full screen was asked and only the server way can give it
  Margins fMargins;      // the border and tab of the window as it opens
  bool fOpened;
  bool fEndsProcess;  // set and read on the window's message thread
  thread_id fDrawThread;
  BLocker* fConnectionLock;
  BLocker* fModeLock;
  // The picture's size the window is laid out for: changed on the window's thread with
  // fModeLock held, as the scales are; the same, packed, for the drawing thread to compare
  // a frame's size with before it takes the lock.
  int32 fWidth;
  int32 fHeight;
  std::atomic<uint32> fLaidOut;
  // The hand-off: released once for each frame handed over; the latest frame (its number
  // above kSlotBits, its slot below); each slot's picture, its size, its kind and an indexed
  // one's palette, written before the frame that names it. A slot stays as it is while the
  // frame naming it is not done.
  static constexpr int kSlotBits = 8;
  static_assert(kFrameSlots == 1 << kSlotBits, "a slot fits below the frame's number");
  static_assert(std::atomic<uint64>::is_always_lock_free, "a signal handler may hand a frame over");
  sem_id fFrameReady;
  std::atomic<uint64> fLatest;
  std::atomic<const void*> fPictures[kFrameSlots];
  std::atomic<uint32> fSizes[kFrameSlots];  // each slot's picture's size, written before it
  bool fIndexed[kFrameSlots];
  ZelvoFramePalette fPalettes[kFrameSlots];
  // The palette of the latest indexed frame drawn directly, prepared for the screen's format;
  // the drawing thread's alone.
  ZelvoPreparedPalette fDirectPalette;
  FrameShownHook fFrameShown;
  // The latest title asked for, and whether a message to set it is queued; both guarded by
  // fTitleLock, which no one holds for longer than a copy of the title.
  std::mutex fTitleLock;
  char fTitle[kMaxTitle + 1];
  bool fTitlePending;
  // The connection record, guarded by fConnectionLock together with fConnected.
  uint8* fBits;
  int32 fBytesPerRow;
  int32 fBytesPerPixel;
  color_space fPixelFormat;
  clipping_rect fWindowBounds;
  uint32 fClipCount;
  clipping_rect* fClipList;
  // The layout of fPixelFormat, or null where the converters do not serve it.
  const zelvo_layout* fLayout;
  // The screen's index of each 15-bit colour, for B_CMAP8 screens; set before Show.
  const uint8* fIndexMap;
};
