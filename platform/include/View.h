// A view: a rectangle of a window with a background (view) colour, its cursor, and the
// bitmaps it asks the server to draw. Every call but the accessors needs the view's window
// locked by the calling thread once the window's loop runs, as on the platform.
#pragma once

#include <Cursor.h>
#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>

#include <string>

class BBitmap;
class BMessage;
class BWindow;

// Event masks: a view with B_POINTER_EVENTS gets mouse messages outside its bounds too.
enum : uint32 {
  B_POINTER_EVENTS = 0x1,
  B_KEYBOARD_EVENTS = 0x2,
};

// MouseMoved's transit: where the pointer is against the view's bounds.
enum : uint32 {
  B_ENTERED_VIEW = 0,
  B_INSIDE_VIEW = 1,
  B_EXITED_VIEW = 2,
  B_OUTSIDE_VIEW = 3,
};

class BView {
 public:
  BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  virtual ~BView();
  BView(const BView&) = delete;
  BView& operator=(const BView&) = delete;

  void SetViewColor(rgb_color color);
  void SetViewColor(uchar red, uchar green, uchar blue, uchar alpha = 255);
  rgb_color ViewColor() const;

  BRect Frame() const { return fFrame; }
  const char* Name() const { return fName.c_str(); }
  uint32 ResizingMode() const { return fResizingMode; }
  uint32 Flags() const { return fFlags; }
  BWindow* Window() const { return fWindow; }

  // Input hooks, called on the window's message thread with the window locked; the
  // window's CurrentMessage() carries the details. Keys go to the focus view, mouse
  // messages to the view under the pointer (or to one whose event mask asks for them);
  // where is in the view's coordinates.
  virtual void KeyDown(const char* bytes, int32 numBytes);
  virtual void KeyUp(const char* bytes, int32 numBytes);
  virtual void MouseDown(BPoint where);
  virtual void MouseUp(BPoint where);
  virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
  // The window became active (or stopped being it).
  virtual void WindowActivated(bool active);
  // Unmapped keys, modifier changes and the wheel arrive here; the base passes what it
  // gets on to the window.
  virtual void MessageReceived(BMessage* message);

  void MakeFocus(bool focus = true);
  bool IsFocus() const;
  status_t SetEventMask(uint32 mask, uint32 options = 0);
  uint32 EventMask() const { return fEventMask; }

  // The cursor shown while the pointer is over the view; the server keeps its own copy.
  void SetViewCursor(const BCursor* cursor, bool sync = true);

  // Asks the server to draw the bitmap's `bitmapRect` (in its bounds' coordinates) into the
  // view's `viewRect`, scaled to it, clipped to the view and to what of the window is
  // visible. The server draws it into its back buffer and onto the screen at the next
  // retrace, reading the bitmap then: it must not change until then (until Sync returns, or
  // a WaitForRetrace that began after this call). Without `bitmapRect` the whole bitmap;
  // at `where`, or the view's origin, at its own size.
  void DrawBitmapAsync(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect, uint32 options);
  void DrawBitmapAsync(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect);
  void DrawBitmapAsync(const BBitmap* bitmap, BRect viewRect);
  void DrawBitmapAsync(const BBitmap* bitmap, BPoint where);
  void DrawBitmapAsync(const BBitmap* bitmap);
  // The same, then Sync().
  void DrawBitmap(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect, uint32 options);
  void DrawBitmap(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect);
  void DrawBitmap(const BBitmap* bitmap, BRect viewRect);
  void DrawBitmap(const BBitmap* bitmap, BPoint where);
  void DrawBitmap(const BBitmap* bitmap);
  // Sends what was asked (every request reaches the server at once here).
  void Flush() const;
  // Returns once the server has done every request made before.
  void Sync() const;

  // The window's lock, as BLooper's.
  bool LockLooper();
  status_t LockLooperWithTimeout(bigtime_t timeout);
  void UnlockLooper();

 private:
  friend class BWindow;
  // Reports a call made without the window locked while its loop runs.
  void CheckLock(const char* call) const;

  BRect fFrame;
  std::string fName;
  uint32 fResizingMode;
  uint32 fFlags;
  rgb_color fViewColor = {255, 255, 255, 255};
  BWindow* fWindow = nullptr;
  uint32 fEventMask = 0;
  bool fNoCursor = false;  // the view cursor is the no-cursor one
};
