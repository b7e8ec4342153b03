// The public functions of frame timing and the screen's rate. Each is safe from any thread;
// only zelvo_refresh_rate asks the screen. In a forked child that inherited a window they
// answer as without one.
#include <zelvo.h>

#include <Screen.h>

#include "window/ZelvoProcess.h"
#include "window/ZelvoTiming.h"
#include "window/ZelvoWindow.h"

int32_t zelvo_frame_info(zelvo_frame* info) {
  if (info == nullptr || gInherited.load())
    return 0;
  return ZelvoTiming::Default().Read(info) ? 1 : 0;
}

int32_t zelvo_set_frame_rate(double hz) {
  if (gInherited.load())
    return 0;
  return ZelvoTiming::Default().SetRate(hz) ? 1 : 0;
}

double zelvo_refresh_rate(void) {
  if (gInherited.load() || !ZelvoWindow::IsOpen())
    return 0;
  BScreen screen(B_MAIN_SCREEN_ID);
  return ZelvoTiming::RefreshRate(screen);
}
