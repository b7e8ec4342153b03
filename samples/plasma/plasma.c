/* The plasma sample: colour cycling. A plasma of palette indices is drawn once; each frame
 * only turns the 256-colour palette by one entry, and the plasma flows. Escape or a close
 * ends it. Plain C, against zelvo.h alone. */
#include <zelvo.h>

#include <math.h>

enum { WIDTH = 320, HEIGHT = 200 };

static uint8_t plasma[WIDTH * HEIGHT];
static uint32_t colours[256]; /* one loop through red, green and blue */

/* Four waves summed, -4 to 4, spread over the 256 indices. */
static void draw_plasma(void) {
  for (int y = 0; y < HEIGHT; y++) {
    for (int x = 0; x < WIDTH; x++) {
      const double cx = x - WIDTH * 0.75, cy = y - HEIGHT * 0.25;
      const double v =
          sin(x / 23.0) + sin(y / 13.0) + sin((x + y) / 29.0) + sin(sqrt(cx * cx + cy * cy) / 11.0);
      plasma[y * WIDTH + x] = (uint8_t)((v + 4.0) * 255.0 / 8.0);
    }
  }
}

static void make_colours(void) {
  const double turn = 6.283185307179586 / 256.0;
  for (int i = 0; i < 256; i++) {
    const uint32_t r = (uint32_t)(127.5 + 127.5 * sin(i * turn));
    const uint32_t g = (uint32_t)(127.5 + 127.5 * sin(i * turn + 2.0943951));
    const uint32_t b = (uint32_t)(127.5 + 127.5 * sin(i * turn + 4.1887902));
    colours[i] = r << 16 | g << 8 | b;
  }
}

/* Entry i takes colour i + step: the palette turned by `step` entries. */
static void turn_palette(int step) {
  uint32_t turned[256];
  for (int i = 0; i < 256; i++)
    turned[i] = colours[(i + step) & 255];
  zelvo_set_palette(turned);
}

int main(void) {
  zelvo_set_scale(ZELVO_SCALE_FIT, ZELVO_SCALE_FIT);
  if (zelvo_open("plasma", WIDTH, HEIGHT) == 0)
    return 1;
  draw_plasma();
  make_colours();
  for (int step = 0;; step++) {
    zelvo_event event;
    while (zelvo_poll_event(&event) == 1)
      if (event.type == ZELVO_KEY_DOWN && event.key == ZELVO_KEY_ESCAPE)
        zelvo_close();
    turn_palette(step);
    zelvo_update_indexed(plasma);
  }
}
