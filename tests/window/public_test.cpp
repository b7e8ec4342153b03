// The public functions around a window that is not (or cannot be) open.
#include <Application.h>
#include <zelvo.h>
#include <zelvo_convert.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "child.h"
#include "process_state.h"

namespace {

using process_state::leave_address_space;

TEST(ZelvoOpen, RefusesASizeBelowOne) {
  struct Size {
    int32_t width, height;
  };
  for (const Size size : std::vector<Size>{{0, 200}, {320, 0}, {-1, 200}, {320, -200}, {0, 0}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    EXPECT_EQ(zelvo_open("refused", size.width, size.height), 0);
    EXPECT_EQ(be_app, nullptr);
  }
}

TEST(ZelvoUpdate, WithoutAWindowReturnsZero) {
  const uint32_t picture[4] = {};
  EXPECT_EQ(zelvo_update(picture), 0);
  EXPECT_EQ(be_app, nullptr);
}

TEST(ZelvoClose, WithoutAnApplicationObjectReturns) {
  zelvo_close();
  EXPECT_EQ(be_app, nullptr);
}

using ZelvoOpenChild = ChildTest;

// A display that cannot be opened: the stand-in says why and zelvo_open reports 0 with
// nothing left behind.
TEST_F(ZelvoOpenChild, ReturnsZeroWhenTheDisplayCannotBeOpened) {
  struct Setting {
    const char* name;
    const char* value;
  };
  for (const Setting setting : std::vector<Setting>{{"ZELVO_SCREEN", "640x480,rgb99"},
                                                    {"ZELVO_SCREEN", "wide"},
                                                    {"ZELVO_DISPLAY", "teletype"}}) {
    SCOPED_TRACE(testing::Message() << setting.name << "=" << setting.value);
    EXPECT_EXIT(
        {
          alarm(kChildSeconds);
          setenv(setting.name, setting.value, 1);
          require(zelvo_open("bad setting", 320, 200) == 0, "zelvo_open returns 0");
          require(be_app == nullptr, "be_app is unset");
          const uint32_t picture[4] = {};
          require(zelvo_update(picture) == 0, "zelvo_update returns 0");
          zelvo_close();
          exit(0);
        },
        testing::ExitedWithCode(0), setting.name);
  }
}

// No display to open (SDL limited to X11 with no X server named): without a choice,
// zelvo_open returns 0 after one line that says how to run headless; with
// ZELVO_DISPLAY=headless the window opens on the headless screen.
void without_a_display(const char* choice) {
  alarm(kChildSeconds);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (choice)
    setenv("ZELVO_DISPLAY", choice, 1);
  else
    unsetenv("ZELVO_DISPLAY");
}

TEST_F(ZelvoOpenChild, WithoutADisplayOnlyTheExplicitHeadlessChoiceOpens) {
  EXPECT_EXIT(
      {
        without_a_display(nullptr);
        require(zelvo_open("no display", 320, 200) == 0, "zelvo_open returns 0");
        require(be_app == nullptr, "be_app is unset");
        exit(0);
      },
      testing::ExitedWithCode(0),
      "^zelvo: no display can be opened \\([^\n]*\\); to run without one, set "
      "ZELVO_DISPLAY=headless\n$");
  EXPECT_CHILD_EXITS_CLEANLY({
    without_a_display("headless");
    require(zelvo_open("headless", 320, 200) == 1, "zelvo_open returns 1");
    const std::vector<uint32_t> picture(320 * 200);
    require(zelvo_update(picture.data()) == 1, "zelvo_update returns 1");
    zelvo_close();
  });
}

// With room for the largest screen's frame buffer but not for the server's record of its
// painting: the second allocation fails, zelvo_open says so and returns 0, and nothing on the
// way out needs the memory that ran out.
TEST_F(ZelvoOpenChild, ReturnsZeroWhenTheScreenDoesNotFitInMemory) {
  if (const char* lacking = process_state::address_space_limit_unavailable())
    GTEST_SKIP() << lacking;
  EXPECT_EXIT(
      {
        alarm(kChildSeconds);
        setenv("ZELVO_SCREEN", "16384x16384,rgb32", 1);
        leave_address_space(size_t(3) << 29);  // 1.5 GiB: one 1 GiB buffer, not two
        require(zelvo_open("too large", 320, 200) == 0, "zelvo_open returns 0");
        require(be_app == nullptr, "be_app is unset");
        exit(0);
      },
      testing::ExitedWithCode(0), "not enough memory for a 16384x16384 screen");
}

// ZELVO_VERBOSE=1, spaces around it aside, has zelvo_open say what opened in one line, after
// the stand-in's own line naming its display; 0, spaces or nothing say nothing.
TEST_F(ZelvoOpenChild, SaysWhatOpenedWhenAsked) {
  struct Case {
    const char* value;
    standin::ScreenSettings screen;
    int32 width, height, fullScreenScale;
    std::string line;  // after "zelvo: "; empty for none
  };
  standin::ScreenSettings fractional = screen_of(640, 480, B_RGB16);
  fractional.rate_hz = 59.94;
  const std::string level = zelvo_convert_level_name();
  const std::vector<Case> cases = {
      {"1", fractional, 320, 200, 1,
       "screen 640x480 rgb16 at 59.94 Hz, conversion " + level +
           ", output server (direct in full screen); a 320x200 picture at x1 in window mode"},
      {" 1\t", screen_of(800, 600, B_RGB24_BIG, false), 100, 60, 2,
       "screen 800x600 rgb24_big at 1000 Hz, conversion " + level +
           ", output direct; a 100x60 picture at x2 in full screen"},
      {"0", fractional, 320, 200, 1, ""},
      {"  ", fractional, 320, 200, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ZELVO_VERBOSE='" << c.value << "'");
    EXPECT_EXIT(
        {
          alarm(kChildSeconds);
          setenv("ZELVO_VERBOSE", c.value, 1);
          standin::configure_screen(c.screen);
          require(zelvo_set_scale(1, c.fullScreenScale) == 1, "zelvo_set_scale returns 1");
          require(zelvo_open("verbose", c.width, c.height) == 1, "zelvo_open returns 1");
          zelvo_close();
        },
        testing::ExitedWithCode(0),
        c.line.empty() ? "^$"
                       : "^zelvo: display headless\n" + literally("zelvo: " + c.line) + "\n$");
  }
}

// Any other value is one line, and nothing opens.
TEST_F(ZelvoOpenChild, RefusesABadVerboseSetting) {
  const std::string sixty(60, 'x');
  for (const std::string& value : {std::string("2"), std::string("yes"), std::string("1 1"),
                                   std::string("\x01") + "1", sixty + "y"}) {
    std::string quoted = value;
    if (quoted.size() > 60)
      quoted = sixty + "...";
    if (quoted[0] == '\x01')
      quoted[0] = '?';
    SCOPED_TRACE(testing::Message() << "ZELVO_VERBOSE='" << quoted << "'");
    EXPECT_EXIT(
        {
          alarm(kChildSeconds);
          setenv("ZELVO_VERBOSE", value.c_str(), 1);
          standin::configure_screen(screen_of(640, 480));
          require(zelvo_open("verbose", 320, 200) == 0, "zelvo_open returns 0");
          require(be_app == nullptr, "be_app is unset");
          exit(0);
        },
        testing::ExitedWithCode(0),
        "^" +
            literally("zelvo: no window opened: ZELVO_VERBOSE: bad value '" + quoted +
                      "'; expected 0 or 1") +
            "\n$");
  }
}

TEST_F(ZelvoOpenChild, ASecondOpenLeavesTheFirstWindowAlone) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480));
    require(zelvo_open("first", 320, 200) == 1, "first zelvo_open returns 1");
    BApplication* const first = be_app;
    const standin::WindowInfo before = info_of(the_window());

    require(zelvo_open("second", 100, 50) == 0, "second zelvo_open returns 0");
    require(be_app == first, "be_app unchanged");
    const standin::WindowInfo after = info_of(the_window());
    require(after.id == before.id && after.title == "first" && after.frame == before.frame &&
                after.shown,
            "first window unchanged: " + after.title + " " + to_string(after.frame));

    const std::vector<uint32_t> picture(320 * 200);
    require(zelvo_update(picture.data()) == 1, "zelvo_update still works");
    require(zelvo_update(nullptr) == 0, "a null picture is refused");
    zelvo_close();
  });
}

}  // namespace
