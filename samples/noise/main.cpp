// The noise sample: a 320 x 200 window of grey noise, a new picture every frame, until
// the window is closed or Escape is pressed; Space pauses and resumes. `--scale N` (1 to 16)
// or `--scale fit` shows it in big pixels, in the window and in full screen; `--help` says
// so.
#include <zelvo.h>

#include <cstdio>
#include <cstring>

#include "noise.h"
#include "noise_title.h"

static int32_t seed = NOISE_FIRST_SEED;
static uint32_t pixel[NOISE_WIDTH * NOISE_HEIGHT];

// The scale an option gives: "fit", or 1 to 16 written plainly; -1 for anything else.
static int32_t scale_of(const char* text) {
  if (std::strcmp(text, "fit") == 0)
    return ZELVO_SCALE_FIT;
  int32_t scale = 0;
  for (const char* c = text; *c != '\0'; c++) {
    if (*c < '0' || *c > '9' || (c == text && *c == '0') || c - text >= 2)
      return -1;
    scale = scale * 10 + (*c - '0');
  }
  return scale >= 1 && scale <= 16 ? scale : -1;
}

static void usage(FILE* out, const char* program) {
  std::fprintf(out, "usage: %s [--scale N | --scale fit]   (N from 1 to 16)\n", program);
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    usage(stdout, argv[0]);
    return 0;
  }
  if (argc != 1) {
    const int32_t scale =
        argc == 3 && std::strcmp(argv[1], "--scale") == 0 ? scale_of(argv[2]) : -1;
    if (scale < 0) {
      usage(stderr, argv[0]);
      return 1;
    }
    zelvo_set_scale(scale, scale);
  }
  if (zelvo_open(NOISE_TITLE, NOISE_WIDTH, NOISE_HEIGHT) == 0)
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
