// Full screen by call: zelvo_set_full_screen before the opening and while the window is open,
// its answer where the mode asked cannot be had, and zelvo_full_screen.
#include <zelvo.h>

#include <vector>

#include "child.h"
#include "frames.h"

namespace {

using FullScreenByCall = ChildTest;

size_t mode_switches() {
  size_t count = 0;
  for (const standin::Event& e : standin::events())
    count += e.kind == standin::Event::mode_switch ? 1 : 0;
  return count;
}

void require_mode(int32 window, bool fullScreen, const std::string& what) {
  require(info_of(window).full_screen == fullScreen, what + ": the window's mode");
  require(zelvo_full_screen() == (fullScreen ? 1 : 0),
          what + ": zelvo_full_screen() is " + std::to_string(zelvo_full_screen()));
}

// Asked before the opening, the window opens in full screen at the full-screen scale; each
// call then switches as Command+F does, into window mode at the window's place and scale and
// back, and a call for the mode the window is in switches nothing.
TEST_F(FullScreenByCall, OpensInItAndSwitchesBothWays) {
  EXPECT_CHILD_EXITS_CLEANLY({
    constexpr int32 kWidth = 100, kHeight = 60;
    standin::configure_screen(screen_of(640, 480, B_RGB16));
    require(zelvo_set_scale(2, 3) == 1, "zelvo_set_scale returns 1");
    require(zelvo_set_full_screen(1) == 1, "asked before the opening: 1");
    require(zelvo_full_screen() == 0, "0 without a window");
    require(zelvo_open("by call", kWidth, kHeight) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    const std::vector<uint32_t> picture = make_picture(kWidth, kHeight);
    require_mode(window, true, "opened");
    update(picture);
    require_scaled_full_screen(picture, kWidth, kHeight, 3, false, "opened in full screen");

    require(zelvo_set_full_screen(0) == 1, "window mode asked: 1");
    require_mode(window, false, "window mode asked");
    update(picture);
    require_scaled_window(window, picture, kWidth, kHeight, 2, "window mode by call");

    require(zelvo_set_full_screen(1) == 1, "full screen asked: 1");
    require_mode(window, true, "full screen asked");
    update(picture);
    require_scaled_full_screen(picture, kWidth, kHeight, 3, true, "full screen by call");

    standin::clear_events();
    require(zelvo_set_full_screen(7) == 1, "any value but 0 is full screen");
    require(mode_switches() == 0, "no switch into the mode the window is in");
    toggle_full_screen(window);
    require_mode(window, false, "Command+F after the calls");
    zelvo_close();
  });
}

// Where the mode asked cannot be had the answer is 0 and the mode stays: window mode on a
// screen without it, and a switch the platform refuses (the opening then stays in window
// mode).
TEST_F(FullScreenByCall, AnswersZeroWhereTheModeCannotBeHad) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480, B_RGB32, false));
    require(zelvo_set_full_screen(0) == 1, "before the opening the screen is not known: 1");
    require(zelvo_open("full screen only", 320, 200) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    require_mode(window, true, "opened on a screen without window mode");
    standin::clear_events();
    require(zelvo_set_full_screen(0) == 0, "window mode asked: 0");
    require(zelvo_set_full_screen(1) == 1, "full screen asked: 1");
    require(mode_switches() == 0, "no switch");
    require_mode(window, true, "after the calls");
    zelvo_close();
  });
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480));
    require(zelvo_open("refused", 320, 200) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    standin::fail_next(standin::Failure::full_screen);
    require(zelvo_set_full_screen(1) == 0, "a refused switch: 0");
    require_mode(window, false, "after the refused switch");
    const std::vector<uint32_t> picture = make_picture(320, 200);
    update(picture);
    require_scaled_window(window, picture, 320, 200, 1, "drawn in the window");
    require(zelvo_set_full_screen(1) == 1, "asked again: 1");
    require_mode(window, true, "asked again");
    zelvo_close();
  });
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480));
    standin::fail_next(standin::Failure::full_screen);
    require(zelvo_set_full_screen(1) == 1, "asked before the opening: 1");
    require(zelvo_open("refused at the opening", 320, 200) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    require_mode(window, false, "the opening's switch refused");
    const std::vector<uint32_t> picture = make_picture(320, 200);
    update(picture);
    require_scaled_window(window, picture, 320, 200, 1, "drawn in the window");
    zelvo_close();
  });
}

}  // namespace
