// The noise sample: a 320 x 200 window of grey noise, a new picture every frame, until
// the window is closed or Escape is pressed; Space pauses and resumes.
#include <zelvo.h>

#include "noise.h"

static int32_t seed = NOISE_FIRST_SEED;
static uint32_t pixel[NOISE_WIDTH * NOISE_HEIGHT];

int main() {
  if (zelvo_open("test (Zelvo for BeOS v0.1)", NOISE_WIDTH, NOISE_HEIGHT) == 0)
    return 1;
  // Closing the window ends the process from the window's teardown; so does Escape,
  // through zelvo_close.
  bool paused = false;
  for (;;) {
    zelvo_event event;
    while (zelvo_poll_event(&event) == 1) {
      if (event.type != ZELVO_KEY_DOWN || event.repeat)
        continue;
      if (event.key == ZELVO_KEY_ESCAPE)
        zelvo_close();
      if (event.key == ZELVO_KEY_SPACE)
        paused = !paused;
    }
    if (!paused)
      noise_fill(pixel, NOISE_WIDTH * NOISE_HEIGHT, &seed);
    zelvo_update(pixel);
  }
}
