// The one window: placed in the middle of the screen, its content exactly the picture's
// size, drawn into directly by its own drawing thread.
#pragma once

#include <DirectWindow.h>
#include <Locker.h>
#include <OS.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <zelvo_convert.h>

#include <atomic>

class BScreen;

class ZelvoWindow : public BDirectWindow {
 public:
  // Builds, places and shows the window and starts its drawing thread. On failure every
  // piece made so far is released and the exception passes on.
  ZelvoWindow(const char* title, int32 width, int32 height);
  // Stops the drawing thread, releases the window's resources and ends the process with
  // exit status 0; it never returns.
  ~ZelvoWindow() override;

  // Command+F switches between window and full-screen mode where the screen has both.
  void MessageReceived(BMessage* message) override;
  // A close leaves full screen first; the platform then destroys the window.
  bool QuitRequested() override;
  // Keeps the record of the frame buffer and the visible rectangles the drawing uses.
  void DirectConnected(direct_buffer_info* info) override;

  // Hands the picture to the drawing thread and returns once it has been drawn and a
  // retrace has passed.
  void Update(const uint32* picture);

  static status_t DrawDirectWindow(void* data);

 private:
  void Build(int32 width, int32 height);
  void Abandon();
  void RecordConnection(const direct_buffer_info* info);
  void SwitchMode(bool fullScreen);
  void DrawFrame(const uint32* source);
  void DrawRectangle(const clipping_rect& rect, const uint32* source);
  void DrawCentred(const uint32* source);

  // Shared without a lock: fQuitting by every thread, fFramePending and fSource between
  // the caller of Update and the drawing thread (written with release, read with acquire).
  std::atomic<bool> fQuitting;
  bool fWindowModeSupported;
  bool fConnected;
  // Mode flags, changed and read only with fModeLock held (after construction).
  bool fFullScreen;
  bool fClearPending;
  thread_id fDrawThread;
  BLocker* fConnectionLock;
  BLocker* fModeLock;
  int32 fWidth;
  int32 fHeight;
  std::atomic<bool> fFramePending;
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
