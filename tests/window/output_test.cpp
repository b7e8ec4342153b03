// The way to the screen: ZELVO_OUTPUT and zelvo_set_output, their refusals and a change of way
// while the window is open; a start of direct access that comes late or just in time; and a
// screen without direct access, where every frame goes through the server.
#include <Application.h>
#include <zelvo.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child.h"
#include "frames.h"

namespace {

using Output = ChildTest;

constexpr bigtime_t kStartDeadline = 1000000;  // the library's, after Show

standin::ScreenSettings without_direct_access(int32 width, int32 height,
                                              color_space format = B_RGB32) {
  standin::ScreenSettings screen = screen_of(width, height, format);
  screen.direct = false;
  return screen;
}

// The window covers the screen, shows the picture centred on black and is no full screen of
// the platform's.
void require_covering(int32 window, const std::vector<uint32_t>& picture, int32 width, int32 height,
                      int32 scale, const std::string& what) {
  const standin::ScreenSettings screen = standin::screen();
  const standin::WindowInfo info = info_of(window);
  require(zelvo_full_screen() == 1, what + ": zelvo_full_screen() is 1");
  require(
      !info.full_screen && info.frame == clipping_rect{0, 0, screen.width - 1, screen.height - 1},
      what + ": the window covers the screen, at " + to_string(info.frame));
  require_way(ZELVO_OUTPUT_SERVER, what);
  require_scaled_full_screen(picture, width, height, scale, true, what);
}

// A value ZELVO_OUTPUT does not take is one line, and nothing opens; so is `direct` on a
// screen without direct access, once the start of it has not come in time. The names are
// taken in any case, the spaces around them aside.
TEST_F(Output, TheSettingRefusesWhatCannotBeHad) {
  struct Case {
    const char* value;
    bool direct;  // the screen gives direct access
    bool opens;
    std::string line;  // after "zelvo: no window opened: "
  };
  const std::vector<Case> cases = {
      {"fast", true, false, "ZELVO_OUTPUT: bad value 'fast'; expected direct, server or auto"},
      {"direct,server", true, false,
       "ZELVO_OUTPUT: bad value 'direct,server'; expected direct, server or auto"},
      {"direct", false, false,
       "ZELVO_OUTPUT is direct, and the platform gives no direct access here"},
      {" Direct ", true, true, ""},
      {"SERVER", false, true, ""},
      {"auto", true, true, ""},
      {"", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ZELVO_OUTPUT='" << c.value << "'");
    EXPECT_EXIT(
        {
          alarm(kChildSeconds);
          setenv("ZELVO_OUTPUT", c.value, 1);
          standin::configure_screen(c.direct ? screen_of(640, 480)
                                             : without_direct_access(640, 480));
          require(zelvo_open("output", 320, 200) == (c.opens ? 1 : 0), "zelvo_open's answer");
          if (c.opens)
            zelvo_close();
          require(be_app == nullptr, "be_app is unset");
          exit(0);
        },
        testing::ExitedWithCode(0),
        c.line.empty() ? "^$" : "^" + literally("zelvo: no window opened: " + c.line) + "\n$");
  }
}

// The program's call: the three ways only; a way the setting fixed alone; direct only where
// the window has it. While open it switches the way of both modes, the platform's full
// screen and the covering window taking each other's place.
TEST_F(Output, TheCallSwitchesTheWayWhileOpen) {
  EXPECT_CHILD_EXITS_CLEANLY({
    for (const int32_t value : {-1, 3})
      require(zelvo_set_output(value) == 0, std::to_string(value) + " is no way");
    // The setting is read by the opening and comes before what the program asked.
    setenv("ZELVO_OUTPUT", "server", 1);
    require(zelvo_set_output(ZELVO_OUTPUT_DIRECT) == 1, "direct asked before the opening");
    standin::configure_screen(screen_of(640, 480, B_RGB16));
    require(zelvo_open("fixed", 100, 60) == 1, "zelvo_open returns 1");
    const std::vector<uint32_t> picture = make_picture(100, 60);
    update(picture);
    require_way(ZELVO_OUTPUT_SERVER, "fixed");
    for (const int32_t value : {int32_t(ZELVO_OUTPUT_AUTO), int32_t(ZELVO_OUTPUT_DIRECT)})
      require(zelvo_set_output(value) == 0, "with the setting fixed, " + std::to_string(value));
    require(zelvo_set_output(ZELVO_OUTPUT_SERVER) == 1, "the way fixed");
    zelvo_close();
  });
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480, B_RGB32));
    require(zelvo_set_scale(2, 3) == 1, "zelvo_set_scale returns 1");
    require(zelvo_open("switched", 100, 60) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    const std::vector<uint32_t> picture = make_picture(100, 60);
    struct Step {
      int32_t asked;
      int32_t window_way, full_screen_way;
    };
    for (const Step step : {Step{ZELVO_OUTPUT_AUTO, ZELVO_OUTPUT_SERVER, ZELVO_OUTPUT_DIRECT},
                            Step{ZELVO_OUTPUT_DIRECT, ZELVO_OUTPUT_DIRECT, ZELVO_OUTPUT_DIRECT},
                            Step{ZELVO_OUTPUT_SERVER, ZELVO_OUTPUT_SERVER, ZELVO_OUTPUT_SERVER},
                            Step{ZELVO_OUTPUT_AUTO, ZELVO_OUTPUT_SERVER, ZELVO_OUTPUT_DIRECT}}) {
      const std::string what = "asked " + std::to_string(step.asked);
      require(zelvo_set_output(step.asked) == 1, what + ": zelvo_set_output returns 1");
      update(picture);
      require_way(step.window_way, what + " in the window");
      require_scaled_window(window, picture, 100, 60, 2, what + " in the window");
      require(zelvo_set_full_screen(1) == 1, what + ": into full screen");
      update(picture);
      require_way(step.full_screen_way, what + " in full screen");
      require(info_of(window).full_screen == (step.full_screen_way == ZELVO_OUTPUT_DIRECT),
              what + ": the platform's full screen by the direct way only");
      require_scaled_full_screen(picture, 100, 60, 3, true, what + " in full screen");
      // In full screen the way changes under the picture: the other full screen takes over.
      const int32_t other =
          step.asked == ZELVO_OUTPUT_SERVER ? ZELVO_OUTPUT_AUTO : ZELVO_OUTPUT_SERVER;
      require(zelvo_set_output(other) == 1, what + ": another way in full screen");
      update(picture);
      require(zelvo_full_screen() == 1, what + ": still in full screen");
      require_scaled_full_screen(picture, 100, 60, 3, true, what + ", the other way");
      require(zelvo_set_output(step.asked) == 1 && zelvo_set_full_screen(0) == 1, what + ": back");
    }
    zelvo_close();
  });
}

// A start of direct access that comes after the deadline is ignored: the window stays on the
// server's way, its full screen covers the screen, direct is refused to the call and, fixed
// by the setting, to the opening. One just inside the deadline grants it.
TEST_F(Output, AStartNoticeCountsOnlyWithinTheDeadline) {
  struct Case {
    bigtime_t delay;
    bool granted;
  };
  for (const Case c : {Case{kStartDeadline * 5 / 4, false}, Case{kStartDeadline * 3 / 4, true}}) {
    SCOPED_TRACE(testing::Message() << "the start notice " << c.delay << " us after Show");
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(640, 480, B_RGB24));
      standin::delay_start_notice(c.delay);
      require(zelvo_open("late", 100, 60) == 1, "zelvo_open returns 1");
      const int32 window = the_window();
      const std::vector<uint32_t> picture = make_picture(100, 60);
      // A late notice comes meanwhile, and is answered.
      snooze(kStartDeadline / 2);
      require(zelvo_set_output(ZELVO_OUTPUT_DIRECT) == (c.granted ? 1 : 0),
              "direct asked of the window");
      require(zelvo_set_output(ZELVO_OUTPUT_AUTO) == 1, "auto asked again");
      require(zelvo_set_full_screen(1) == 1, "into full screen");
      update(picture);
      if (c.granted) {
        require_way(ZELVO_OUTPUT_DIRECT, "full screen");
        require(info_of(window).full_screen, "the platform's full screen");
        require_scaled_full_screen(picture, 100, 60, 1, true, "full screen");
      } else {
        require_covering(window, picture, 100, 60, 1, "full screen");
      }
      zelvo_close();
    });
    EXPECT_EXIT(
        {
          alarm(kChildSeconds);
          setenv("ZELVO_OUTPUT", "direct", 1);
          standin::configure_screen(screen_of(640, 480));
          standin::delay_start_notice(c.delay);
          require(zelvo_open("late", 100, 60) == (c.granted ? 1 : 0), "zelvo_open's answer");
          if (c.granted)
            zelvo_close();
          exit(0);
        },
        testing::ExitedWithCode(0), c.granted ? "^$" : "platform gives no direct access here");
  }
}

// Without direct access every frame goes through the server, in all eight formats: exact in
// the window at each scale and in full screen, which covers the screen (above the others),
// each frame returning after a retrace and recorded as the server's.
TEST_F(Output, WithoutDirectAccessEveryFormatGoesThroughTheServer) {
  EXPECT_CHILD_EXITS_CLEANLY({
    constexpr int32 kWidth = 61, kHeight = 37;
    standin::configure_screen(without_direct_access(640, 480));
    require(zelvo_set_scale(3, 2) == 1, "zelvo_set_scale returns 1");
    require(zelvo_open("no direct", kWidth, kHeight) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    require(zelvo_set_output(ZELVO_OUTPUT_DIRECT) == 0, "direct is refused");
    standin::add_cover({0, 0, 99, 99}, {0xC0, 0x30, 0x60, 0xFF});
    int64_t retrace = 0;
    for (const color_space format : served_formats()) {
      const std::string name = format_name(format);
      standin::configure_screen(without_direct_access(640, 480, format));
      const std::vector<uint32_t> picture = make_picture(kWidth, kHeight, uint32_t(format));
      const uint64_t before = standin::retrace_count();
      update(picture);
      require(standin::retrace_count() > before, name + ": returned after a retrace");
      require_way(ZELVO_OUTPUT_SERVER, name);
      zelvo_frame frame = {};
      frame.size = sizeof frame;
      require(zelvo_frame_info(&frame) == 1 && frame.retrace > retrace,
              name + ": the record names a later retrace");
      retrace = frame.retrace;
      require_scaled_window(window, picture, kWidth, kHeight, 3, name + " in the window");
      toggle_full_screen(window);
      update(picture);
      require_covering(window, picture, kWidth, kHeight, 2, name + " in full screen");
      require(zelvo_set_full_screen(0) == 1, name + ": back in the window");
    }
    zelvo_close();
  });
}

// A screen without window mode and without direct access: the window opens covering it, and
// stays so.
TEST_F(Output, WithoutWindowModeOrDirectAccessTheWindowOpensCoveringTheScreen) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::ScreenSettings screen = without_direct_access(320, 240, B_RGB16_BIG);
    screen.window_mode = false;
    standin::configure_screen(screen);
    require(zelvo_open("covering", 100, 60) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    const std::vector<uint32_t> picture = make_picture(100, 60);
    update(picture);
    require_covering(window, picture, 100, 60, 1, "opened");
    require(zelvo_set_full_screen(0) == 0, "window mode is refused");
    toggle_full_screen(window);
    update(picture);
    require_covering(window, picture, 100, 60, 1, "after Command+F");
    zelvo_close();
  });
}

}  // namespace
