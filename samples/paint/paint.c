/* The paint sample: draw with the mouse. The primary button draws, the secondary one
 * erases; keys 1 to 8 choose the colour, C clears, the wheel changes the brush, S switches
 * the canvas between 400 x 300 and 200 x 150 (keeping what of the drawing fits). The
 * pointer is hidden over the canvas, which shows the brush's outline under the mouse
 * instead. The title shows the colour, the brush, the canvas and the screen's rate as
 * measured (at most once a second anew). A close asks first: close again or press Y to end,
 * N to go on. Plain C, against zelvo.h alone. */
#include <zelvo.h>

#include <stdio.h>
#include <string.h>

enum { WIDTH = 400, HEIGHT = 300, SMALL_WIDTH = 200, SMALL_HEIGHT = 150, MAX_BRUSH = 16 };

static const uint32_t kBackground = 0x000000;

static const struct {
  const char* name;
  uint32_t color;
} kPalette[8] = {
    {"white", 0xFFFFFF},  {"red", 0xFF0000},  {"green", 0x00FF00},   {"blue", 0x0000FF},
    {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF}, {"magenta", 0xFF00FF}, {"orange", 0xFF8000},
};

/* The drawing, width x height of it, row after row; the frame shown, the drawing with the
 * brush's outline over it. */
static uint32_t canvas[WIDTH * HEIGHT];
static uint32_t frame[WIDTH * HEIGHT];

static struct {
  int width, height; /* the canvas */
  int colour;
  int brush;
  int asking; /* a close came: the next one, or Y, ends */
  int drawing;
  int last_x, last_y;
  int pointed; /* a mouse event came: mouse_x, mouse_y is where the pointer is */
  int mouse_x, mouse_y;
  double rate;    /* Hz, as the title shows it */
  int64_t titled; /* when the rate was last measured (the platform's clock, microseconds) */
} state = {WIDTH, HEIGHT, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};

static int on_canvas(int x, int y) {
  return x >= 0 && y >= 0 && x < state.width && y < state.height;
}

/* Whether (x, y) is under the brush at (cx, cy). */
static int in_brush(int x, int y, int cx, int cy) {
  const int r = state.brush - 1;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

static void dab(int cx, int cy, uint32_t color) {
  const int r = state.brush - 1;
  for (int y = cy - r; y <= cy + r; y++)
    for (int x = cx - r; x <= cx + r; x++)
      if (on_canvas(x, y) && in_brush(x, y, cx, cy))
        canvas[y * state.width + x] = color;
}

/* The brush's outline at the pointer, in the inverse of what it covers so that it shows on
 * every colour: the pixels under the brush with a neighbour outside it. */
static void draw_outline(void) {
  const int r = state.brush - 1, cx = state.mouse_x, cy = state.mouse_y;
  if (!state.pointed)
    return;
  for (int y = cy - r; y <= cy + r; y++) {
    for (int x = cx - r; x <= cx + r; x++) {
      if (!on_canvas(x, y) || !in_brush(x, y, cx, cy))
        continue;
      if (in_brush(x - 1, y, cx, cy) && in_brush(x + 1, y, cx, cy) && in_brush(x, y - 1, cx, cy) &&
          in_brush(x, y + 1, cx, cy))
        continue;
      frame[y * state.width + x] ^= 0xFFFFFF;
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
    snprintf(title, sizeof title, "paint: %s, brush %d, %dx%d, %.2f Hz",
             kPalette[state.colour].name, state.brush, state.width, state.height,
             state.rate > 0 ? state.rate : zelvo_refresh_rate());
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
  for (int i = 0; i < state.width * state.height; i++)
    canvas[i] = kBackground;
}

/* The other canvas size: the drawing keeps its top left corner and what of it fits, and
 * what the larger canvas adds is background. The rows move in place: growing, from the
 * last row back, each to its later place; shrinking, from the first on. */
static void switch_size(void) {
  const int width = state.width == WIDTH ? SMALL_WIDTH : WIDTH;
  const int height = state.height == HEIGHT ? SMALL_HEIGHT : HEIGHT;
  const int kept_width = width < state.width ? width : state.width;
  const int kept_height = height < state.height ? height : state.height;
  const int growing = width > state.width;
  for (int i = 0; i < height; i++) {
    const int y = growing ? height - 1 - i : i;
    uint32_t* row = &canvas[y * width];
    if (y < kept_height)
      memmove(row, &canvas[y * state.width], (size_t)kept_width * sizeof *row);
    for (int x = y < kept_height ? kept_width : 0; x < width; x++)
      row[x] = kBackground;
  }
  state.width = width;
  state.height = height;
  state.drawing = 0;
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
  else if (event->key == ZELVO_KEY_S)
    switch_size();
  else if (event->key == ZELVO_KEY_ESCAPE)
    state.asking = 1;
  show_title();
}

static void mouse(const zelvo_event* event) {
  state.pointed = 1;
  state.mouse_x = event->x;
  state.mouse_y = event->y;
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
  zelvo_show_cursor(0);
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
    memcpy(frame, canvas, (size_t)state.width * state.height * sizeof *frame);
    draw_outline();
    zelvo_update_sized(frame, state.width, state.height);
    measure_rate();
  }
}
