// The public functions of the window's events, its title, scale, mode, way and cursor. Each is safe
// from any thread; no exception leaves them. In a forked child that inherited a window they answer
// as without one.
#include <zelvo.h>

#include "events/ZelvoEvents.h"
#include "window/ZelvoProcess.h"
#include "window/ZelvoWindow.h"

#include <algorithm>

int32_t zelvo_poll_event(zelvo_event* event) {
  // Checked before the events object is touched: a forked child has only the thread that forked,
  // so a lock another thread held at that moment would stay held there for good.
  if (event == nullptr || gInherited.load())
    return 0;
  return ZelvoEvents::Default().Poll(event) ? 1 : 0;
}

int32_t zelvo_key_down(int32_t key) {
  if (gInherited.load())
    return 0;
  return ZelvoEvents::Default().KeyHeld(key) ? 1 : 0;
}

uint32_t zelvo_modifiers(void) {
  if (gInherited.load())
    return 0;
  return ZelvoEvents::Default().Modifiers();
}

uint32_t zelvo_mouse(int32_t* x, int32_t* y) {
  int32 mouseX = 0;
  int32 mouseY = 0;
  // In an inherited child Mouse is skipped and the locals keep their zeros, so the caller's
  // variables are still written: position 0, 0 and no buttons. Either pointer may be null.
  const uint32 buttons = gInherited.load() ? 0 : ZelvoEvents::Default().Mouse(&mouseX, &mouseY);
  if (x != nullptr)
    *x = mouseX;
  if (y != nullptr)
    *y = mouseY;
  return buttons;
}

void zelvo_close_events(int32_t enable) {
  // With no result to return, the call is dropped silently here.
  if (gInherited.load())
    return;
  ZelvoEvents::Default().SetCloseEvents(enable != 0);
}

int32_t zelvo_set_title(const char* title) {
  if (gInherited.load())
    return 0;
  return ZelvoWindow::RequestTitle(title) ? 1 : 0;
}

// One factor serves both axes: 3 and 2 ask for 3x3 in the window and 2x2 in full screen. The check
// for an inherited window is left to the function called.
int32_t zelvo_set_scale(int32_t window_scale, int32_t fullscreen_scale) {
  return zelvo_set_scale_xy(window_scale, window_scale, fullscreen_scale, fullscreen_scale);
}

int32_t zelvo_set_scale_xy(int32_t window_x, int32_t window_y, int32_t full_x, int32_t full_y) {
  if (gInherited.load())
    return 0;
  return ZelvoWindow::RequestScales({window_x, window_y}, {full_x, full_y}) ? 1 : 0;
}

int32_t zelvo_set_pixel_aspect(int32_t width, int32_t height) {
  if (gInherited.load())
    return 0;
  return ZelvoWindow::RequestPixelAspect(width, height) ? 1 : 0;
}

int32_t zelvo_scale(void) {
  const ScalePair scale = gInherited.load() ? ScalePair{1, 1} : ZelvoWindow::CurrentScale();
  // Where the axes differ the smaller factor is the answer: 5x6 gives 5.
  return std::min(scale.x, scale.y);
}

void zelvo_scale_xy(int32_t* x, int32_t* y) {
  // Both factors come from one reading, so a scale changed between two calls cannot mix an old x
  // with a new y.
  const ScalePair scale = gInherited.load() ? ScalePair{1, 1} : ZelvoWindow::CurrentScale();
  if (x != nullptr)
    *x = scale.x;
  if (y != nullptr)
    *y = scale.y;
}

int32_t zelvo_set_full_screen(int32_t full_screen) {
  if (gInherited.load())
    return 0;
  return ZelvoWindow::RequestFullScreen(full_screen != 0) ? 1 : 0;
}

int32_t zelvo_full_screen(void) {
  if (gInherited.load())
    return 0;
  return ZelvoWindow::CurrentFullScreen() ? 1 : 0;
}

int32_t zelvo_set_output(int32_t output) {
  if (gInherited.load())
    return 0;
  return ZelvoWindow::RequestOutput(output) ? 1 : 0;
}

int32_t zelvo_show_cursor(int32_t show) {
  if (gInherited.load())
    return 0;
  ZelvoWindow::RequestCursor(show != 0);
  // RequestCursor's outcome is not looked at: 1 says only that the request was passed on.
  return 1;
}
