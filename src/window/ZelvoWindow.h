// The one window: placed in the middle of the screen, its content exactly the picture's
// size, drawn into directly by its own drawing thread. It also keeps which window is open,
// for the requests the program makes from any thread.
#pragma once

#include <DirectWindow.h>
#include <Locker.h>
#include <OS.h>
#include <Rect.h>
#include <Screen.h>
#include <SupportDefs.h>

#include <zelvo_convert.h>

#include <atomic>
#include <cstddef>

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

  // Hands the picture to the drawing thread; returns the semaphore it releases once the
  // frame has been drawn and a retrace has passed. Waiting on it touches nothing of the
  // window, and once teardown has begun it is never released.
  sem_id PostFrame(const uint32* picture);

  static status_t DrawDirectWindow(void* data);

  // The open window: one from the moment Open succeeds until its teardown begins.
  static bool IsOpen();
  // Posts a new title to the open window, whose message thread sets it; false without one.
  static bool RequestTitle(const char* title);
  // The screen's refresh rate in Hz from its display mode; 0 when the mode does not give it.
  static double RefreshRate(BScreen& screen);

  // The scales asked for window mode and full screen (1 to 16 or ZELVO_SCALE_FIT); false for
  // one out of range. With a window open it returns once the window has applied them.
  static bool RequestScales(int32 windowScale, int32 fullScreenScale);
  // The scale the current mode shows the picture at; 1 before a window is open.
  static int32 CurrentScale();
  // The same, for the window's own thread (its view maps the mouse with it).
  int32 Scale() const { return fScale; }

 private:
  // The scales of both modes, FIT worked out.
  struct Scales {
    int32 window;
    int32 fullScreen;
  };

  status_t Build();
  Scales WorkOutScales(const BRect& screenFrame);
  void SetScales(const Scales& scales, const BRect& screenFrame);
  void FitWindow(const BRect& screenFrame);
  void ApplyScales();
  void ToggleFullScreen();
  void DrawFrames();
  void RecordConnection(const direct_buffer_info* info);
  void SwitchMode(bool fullScreen);
  void DrawFrame(const uint32* source);
  void ClearScreen();
  void DrawPart(const uint32* source, const clipping_rect& picture, const clipping_rect& part);

  // Shared without a lock: fQuitting by every thread, fSource from the caller of PostFrame
  // to the drawing thread (the semaphores order it too).
  std::atomic<bool> fQuitting;
  bool fWindowModeSupported;
  bool fConnected;
  // Mode flags, changed and read only with fModeLock held (after construction).
  bool fFullScreen;
  bool fClearPending;
  // The scales of both modes and the one of the mode drawn for: changed on the window's
  // thread with fModeLock held, so that a frame is drawn with one scale throughout.
  int32 fWindowScale;
  int32 fFullScreenScale;
  int32 fScale;
  bool fOpened;
  bool fEndsProcess;  // set and read on the window's message thread
  thread_id fDrawThread;
  BLocker* fConnectionLock;
  BLocker* fModeLock;
  int32 fWidth;
  int32 fHeight;
  // The hand-off: a frame for the drawing thread, and the frame's end for the caller.
  sem_id fFrameReady;
  sem_id fFrameDone;
  std::atomic<const uint32*> fSource;
  // The connection record, guarded by fConnectionLock together with fConnected.
  uint8* fBits;
  int32 fBytesPerRow;
  int32 fBytesPerPixel;
  color_space fPixelFormat;
  clipping_rect fWindowBounds;
  uint32 fClipCount;
  clipping_rect* fClipList;
  zelvo_converter fConverter;
};
