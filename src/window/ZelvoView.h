// The window's one view: it covers the window, takes the focus and turns the platform's
// keyboard, mouse and activation messages into the program's events.
#pragma once

#include <Message.h>
#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>
#include <View.h>

#include <zelvo.h>

class ZelvoView : public BView {
 public:
  explicit ZelvoView(BRect frame);

  void KeyDown(const char* bytes, int32 numBytes) override;
  void KeyUp(const char* bytes, int32 numBytes) override;
  void MouseDown(BPoint where) override;
  void MouseUp(BPoint where) override;
  void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
  void WindowActivated(bool active) override;
  // Unmapped keys, modifier changes and the wheel; the rest goes to the base.
  void MessageReceived(BMessage* message) override;

 private:
  void PushKey(int32 type, const char* bytes, int32 numBytes);
  void PushMouse(int32 type, BPoint where);
  void PushWheel(const BMessage* message);
  const BMessage* Current() const;
};
