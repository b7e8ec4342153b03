// Window events: the close as an event when the program asks for it, the title, and the
// screen's refresh rate.
#include <zelvo.h>

#include <cstdlib>

#include "events.h"

namespace {

using WindowEvents = ChildTest;

// Two close requests made before the program polls give a single event. Once that event has been
// taken, a new request is reported again. In between, the window must stay shown, keep its mode
// and accept pictures, since closing is now the program's decision.
TEST_F(WindowEvents, AProgramThatAsksGetsTheCloseAsAnEventAndDecides) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window();
    zelvo_close_events(1);
    require(standin::press_shortcut(window, 'f', B_COMMAND_KEY), "Command+F is a shortcut");
    standin::request_close(window);
    standin::request_close(window);
    require(describe_all(drain(window)) == std::vector<std::string>{"close"},
            "one close event for two requests");
    const std::vector<uint32_t> picture(kWidth * kHeight);
    require(zelvo_update(picture.data()) == 1, "the window goes on");
    const standin::WindowInfo info = info_of(window);
    require(info.shown && info.full_screen, "shown, and still full screen");

    standin::request_close(window);
    require(describe_all(drain(window)) == std::vector<std::string>{"close"},
            "a later close is reported again");
    zelvo_close();
  });
}

// Asked for and given up again: a close ends the process as by default.
TEST_F(WindowEvents, WithoutCloseEventsACloseEndsTheProcess) {
  // The loop has no exit of its own: only the close can end the child, and it must count as a
  // clean exit. Were the request ignored, the loop would run on.
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window();
    zelvo_close_events(1);
    zelvo_close_events(0);
    standin::request_close(window);
    const std::vector<uint32_t> picture(kWidth * kHeight);
    for (;;)
      zelvo_update(picture.data());
  });
}

// The calls that must fail, one without a window and one with a null title, return 0. The title is
// read back only after the window has handled its messages, and the two bytes c3 a9, a single
// character in UTF-8, must come back unchanged.
TEST_F(WindowEvents, TheTitleChanges) {
  EXPECT_CHILD_EXITS_CLEANLY({
    require(zelvo_set_title("no window") == 0, "no title without a window");
    const int32 window = open_window();
    require(zelvo_set_title("paint \xc3\xa9 60 Hz") == 1, "zelvo_set_title returns 1");
    require(standin::wait_idle(window), "the window handles its messages");
    require(info_of(window).title == "paint \xc3\xa9 60 Hz",
            "the new title: " + info_of(window).title);
    require(zelvo_set_title(nullptr) == 0, "a null title is refused");
    require(standin::wait_idle(window) && info_of(window).title == "paint \xc3\xa9 60 Hz",
            "and changes nothing");
    zelvo_close();
  });
}

TEST_F(WindowEvents, TheRefreshRateIsTheScreensRate) {
  struct Case {
    // The screen size and its refresh rate in hertz.
    int32 width, height, rate;
  };
  for (const Case c : {Case{640, 480, 1000}, Case{1366, 768, 75}, Case{641, 479, 59}}) {
    // Names the screen in a failure, since the same checks run for each case.
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.rate << " Hz");
    // A new child for each case means no window is open at the start, which the first check needs.
    // The rate is set before the window opens and compared with a small tolerance because it is a
    // double.
    EXPECT_CHILD_EXITS_CLEANLY({
      require(zelvo_refresh_rate() == 0, "0 before a window is open");
      standin::ScreenSettings screen = screen_of(c.width, c.height);
      screen.rate_hz = c.rate;
      standin::configure_screen(screen);
      require(zelvo_open("rate", 64, 64) == 1, "zelvo_open returns 1");
      const double rate = zelvo_refresh_rate();
      require(rate > c.rate - 1e-9 && rate < c.rate + 1e-9, "the rate: " + std::to_string(rate));
      zelvo_close();
    });
  }
}

}  // namespace
