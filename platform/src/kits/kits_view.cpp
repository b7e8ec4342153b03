// The view: its colour, which the server paints, its input hooks, focus and event mask.
#include "kits/kits.h"

#include <View.h>
#include <Window.h>

using standin::server;

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : fFrame(frame), fName(name ? name : ""), fResizingMode(resizingMode), fFlags(flags) {}

BView::~BView() = default;

void BView::SetViewColor(rgb_color color) {
  fViewColor = color;
  if (fWindow)
    server().windows().set_view_color(fWindow->Core(), color);
}

void BView::SetViewColor(uchar red, uchar green, uchar blue, uchar alpha) {
  SetViewColor(rgb_color{red, green, blue, alpha});
}

rgb_color BView::ViewColor() const {
  return fViewColor;
}

// The base hooks do nothing, as on the platform; what a view does not handle in
// MessageReceived goes on to its window.
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::WindowActivated(bool) {}

void BView::MessageReceived(BMessage* message) {
  if (fWindow != nullptr)
    fWindow->MessageReceived(message);
}

// Only a view in a window can take the focus.
void BView::MakeFocus(bool focus) {
  if (fWindow == nullptr)
    return;
  standin::WindowCore& core = fWindow->Core();
  if (focus)
    core.focus = this;
  else if (core.focus == this)
    core.focus = nullptr;
}

bool BView::IsFocus() const {
  return fWindow != nullptr && fWindow->Core().focus == this;
}

status_t BView::SetEventMask(uint32 mask, uint32) {
  fEventMask = mask;
  return B_OK;
}
