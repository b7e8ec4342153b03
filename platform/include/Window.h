// A window: a looper whose message thread starts with its first Show(), with a look (its
// border and tab) and a feel (its place among the other windows).
#pragma once

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Message.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <memory>

class BView;

namespace standin {
struct WindowCore;
}

class BWindow : public BLooper {
 public:
  // `frame` is the content area in screen coordinates (inclusive).
  BWindow(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  // Never delete a window that has been shown: end it with Quit().
  ~BWindow() override;
  BWindow(const BWindow&) = delete;
  BWindow& operator=(const BWindow&) = delete;

  // Hooks, called on the window's message thread with the window locked.
  virtual void MessageReceived(BMessage* message);  // the base drops the message
  virtual bool QuitRequested();                     // the base answers true

  // Shows the window (starting its message thread the first time).
  virtual void Show();
  // Hides the window: queued messages are discarded and direct access is stopped on return.
  virtual void Hide();
  bool IsHidden() const;

  BRect Bounds() const;  // the content area in the window's own coordinates
  BRect Frame() const;   // the content area in screen coordinates
  // The frame with the window's border and title tab, in screen coordinates; Frame() for a
  // window without them.
  BRect DecoratorFrame() const;
  const char* Title() const;
  void SetTitle(const char* title);
  // A window without a border (B_NO_BORDER_WINDOW_LOOK) has DecoratorFrame() == Frame(); a
  // B_FLOATING_ALL_WINDOW_FEEL keeps it above every other window of the screen.
  status_t SetLook(window_look look);
  window_look Look() const;
  status_t SetFeel(window_feel feel);
  window_feel Feel() const;
  // The message being handled, while a hook runs on the window's message thread.
  BMessage* CurrentMessage() const;

  void AddChild(BView* child, BView* before = nullptr);
  void MoveTo(float x, float y);  // moves the content origin
  // The content becomes (width + 1) x (height + 1) pixels, its origin kept; the program may
  // resize a window its user may not.
  void ResizeTo(float width, float height);
  // Returns once the server has done every request made before (the views' bitmaps).
  void Sync() const;

  // Binds the key with these modifiers (the command key is always implied); the window
  // owns `message` and posts a copy of it to itself when the key is pressed.
  void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);

  status_t PostMessage(uint32 what);
  status_t PostMessage(BMessage* message);  // posts a copy

  // With the window locked. See BLooper::Quit.
  void Quit() override;

 protected:
  standin::WindowCore& Core() const { return *fCore; }

 private:
  friend class BView;
  std::shared_ptr<standin::WindowCore> fCore;
};
