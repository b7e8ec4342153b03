// The kits' input side: a view's input hooks, focus and event mask, the window's current
// message and title, and the screen's display mode.
#include "server.h"

#include <Screen.h>
#include <View.h>
#include <Window.h>

#include <cstdint>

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

// A timing that gives the screen's rate exactly: the line is padded until the pixel clock
// (in kHz) is a whole number.
status_t BScreen::GetMode(display_mode* mode) {
  if (mode == nullptr) return B_BAD_VALUE;
  if (!fValid) return B_ERROR;
  const standin::ScreenSettings screen = standin::Server::get().screen();
  const uint64_t rate = screen.rate_hz > 0 ? static_cast<uint64_t>(screen.rate_hz) : 60;
  const uint64_t lines = static_cast<uint64_t>(screen.height);
  uint64_t line = static_cast<uint64_t>(screen.width);
  while (rate * line * lines % 1000 != 0) ++line;
  if (line > UINT16_MAX || lines > UINT16_MAX) return B_ERROR;
  *mode = {};
  mode->timing.pixel_clock = static_cast<uint32>(rate * line * lines / 1000);
  mode->timing.h_display = static_cast<uint16>(screen.width);
  mode->timing.h_sync_start = static_cast<uint16>(screen.width);
  mode->timing.h_sync_end = static_cast<uint16>(line);
  mode->timing.h_total = static_cast<uint16>(line);
  mode->timing.v_display = static_cast<uint16>(screen.height);
  mode->timing.v_sync_start = static_cast<uint16>(screen.height);
  mode->timing.v_sync_end = static_cast<uint16>(screen.height);
  mode->timing.v_total = static_cast<uint16>(lines);
  mode->space = screen.format;
  mode->virtual_width = static_cast<uint16>(screen.width);
  mode->virtual_height = static_cast<uint16>(screen.height);
  return B_OK;
}
