/* A complete program with events: the primary button draws in white, C clears, Escape or a
   close of the window ends it (status 0). It runs headless too:
     ZELVO_DISPLAY=headless ZELVO_QUIT_AFTER=120 ./events   (a close request after 120 retraces)
   Build it against the installed library:
     cc events.c -o events $(pkg-config --cflags --libs zelvo)          (shared)
     cc events.c -o events $(pkg-config --cflags --libs zelvo-static)   (no libzelvo*.so) */
#include <zelvo.h>

#include <string.h>

enum { WIDTH = 320, HEIGHT = 200 };

static uint32_t picture[WIDTH * HEIGHT]; /* 0x00RRGGBB, one row after the other */

static void handle(const zelvo_event* event) {
  switch (event->type) {
    case ZELVO_KEY_DOWN:
      if (event->key == ZELVO_KEY_ESCAPE)
        zelvo_close(); /* ends the process */
      if (event->bytes[0] == 'c' || event->bytes[0] == 'C')
        memset(picture, 0, sizeof picture);
      break;
    case ZELVO_MOUSE_DOWN:
    case ZELVO_MOUSE_MOVE:
      /* Positions outside the picture come as they are. */
      if ((event->buttons & ZELVO_BUTTON_PRIMARY) && event->x >= 0 && event->x < WIDTH &&
          event->y >= 0 && event->y < HEIGHT)
        picture[event->y * WIDTH + event->x] = 0xFFFFFF;
      break;
    case ZELVO_CLOSE_REQUESTED: /* comes only after zelvo_close_events(1) */
      zelvo_close();
      break;
    default:
      break;
  }
}

int main(void) {
  zelvo_close_events(1); /* a close becomes an event: the program decides */
  if (!zelvo_open("events", WIDTH, HEIGHT))
    return 1; /* the reason is printed */
  for (;;) {
    zelvo_event event;
    while (zelvo_poll_event(&event))
      handle(&event);
    zelvo_update(picture); /* returns once the frame is on the screen and a retrace passed */
  }
}
