// Makes the paint sample's screenshots in docs/: the sample run in this process on the
// headless 640 x 480 screen whose cursor the server draws, three strokes drawn with the mouse,
// then the pointer moved along them a step each retrace while frames flow, the screen saved
// at a retrace (ZELVO_SNAPSHOT at the retrace ZELVO_QUIT_AFTER names: after the server has
// drawn the cursor, before the next frame).
//   paint_screenshots WAY FILE   WAY: direct (the library writing into the frame buffer in
//                                window mode) or auto (its own choice); FILE: the PNG
// The sample's main is paint_main here.
#include <standin/Control.h>
#include <zelvo.h>

#include <OS.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern "C" int paint_main(void);

namespace {

[[noreturn]] void fail(const std::string& why) {
  fprintf(stderr, "paint_screenshots: %s\n", why.c_str());
  _exit(1);
}

int32 wait_for_window() {
  for (int i = 0; i < 5000; i++) {
    if (!standin::app_windows().empty())
      return standin::app_windows()[0];
    snooze(1000);
  }
  fail("no window");
}

// A stroke from (x0, y0) to (x1, y1) in screen pixels, in the colour of key 1 to 8.
void stroke(int32 window, int32 colour, int32 x0, int32 y0, int32 x1, int32 y1) {
  standin::KeyInput key;
  key.key = uint32(ZELVO_KEY_1 + colour - 1);
  key.bytes = std::to_string(colour);
  standin::key_down(window, key);
  standin::key_up(window, key);
  standin::MouseInput mouse{x0, y0, B_PRIMARY_MOUSE_BUTTON, 0, 1};
  standin::mouse_down(window, mouse);
  for (int32 i = 1; i <= 40; i++) {
    mouse.x = x0 + (x1 - x0) * i / 40;
    mouse.y = y0 + (y1 - y0) * i / 40;
    standin::mouse_moved(window, mouse);
  }
  mouse.buttons = 0;
  standin::mouse_up(window, mouse);
  standin::wait_idle(window);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "direct") != 0 && strcmp(argv[1], "auto") != 0))
    fail("usage: paint_screenshots direct|auto FILE");
  setenv("ZELVO_DISPLAY", "headless", 1);
  setenv("ZELVO_QUIT_AFTER", "240", 1);
  setenv("ZELVO_SNAPSHOT", argv[2], 1);
  remove(argv[2]);
  standin::ScreenSettings screen;
  screen.width = 640;
  screen.height = 480;
  screen.format = B_RGB32;
  screen.rate_hz = 60;
  screen.software_cursor = true;
  standin::configure_screen(screen);
  if (strcmp(argv[1], "direct") == 0 && zelvo_set_output(ZELVO_OUTPUT_DIRECT) != 1)
    fail("the direct way was refused");
  std::thread([] { exit(paint_main()); }).detach();
  const int32 window = wait_for_window();
  standin::wait_retraces(10);
  stroke(window, 2, 150, 120, 480, 330);
  stroke(window, 6, 150, 330, 480, 120);
  stroke(window, 5, 140, 225, 500, 225);
  if (standin::retrace_count() > 200)
    fail("the strokes took too long");
  // Along the yellow stroke and back, until the screen has been saved.
  for (int32 i = 0; access(argv[2], F_OK) != 0; i++) {
    if (standin::retrace_count() > 400)
      fail("no screenshot");
    const int32 step = i % 40 < 20 ? i % 40 : 40 - i % 40;
    standin::move_pointer(200 + 12 * step, 222);
  }
  _exit(0);
}
