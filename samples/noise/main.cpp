// The noise sample: a 320 x 200 window of grey noise, a new picture every frame, until
// the window is closed or Escape is pressed; Space pauses and resumes. `--scale N` (1 to 16)
// or `--scale fit` shows it in big pixels, in the window and in full screen; `--aspect W:H`
// gives its pixels that shape (at FIT unless --scale says otherwise); `--full-screen` opens
// in full screen; `--help` says so.
#include <zelvo.h>

#include <cstdio>
#include <cstring>

#include "noise.h"
#include "noise_title.h"

static int32_t seed = NOISE_FIRST_SEED;
static uint32_t pixel[NOISE_WIDTH * NOISE_HEIGHT];

// A number written plainly, from 1 to `most`, up to the end of the text or the first `end`
// character (where *rest is left); -1 for anything else.
static int32_t number_of(const char* text, int32_t most, char end, const char** rest) {
  int32_t value = 0;
  const char* c = text;
  for (; *c != '\0' && *c != end; c++) {
    if (*c < '0' || *c > '9' || (c == text && *c == '0') || value > most)
      return -1;
    value = value * 10 + (*c - '0');
  }
  *rest = c;
  return c != text && value <= most ? value : -1;
}

// The scale an option gives: "fit", or 1 to 16; -1 for anything else.
static int32_t scale_of(const char* text) {
  if (std::strcmp(text, "fit") == 0)
    return ZELVO_SCALE_FIT;
  const char* rest;
  return number_of(text, 16, '\0', &rest);
}

// The aspect W:H, each 1 to 9999; false for anything else.
static bool aspect_of(const char* text, int32_t* width, int32_t* height) {
  const char* rest;
  *width = number_of(text, 9999, ':', &rest);
  if (*width < 0 || *rest != ':')
    return false;
  *height = number_of(rest + 1, 9999, '\0', &rest);
  return *height > 0;
}

static void usage(FILE* out, const char* program) {
  std::fprintf(out,
               "usage: %s [--scale N | --scale fit] [--aspect W:H] [--full-screen]\n"
               "  --scale N      big pixels, N from 1 to 16; fit: as large as fits\n"
               "  --aspect W:H   pixels W wide to H high, 5:6 say (fit unless --scale is given)\n"
               "  --full-screen  open in full screen (Alt+F switches)\n",
               program);
}

// What the arguments ask: each option at most once, in any order.
struct Options {
  bool scaled = false;
  int32_t scale = 1;
  bool aspect = false;
  int32_t aspect_width = 1, aspect_height = 1;
  bool full_screen = false;
};

static bool read_options(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; i++) {
    const char* option = argv[i];
    if (std::strcmp(option, "--full-screen") == 0 && !options->full_screen) {
      options->full_screen = true;
      continue;
    }
    if (i + 1 == argc)
      return false;
    const char* value = argv[++i];
    if (std::strcmp(option, "--scale") == 0 && !options->scaled) {
      options->scaled = true;
      options->scale = scale_of(value);
      if (options->scale < 0)
        return false;
    } else if (std::strcmp(option, "--aspect") == 0 && !options->aspect) {
      options->aspect = true;
      if (!aspect_of(value, &options->aspect_width, &options->aspect_height))
        return false;
    } else {
      return false;
    }
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    usage(stdout, argv[0]);
    return 0;
  }
  Options options;
  if (!read_options(argc, argv, &options)) {
    usage(stderr, argv[0]);
    return 1;
  }
  if (options.aspect) {
    zelvo_set_pixel_aspect(options.aspect_width, options.aspect_height);
    if (!options.scaled)
      options.scale = ZELVO_SCALE_FIT;
  }
  zelvo_set_scale(options.scale, options.scale);
  if (options.full_screen)
    zelvo_set_full_screen(1);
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
