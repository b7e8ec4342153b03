// The window's messages: Command+F where the screen has no window mode, other messages,
// and the user's close in either mode.
#include <zelvo.h>

#include <cstdlib>
#include <vector>

#include "child.h"

namespace {

using Messages = ChildTest;

// True when a single event matches both kind and code; a match on one of them alone doesn't count,
// and an empty list gives false.
bool logged(const std::vector<standin::Event>& events, standin::Event::Kind kind, uint32 code) {
  for (const standin::Event& e : events)
    if (e.kind == kind && e.code == code)
      return true;
  return false;
}

// Requiring press_shortcut to succeed keeps the test from passing merely because no shortcut
// exists. The log is cleared after the window opens and read after wait_idle, so the loop judges
// the events of the key press rather than those of opening.
TEST_F(Messages, CommandFDoesNothingWithoutWindowMode) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480, B_RGB32, false));
    require(zelvo_open("full screen only", 320, 200) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    standin::clear_events();
    require(standin::press_shortcut(window, 'f', B_COMMAND_KEY), "Command+F is a shortcut");
    require(standin::wait_idle(window), "the shortcut's message is handled");
    require(info_of(window).full_screen, "still full screen");
    for (const standin::Event& e : standin::events())
      require(e.kind != standin::Event::mode_switch && e.kind != standin::Event::base_message,
              "no switch, and no other handler sees the message");
    zelvo_close();
  });
}

// Posts three codes, zero among them, and waits until the window is idle before copying the log; a
// copy taken earlier could miss messages still queued.
TEST_F(Messages, OtherMessagesReachTheBaseHandler) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480));
    require(zelvo_open("messages", 320, 200) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    for (const uint32 what : {uint32(0x5A4C564F), uint32(0x4653574E), uint32(0)})
      standin::post_message(window, what);
    require(standin::wait_idle(window), "the messages are handled");
    const std::vector<standin::Event> events = standin::events();
    for (const uint32 what : {uint32(0x5A4C564F), uint32(0x4653574E), uint32(0)})
      require(logged(events, standin::Event::base_message, what),
              "the base handler got " + std::to_string(what));
    require(!info_of(window).full_screen, "no switch");
    zelvo_close();
  });
}

// What the close should have led to, checked from an exit handler once the teardown ends
// the process: the window destroyed, after leaving full screen when it was in it.
bool gLeavesFullScreen = false;

void check_close_at_exit() {
  const std::vector<standin::Event> events = standin::events();
  // The list's size stands for "not found", since no index can equal it.
  size_t left = events.size(), destroyed = events.size();
  for (size_t i = 0; i < events.size(); i++) {
    // Code 0 marks a switch out of full screen. The test against the size keeps the first match:
    // with such a switch at index 2 and the destruction at 5, left is 2 and destroyed is 5.
    if (events[i].kind == standin::Event::mode_switch && events[i].code == 0 &&
        left == events.size())
      left = i;
    if (events[i].kind == standin::Event::destroyed && destroyed == events.size())
      destroyed = i;
  }
  require(destroyed < events.size(), "the window was destroyed");
  // If no switch was logged, left is still the list's size, which is above destroyed, so this one
  // comparison catches a missing switch as well as a late one.
  if (gLeavesFullScreen)
    require(left < destroyed, "full screen left before the window's destruction");
  else
    require(left == events.size(), "no switch out of full screen");
}

TEST_F(Messages, CloseEndsTheProcess) {
  struct Case {
    const char* name;
    bool windowMode;
    bool intoFullScreen;
  };
  // The last case is in full screen from the start yet expects no switch out of it, because
  // intoFullScreen is false there.
  const std::vector<Case> cases = {
      {"in window mode", true, false},
      {"in full screen", true, true},
      {"on a screen without window mode", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The exit handler and its flag are set before the close is requested, as the process may end
    // at any moment after that. The update loop has no way out, so a clean exit has to come from
    // the teardown.
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(640, 480, B_RGB32, c.windowMode));
      require(zelvo_open("closed", 320, 200) == 1, "zelvo_open returns 1");
      const int32 window = the_window();
      if (c.intoFullScreen) {
        require(standin::press_shortcut(window, 'f', B_COMMAND_KEY), "Command+F is a shortcut");
        require(standin::wait_idle(window), "the shortcut's message is handled");
        // Without this check, a switch that failed would leave the case closing a window in window
        // mode.
        require(info_of(window).full_screen, "full screen");
      }
      gLeavesFullScreen = c.intoFullScreen;
      standin::clear_events();
      atexit(check_close_at_exit);
      standin::request_close(window);
      const std::vector<uint32_t> picture(320 * 200);
      for (;;)
        zelvo_update(picture.data());
    });
  }
}

}  // namespace
