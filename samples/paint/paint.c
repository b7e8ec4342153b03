/* The paint sample: draw with the mouse. The primary button draws, the secondary one
 * erases; keys 1 to 8 choose the colour, C clears, the wheel changes the brush. The title
 * shows the colour, the brush and the screen's rate as measured (at most once a second
 * anew). A close asks first: close
 * again or press Y to end, N to go on. Plain C, against zelvo.h alone. */
#include <zelvo.h>

#include <stdio.h>
#include <string.h>

enum { WIDTH = 400, HEIGHT = 300, MAX_BRUSH = 16 };

static const uint32_t kBackground = 0x000000;

static const struct {
  const char* name;
  uint32_t color;
} kPalette[8] = {
    {"white", 0xFFFFFF},  {"red", 0xFF0000},  {"green", 0x00FF00},   {"blue", 0x0000FF},
    {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF}, {"magenta", 0xFF00FF}, {"orange", 0xFF8000},
};

static uint32_t canvas[WIDTH * HEIGHT];

static struct {
  int colour;
  int brush;
  int asking; /* a close came: the next one, or Y, ends */
  int drawing;
  int last_x, last_y;
  double rate;    /* Hz, as the title shows it */
  int64_t titled; /* when the rate was last measured (the platform's clock, microseconds) */
} state = {0, 3, 0, 0, 0, 0, 0, 0};

static void dab(int cx, int cy, uint32_t color) {
  const int r = state.brush - 1;
  for (int y = cy - r; y <= cy + r; y++) {
    for (int x = cx - r; x <= cx + r; x++) {
      if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT)
        continue;
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
        canvas[y * WIDTH + x] = color;
    }
  }
}

/* A stroke from the last position: a dab at every pixel of the line between them. */
static void stroke(int x, int y, uint32_t color) {
  const int dx = x > state.last_x ? x - state.last_x : state.last_x - x;
  const int dy = y > state.last_y ? y - state.last_y : state.last_y - y;
  const int steps = dx > dy ? dx : dy;
  for (int i = 0; i <= steps; i++) {
    const int px = steps == 0 ? x : state.last_x + (x - state.last_x) * i / steps;
    const int py = steps == 0 ? y : state.last_y + (y - state.last_y) * i / steps;
    dab(px, py, color);
  }
  state.last_x = x;
  state.last_y = y;
}

static void show_title(void) {
  char title[128];
  if (state.asking)
    snprintf(title, sizeof title, "paint: close? Y ends, N goes on (or close again)");
  else
    snprintf(title, sizeof title, "paint: %s, brush %d, %.2f Hz", kPalette[state.colour].name,
             state.brush, state.rate > 0 ? state.rate : zelvo_refresh_rate());
  zelvo_set_title(title);
}

/* The rate from the period measured over the retraces, into the title once a second. */
static void measure_rate(void) {
  zelvo_frame frame;
  frame.size = sizeof frame;
  if (zelvo_frame_info(&frame) == 0 || frame.period <= 0 || frame.shown - state.titled < 1000000)
    return;
  state.titled = frame.shown;
  state.rate = 1e6 / frame.period;
  show_title();
}

static void clear(void) {
  for (int i = 0; i < WIDTH * HEIGHT; i++)
    canvas[i] = kBackground;
}

static void key_pressed(const zelvo_event* event) {
  if (event->repeat)
    return;
  if (state.asking) {
    if (event->key == ZELVO_KEY_Y)
      zelvo_close();
    if (event->key == ZELVO_KEY_N || event->key == ZELVO_KEY_ESCAPE)
      state.asking = 0;
    show_title();
    return;
  }
  if (event->key >= ZELVO_KEY_1 && event->key <= ZELVO_KEY_8)
    state.colour = event->key - ZELVO_KEY_1;
  else if (event->key == ZELVO_KEY_C)
    clear();
  else if (event->key == ZELVO_KEY_ESCAPE)
    state.asking = 1;
  show_title();
}

static void mouse(const zelvo_event* event) {
  const int erase = (event->buttons & ZELVO_BUTTON_SECONDARY) != 0;
  const int draw = erase || (event->buttons & ZELVO_BUTTON_PRIMARY) != 0;
  if (!draw) {
    state.drawing = 0;
    return;
  }
  if (!state.drawing) {
    state.last_x = event->x;
    state.last_y = event->y;
    state.drawing = 1;
  }
  stroke(event->x, event->y, erase ? kBackground : kPalette[state.colour].color);
}

static void wheel(const zelvo_event* event) {
  state.brush -= event->wheel_y > 0 ? 1 : event->wheel_y < 0 ? -1 : 0;
  if (state.brush < 1)
    state.brush = 1;
  if (state.brush > MAX_BRUSH)
    state.brush = MAX_BRUSH;
  show_title();
}

static void handle(const zelvo_event* event) {
  switch (event->type) {
    case ZELVO_KEY_DOWN:
      key_pressed(event);
      break;
    case ZELVO_MOUSE_DOWN:
    case ZELVO_MOUSE_MOVE:
    case ZELVO_MOUSE_UP:
      mouse(event);
      break;
    case ZELVO_WHEEL:
      wheel(event);
      break;
    case ZELVO_CLOSE_REQUESTED:
      if (state.asking)
        zelvo_close();
      state.asking = 1;
      show_title();
      break;
    default:
      break;
  }
}

int main(void) {
  zelvo_close_events(1);
  /* Big pixels: the window at most twice the canvas, as large as fits in full screen. */
  zelvo_set_scale(ZELVO_SCALE_FIT, ZELVO_SCALE_FIT);
  if (zelvo_open("paint", WIDTH, HEIGHT) == 0)
    return 1;
  if (zelvo_scale() > 2)
    zelvo_set_scale(2, ZELVO_SCALE_FIT);
  clear();
  show_title();
  for (;;) {
    zelvo_event event;
    while (zelvo_poll_event(&event) == 1)
      handle(&event);
    zelvo_update(canvas);
    measure_rate();
  }
}
