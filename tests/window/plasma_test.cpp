// The plasma sample, its own source with its main renamed, on a stepped headless screen: it
// shows a plasma of many colours in its window, and the next frame the same plasma in other
// colours.
#include <zelvo.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "child.h"
#include "frames.h"
#include "window_pixels.h"

extern "C" int plasma_main(void);

namespace {

using PlasmaSample = ChildTest;

TEST_F(PlasmaSample, CyclesItsColours) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::ScreenSettings screen = screen_of(640, 480, B_RGB32);
    screen.stepped = true;
    standin::configure_screen(screen);
    // Written directly, each frame is in the frame buffer while it waits for its retrace.
    setenv("ZELVO_OUTPUT", "direct", 1);
    std::thread([] { plasma_main(); }).detach();
    require(standin::wait_retrace_waiter(), "a frame waits for its retrace");
    const clipping_rect frame = info_of(the_window()).frame;
    require(frame == placed_window(640, 480, 320, 200), "the window is 320 x 200, centred");
    const std::vector<uint32_t> first = window_pixels(standin::read_frame_buffer(), frame);
    require(standin::step_retraces(1) && standin::wait_retrace_waiter(), "the next frame");
    const std::vector<uint32_t> next = window_pixels(standin::read_frame_buffer(), frame);
    for (const std::vector<uint32_t>* shown : {&first, &next})
      require(std::set<uint32_t>(shown->begin(), shown->end()).size() >= 100,
              "the plasma shows at least 100 colours");
    require(first != next, "the colours move from one frame to the next");
    // The teardown waits for the drawing thread, which waits for a retrace.
    std::thread([] {
      for (;;)
        if (standin::wait_retrace_waiter(100))
          standin::step_retraces(1);
    }).detach();
    zelvo_close();
  });
}

}  // namespace
