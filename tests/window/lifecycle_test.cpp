// The window's placement, its mode at start, the frame hand-off and the teardown.
#include <Application.h>
#include <OS.h>
#include <zelvo.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

#include "child.h"
#include "process_state.h"
#include "window/PictureArea.h"

namespace {

using process_state::thread_count;

using WindowLifecycle = ChildTest;

// The thread count once it has held still for 200 ms (waiting at most 5 s): a thread that
// has ended may stay listed a moment (under qemu-user, a joined thread's task outlives it).
int settled_thread_count() {
  int count = thread_count();
  for (int still = 0, i = 0; still < 200 && i < 5000; i++) {
    snooze(1000);
    const int now = thread_count();
    still = now == count ? still + 1 : 0;
    count = now;
  }
  return count;
}

TEST_F(WindowLifecycle, IsCentredWithItsTabOnTheScreen) {
  struct Case {
    int32 screenWidth, screenHeight, width, height;
    clipping_rect frame;  // content area in screen coordinates
  };
  const std::vector<Case> cases = {
      {640, 480, 320, 200, {160, 140, 479, 339}},
      {641, 480, 320, 200, {160, 140, 479, 339}},  // (640 - 319) / 2 = 160
      {640, 480, 1, 1, {319, 239, 319, 239}},
      // The border (5 pixels) and the tab (22 above it) kept on the screen.
      {640, 480, 640, 480, {5, 27, 644, 506}},
      {640, 480, 800, 300, {5, 90, 804, 389}},    // only across
      {640, 480, 300, 470, {170, 27, 469, 496}},  // only down: centred it would be at 5
      {640, 480, 16384, 16384, {5, 27, 16388, 16410}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " on " << c.screenWidth
                                    << " x " << c.screenHeight);
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(c.screenWidth, c.screenHeight));
      require(zelvo_open("placed", c.width, c.height) == 1, "zelvo_open returns 1");
      const standin::WindowInfo info = info_of(the_window());
      require(info.frame == c.frame, "content area " + to_string(info.frame));
      require(info.title == "placed", "title " + info.title);
      require(info.shown && info.direct && !info.full_screen, "shown, direct, in window mode");
      zelvo_close();
    });
  }
}

// The centring any int32 sizes give, edges in range: a picture far wider than its area, and
// an area as wide as the coordinates go.
TEST(PictureArea, CentresAnySizeWithoutOverflow) {
  struct Case {
    clipping_rect content;
    int32 width, height;
    clipping_rect area;
  };
  for (const Case& c : {Case{{0, 0, 639, 479}, INT32_MAX, 1, {-1073741503, 239, 1073742143, 239}},
                        Case{{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 2, 2, {-1, -1, 0, 0}}})
    EXPECT_EQ(to_string(PictureArea(c.content, c.width, c.height)), to_string(c.area));
}

TEST_F(WindowLifecycle, StartsInFullScreenWithoutWindowMode) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480, B_RGB32, false));
    require(zelvo_open("full", 320, 200) == 1, "zelvo_open returns 1");
    const standin::WindowInfo info = info_of(the_window());
    require(info.shown && info.full_screen, "shown in full screen");
    require(info.frame == clipping_rect{0, 0, 639, 479}, "whole screen " + to_string(info.frame));
    zelvo_close();
  });
}

// Each zelvo_update lasts until at least one retrace after its frame was handed over, also
// where drawing a frame takes longer than a period (10000 Hz).
TEST_F(WindowLifecycle, EveryUpdateWaitsForARetrace) {
  for (const int32 rate : {1000, 50, 10000}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::ScreenSettings settings = screen_of(640, 480);
      settings.rate_hz = rate;
      standin::configure_screen(settings);
      require(zelvo_open("paced", 320, 200) == 1, "zelvo_open returns 1");
      const std::vector<uint32_t> picture(320 * 200, 0x00808080);
      for (int frame = 0; frame < 5; frame++) {
        const uint64_t before = standin::retrace_count();
        require(zelvo_update(picture.data()) == 1, "zelvo_update returns 1");
        require(standin::retrace_count() > before,
                "a retrace passed in frame " + std::to_string(frame));
      }
      zelvo_close();
    });
  }
}

// On a screen without a retrace to wait for, the clock paces the frames at the screen's
// rate. The screen is stepped, so its clock moves only when a thread sleeps on it and the
// test steps it: every update waits for the clock's next tick, one step (never none: a
// burst), whatever the load.
TEST_F(WindowLifecycle, PacesByTheClockWithoutARetrace) {
  for (const int32 rate : {200, 60}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::ScreenSettings settings = screen_of(640, 480);
      settings.rate_hz = rate;
      settings.retrace = false;
      settings.stepped = true;
      standin::configure_screen(settings);
      // Directly: the server way's Sync would wait for steps of its own.
      require(zelvo_set_output(ZELVO_OUTPUT_DIRECT) == 1, "zelvo_set_output returns 1");
      require(zelvo_open("clock", 320, 200) == 1, "zelvo_open returns 1");
      std::thread([] {
        for (;;) {
          if (standin::wait_retrace_waiter(100))
            standin::step_retraces(1);
        }
      }).detach();
      const std::vector<uint32_t> picture(320 * 200, 0x00808080);
      for (int frame = 0; frame < 20; frame++) {
        const uint64_t before = standin::retrace_count();
        require(zelvo_update(picture.data()) == 1, "zelvo_update returns 1");
        const uint64_t steps = standin::retrace_count() - before;
        require(steps == 1, "frame " + std::to_string(frame) + " took " + std::to_string(steps) +
                                " ticks of the clock");
      }
      zelvo_close();
    });
  }
}

// zelvo_open fails at each step the platform may refuse: it returns 0, leaves no
// application object, window or thread, breaks no rule, and a later zelvo_open succeeds.
TEST_F(WindowLifecycle, OpeningUnwindsAtEveryFailingStep) {
  EXPECT_CHILD_EXITS_CLEANLY({
    setenv("ZELVO_QUIT_AFTER", "never", 1);
    require(zelvo_open("no display", 320, 200) == 0, "zelvo_open without a display returns 0");
    require(be_app == nullptr, "no application object without a display");
    unsetenv("ZELVO_QUIT_AFTER");

    standin::configure_screen(screen_of(640, 480, B_RGB32, false));
    struct Step {
      const char* name;
      standin::Failure failure;
    };
    const std::vector<Step> steps = {{"drawing thread", standin::Failure::spawn_thread},
                                     {"Show", standin::Failure::show}};
    int threads = -1;
    for (const Step& step : steps) {
      standin::fail_next(step.failure);
      require(zelvo_open("refused", 320, 200) == 0,
              std::string(step.name) + ": zelvo_open returns 0");
      require(be_app == nullptr, std::string(step.name) + ": be_app is unset");
      require(standin::app_windows().empty(), std::string(step.name) + ": no window is left");
      // The first failure opened the display, whose threads stay; a window's threads end
      // on their own soon after it has gone.
      if (threads < 0)
        threads = settled_thread_count();
      for (int i = 0; i < 5000 && thread_count() != threads; i++)
        snooze(1000);
      require(thread_count() == threads, std::string(step.name) + ": no thread is left");
    }
    require(zelvo_open("at last", 320, 200) == 1, "zelvo_open succeeds afterwards");
    require(info_of(the_window()).full_screen, "in full screen");
    const std::vector<uint32_t> picture(320 * 200);
    require(zelvo_update(picture.data()) == 1, "the window opened at last works");
    zelvo_close();
  });
}

// A caller waiting in zelvo_update while the window is closed (by the user, or by
// zelvo_close on another thread) never returns: the process ends with status 0 first. The
// screen's retrace comes once a second, so the caller's frame cannot end before the close.
std::atomic<bool> gReturned(false);

TEST_F(WindowLifecycle, ACallerWaitingWhileTheWindowClosesNeverReturns) {
  for (const bool byUser : {true, false}) {
    SCOPED_TRACE(byUser ? "closed by the user" : "zelvo_close on another thread");
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::ScreenSettings settings = screen_of(640, 480);
      settings.rate_hz = 1;
      standin::configure_screen(settings);
      require(zelvo_open("closed", 320, 200) == 1, "zelvo_open returns 1");
      const int32 window = the_window();
      atexit([] { require(!gReturned, "zelvo_update returned into a closed window"); });
      standin::wait_retraces(1);
      std::atomic<bool> handing(false);
      std::thread caller([&] {
        static const std::vector<uint32_t> picture(320 * 200);
        handing = true;
        zelvo_update(picture.data());
        gReturned = true;
      });
      caller.detach();
      while (!handing)
        snooze(100);
      if (byUser) {
        standin::request_close(window);
        for (;;)
          snooze(1000);
      }
      zelvo_close();
    });
  }
}

// Teardown from zelvo_close, from the user's close while frames flow or while idle, and
// from both at once: the drawing thread ends and the process exits with status 0 exactly once.
TEST_F(WindowLifecycle, EndsTheProcessWithStatusZero) {
  static const std::vector<uint32_t> picture(320 * 200);
  struct Case {
    const char* title;
    void (*end)(int32 window);  // ends the process
  };
  const Case cases[] = {
      {"closed", [](int32) { zelvo_close(); }},
      {"closed after a frame",
       [](int32) {
         require(zelvo_update(picture.data()) == 1, "zelvo_update returns 1");
         zelvo_close();
       }},
      {"closed by the user",
       [](int32 window) {
         std::thread([window] {
           standin::wait_retraces(20);
           standin::request_close(window);
         }).detach();
         for (;;)
           zelvo_update(picture.data());
       }},
      {"closed twice",
       [](int32 window) {
         standin::request_close(window);
         zelvo_close();
       }},
      {"closed while idle",
       [](int32 window) {
         standin::request_close(window);
         for (;;)
           snooze(1000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(640, 480));
      require(zelvo_open(c.title, 320, 200) == 1, "zelvo_open returns 1");
      c.end(the_window());
    });
  }
}

// Nothing to draw with: an unserved pixel format, or a connection stopped by a raw notice.
// The frame is still consumed after a retrace and the frame buffer keeps what the server
// painted.
TEST_F(WindowLifecycle, ConsumesFramesItCannotDraw) {
  struct Case {
    const char* title;
    color_space format;
    bool stopped;  // by a raw stop notice after the opening
  };
  for (const Case& c : {Case{"unserved", B_CMAP8, false}, Case{"stopped", B_RGB32, true}}) {
    SCOPED_TRACE(c.title);
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(640, 480, c.format));
      require(zelvo_open(c.title, 320, 200) == 1, "zelvo_open returns 1");
      if (c.stopped) {
        standin::Notice stop;
        stop.buffer_state = B_DIRECT_STOP;
        standin::deliver_notice(the_window(), stop);
      }
      const std::vector<uint32_t> picture(320 * 200, 0x00FFFFFF);
      const uint64_t before = standin::retrace_count();
      require(zelvo_update(picture.data()) == 1, "zelvo_update returns 1");
      require(standin::retrace_count() > before, "a retrace passed");
      require(standin::read_frame_buffer().bytes == standin::read_painted().bytes, "nothing drawn");
      zelvo_close();
    });
  }
}

}  // namespace
