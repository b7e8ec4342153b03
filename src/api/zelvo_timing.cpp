// The public functions of frame timing and the screen's rate. Each is safe from any thread;
// only zelvo_refresh_rate asks the screen.
#include <zelvo.h>

#include <Screen.h>

#include "window/ZelvoTiming.h"
#include "window/ZelvoWindow.h"

int32_t zelvo_frame_info(zelvo_frame* info) {
  if (info == nullptr)
    return 0;
  return ZelvoTiming::Default().Read(info) ? 1 : 0;
}

int32_t zelvo_set_frame_rate(double hz) {
  return ZelvoTiming::Default().SetRate(hz) ? 1 : 0;
}

double zelvo_refresh_rate(void) {
  if (!ZelvoWindow::IsOpen())
    return 0;
  BScreen screen(B_MAIN_SCREEN_ID);
  return ZelvoTiming::RefreshRate(screen);
}
