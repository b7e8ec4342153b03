// The mouse over a picture shown at a pair of factors: each axis is rounded down by its own
// factor, in full screen and in window mode, so positions stay in picture pixels.
#include <zelvo.h>

#include <string>
#include <vector>

#include "events.h"

namespace {

using MouseAtAPair = ChildTest;

// At 2 x 5 the 320 x 200 picture is 640 x 1000: centred on a 1000 x 1100 screen in full screen
// at (180, 50), and the window's content in window mode (where only positions over the
// picture are checked).
TEST_F(MouseAtAPair, EachAxisRoundsDownByItsOwnFactor) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(1000, 1100));
    require(zelvo_set_scale_xy(2, 5, 2, 5) == 1, "zelvo_set_scale_xy returns 1");
    require(zelvo_open("input", kWidth, kHeight) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    struct Case {
      int32 screen_x, screen_y, x, y;  // screen pixels into the picture, and the picture pixel
    };
    const Case cases[] = {{0, 0, 0, 0},          {1, 4, 0, 0},     {2, 5, 1, 1},
                          {3, 9, 1, 1},          {4, 10, 2, 2},    {-1, -1, -1, -1},
                          {-2, -5, -1, -1},      {-3, -6, -2, -2}, {639, 999, 319, 199},
                          {640, 1000, 320, 200}, {9, 9, 4, 1}};
    for (const bool full_screen : {true, false}) {
      require(zelvo_set_full_screen(full_screen) == 1, "zelvo_set_full_screen returns 1");
      const clipping_rect frame = info_of(window).frame;
      const int32 left = full_screen ? 180 : frame.left, top = full_screen ? 50 : frame.top;
      for (const Case c : cases) {
        // The window is sent only what is over it.
        const bool over = c.x >= 0 && c.y >= 0 && c.x < kWidth && c.y < kHeight;
        if (!full_screen && !over)
          continue;
        standin::mouse_moved(window, at(left + c.screen_x, top + c.screen_y));
        const std::string expected = "move " + std::to_string(c.x) + "," + std::to_string(c.y) +
                                     " button=0 buttons=0 clicks=0 mods=0";
        const std::vector<std::string> got = describe_all(drain(window));
        require(got == std::vector<std::string>{expected},
                std::string(full_screen ? "full screen, " : "window mode, ") +
                    std::to_string(c.screen_x) + "," + std::to_string(c.screen_y) +
                    " screen pixels in: got" + join(got) + "\nexpected " + expected);
      }
    }
    zelvo_close();
  });
}

}  // namespace
