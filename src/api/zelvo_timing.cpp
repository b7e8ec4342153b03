// The public functions of frame timing. Each is safe from any thread and never blocks.
#include <zelvo.h>

#include "window/ZelvoTiming.h"

int32_t zelvo_frame_info(zelvo_frame* info) {
  if (info == nullptr)
    return 0;
  return ZelvoTiming::Default().Read(info) ? 1 : 0;
}

int32_t zelvo_set_frame_rate(double hz) {
  return ZelvoTiming::Default().SetRate(hz) ? 1 : 0;
}
