// The kits' input side: a view's input hooks, focus and event mask, the window's current
// message and title.
#include "server.h"

#include <View.h>
#include <Window.h>

// The base hooks do nothing, as on the platform; what a view does not handle in
// MessageReceived goes on to its window.
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::WindowActivated(bool) {}

void BView::MessageReceived(BMessage* message) {
  if (fWindow != nullptr) fWindow->MessageReceived(message);
}

// Only a view in a window can take the focus.
void BView::MakeFocus(bool focus) {
  if (fWindow == nullptr) return;
  standin::WindowCore& core = fWindow->Core();
  if (focus) core.focus = this;
  else if (core.focus == this) core.focus = nullptr;
}

bool BView::IsFocus() const { return fWindow != nullptr && fWindow->Core().focus == this; }

status_t BView::SetEventMask(uint32 mask, uint32) {
  fEventMask = mask;
  return B_OK;
}

BMessage* BWindow::CurrentMessage() const { return fCore->current; }

void BWindow::SetTitle(const char* title) { standin::Server::get().set_title(*fCore, title); }
