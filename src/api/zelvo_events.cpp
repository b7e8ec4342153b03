// The public functions of the window's events, its title, scale, mode, way and cursor. Each is safe
// from any thread; no exception leaves them. In a forked child that inherited a window they answer
// as without one.
#include <zelvo.h>

#include "events/ZelvoEvents.h"
#include "window/ZelvoProcess.h"
#include "window/ZelvoWindow.h"

int32_t zelvo_poll_event(zelvo_event* event) {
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
  const uint32 buttons = gInherited.load() ? 0 : ZelvoEvents::Default().Mouse(&mouseX, &mouseY);
  if (x != nullptr)
    *x = mouseX;
  if (y != nullptr)
    *y = mouseY;
  return buttons;
}

void zelvo_close_events(int32_t enable) {
  if (gInherited.load())
    return;
  ZelvoEvents::Default().SetCloseEvents(enable != 0);
}

int32_t zelvo_set_title(const char* title) {
  if (gInherited.load())
    return 0;
  return ZelvoWindow::RequestTitle(title) ? 1 : 0;
}

int32_t zelvo_set_scale(int32_t window_scale, int32_t fullscreen_scale) {
  if (gInherited.load())
    return 0;
  return ZelvoWindow::RequestScales(window_scale, fullscreen_scale) ? 1 : 0;
}

int32_t zelvo_scale(void) {
  if (gInherited.load())
    return 1;
  return ZelvoWindow::CurrentScale();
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
  return 1;
}
