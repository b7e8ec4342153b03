// The public functions of the window's events, its title and scale. Each is safe from any
// thread; no exception leaves them.
#include <zelvo.h>

#include "events/ZelvoEvents.h"
#include "window/ZelvoWindow.h"

int32_t zelvo_poll_event(zelvo_event* event) {
  if (event == nullptr)
    return 0;
  return ZelvoEvents::Default().Poll(event) ? 1 : 0;
}

int32_t zelvo_key_down(int32_t key) {
  return ZelvoEvents::Default().KeyHeld(key) ? 1 : 0;
}

uint32_t zelvo_modifiers(void) {
  return ZelvoEvents::Default().Modifiers();
}

uint32_t zelvo_mouse(int32_t* x, int32_t* y) {
  int32 mouseX = 0;
  int32 mouseY = 0;
  const uint32 buttons = ZelvoEvents::Default().Mouse(&mouseX, &mouseY);
  if (x != nullptr)
    *x = mouseX;
  if (y != nullptr)
    *y = mouseY;
  return buttons;
}

void zelvo_close_events(int32_t enable) {
  ZelvoEvents::Default().SetCloseEvents(enable != 0);
}

int32_t zelvo_set_title(const char* title) {
  return ZelvoWindow::RequestTitle(title) ? 1 : 0;
}

int32_t zelvo_set_scale(int32_t window_scale, int32_t fullscreen_scale) {
  return ZelvoWindow::RequestScales(window_scale, fullscreen_scale) ? 1 : 0;
}

int32_t zelvo_scale(void) {
  return ZelvoWindow::CurrentScale();
}
