// The paint sample's own code, its main renamed, driven through the stand-in on a stepped
// screen whose cursor the server draws: no pointer over the canvas, the brush's outline at
// the mouse instead, and S switching the canvas size keeping what of the drawing fits.
#include <standin/Control.h>
#include <zelvo.h>

#include <OS.h>

#include <string>
#include <thread>

#include "child.h"

extern "C" int paint_main(void);

namespace {

constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

// The retrace of the last frame the sample showed; 0 before the first.
int64_t last_retrace() {
  zelvo_frame frame = {};
  frame.size = sizeof frame;
  return zelvo_frame_info(&frame) == 1 ? frame.retrace : 0;
}

// Steps the screen until the sample has shown three frames more: one under way, the next
// made after it polled the input given before, and one after that, so that the frame
// holding the input is on the screen whichever way it went. A step may pass while no frame
// waits for it, so the steps are spaced out, for as long as a loaded machine needs. Then its
// drawing thread waits for the next retrace, having drawn the latest frame.
void show_frames() {
  const int64_t first = last_retrace();
  for (int i = 0; i < 20000 && last_retrace() < first + 3; i++) {
    require(standin::wait_retrace_waiter(), "a thread waits for a retrace");
    require(standin::step_retraces(1), "the screen is stepped");
    snooze(1000);
  }
  require(last_retrace() >= first + 3, "the sample shows frames");
  require(standin::wait_retrace_waiter(), "a thread waits for a retrace");
}

// The screen's pixel at canvas pixel (x, y) of the window, at the scale shown, as 0xRRGGBB.
uint32_t canvas_pixel(int32 window, int32 x, int32 y) {
  int32_t scale_x = 1, scale_y = 1;
  zelvo_scale_xy(&scale_x, &scale_y);
  const clipping_rect frame = info_of(window).frame;
  const standin::FrameBufferCopy fb = standin::read_frame_buffer();
  const uint8* p = &fb.bytes[size_t(frame.top + y * scale_y) * fb.bytes_per_row +
                             size_t(frame.left + x * scale_x) * 4];
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void require_pixel(int32 window, int32 x, int32 y, uint32_t colour, const std::string& what) {
  const uint32_t got = canvas_pixel(window, x, y);
  require(got == colour, what + ": canvas pixel " + std::to_string(x) + "," + std::to_string(y) +
                             " is " + std::to_string(got) + ", expected " + std::to_string(colour));
}

void press(int32 window, uint32 raw, const char* bytes) {
  standin::KeyInput key;
  key.key = raw;
  key.bytes = bytes;
  standin::key_down(window, key);
  standin::key_up(window, key);
}

// S, and the frames after it: the window takes the canvas's new size before the first frame
// of it is drawn.
void switch_canvas(int32 window) {
  press(window, ZELVO_KEY_S, "s");
  require(standin::wait_idle(window), "S is handled");
  show_frames();
}

TEST(PaintProgram, HidesThePointerOutlinesTheBrushAndSwitchesTheCanvas) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::ScreenSettings screen = screen_of(640, 480);
    screen.software_cursor = true;
    screen.stepped = true;
    standin::configure_screen(screen);
    std::thread([] { paint_main(); }).detach();
    for (int i = 0; i < 5000 && standin::app_windows().empty(); i++)
      snooze(1000);
    require(!standin::app_windows().empty(), "the sample opens its window");
    const int32 window = standin::app_windows()[0];
    show_frames();
    const clipping_rect frame = info_of(window).frame;
    require(frame.right - frame.left + 1 == 400, "a 400 x 300 canvas at x1 on 640 x 480");

    // The brush of 3 (a radius of 2): its outline, inverted over the black canvas, with no
    // cursor over the pointer's pixel or around it.
    standin::move_pointer(frame.left + 100, frame.top + 100);
    require(standin::wait_idle(window), "the move is handled");
    show_frames();
    static const char* const kOutline[5] = {"..#..", ".#.#.", "#...#", ".#.#.", "..#.."};
    for (int32 dy = -4; dy <= 4; dy++)
      for (int32 dx = -4; dx <= 4; dx++) {
        const bool edge =
            dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2 && kOutline[dy + 2][dx + 2] == '#';
        require_pixel(window, 100 + dx, 100 + dy, edge ? kWhite : kBlack, "the outline");
      }

    // A red stroke across the canvas, then the small canvas keeps its left part, at the
    // scale FIT gives it, and the large one again shows that part and background beyond.
    press(window, ZELVO_KEY_2, "2");
    standin::MouseInput mouse{frame.left + 20, frame.top + 20, B_PRIMARY_MOUSE_BUTTON, 0, 1};
    standin::mouse_down(window, mouse);
    mouse.x = frame.left + 380;
    standin::mouse_moved(window, mouse);
    mouse.buttons = 0;
    standin::mouse_up(window, mouse);
    require(standin::wait_idle(window), "the stroke is handled");
    show_frames();
    require_pixel(window, 300, 20, kRed, "the stroke");
    switch_canvas(window);
    int32_t scale_x = 0, scale_y = 0;
    zelvo_scale_xy(&scale_x, &scale_y);
    const clipping_rect small = info_of(window).frame;
    require(small.right - small.left + 1 == 200 * scale_x &&
                small.bottom - small.top + 1 == 150 * scale_y,
            "the window is the 200 x 150 canvas at its scale");
    require_pixel(window, 199, 20, kRed, "the stroke on the small canvas");
    require_pixel(window, 199, 30, kBlack, "below the stroke on the small canvas");
    switch_canvas(window);
    require(info_of(window).frame.right - info_of(window).frame.left + 1 == 400,
            "the 400 x 300 canvas again");
    require_pixel(window, 150, 20, kRed, "the stroke kept");
    require_pixel(window, 300, 20, kBlack, "what did not fit is gone");

    // Escape asks, Y ends the process with status 0.
    press(window, ZELVO_KEY_ESCAPE, "\x1b");
    press(window, ZELVO_KEY_Y, "y");
    for (;;) {
      standin::step_retraces(1);
      snooze(1000);
    }
  });
}

}  // namespace
