// Bad input and odd states, one row each, with the outcome the row documents. Every row runs
// in a child (the test binary run again for that row). Outcomes that return leave nothing
// behind: no application object, no window, no thread, and the child's normal exit finds no
// leak (LeakSanitizer turns a leak into a non-zero status). Outcomes that end the process end
// it with status 0, after the checks of frame_model::check_teardown_at_exit.
#include <gtest/gtest.h>
#include <standin/Control.h>
#include <zelvo.h>

#include <Application.h>
#include <OS.h>

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "frame_model.h"
#include "process_state.h"

namespace {

using process_state::thread_count;
using process_state::leave_address_space;

using frame_model::GuardedPicture;
using frame_model::Observer;

// The end of a row whose outcome returns: nothing is left, and the normal exit finds no leak.
[[noreturn]] void nothing_left(int threads_before) {
  require(be_app == nullptr, "no application object");
  require(standin::app_windows().empty(), "no window");
  require(thread_count() == threads_before,
          "threads: " + std::to_string(thread_count()) + ", before " + std::to_string(threads_before));
  exit(0);
}

// A window opened on a fresh screen, a picture for it, and the frame checks.
struct Opened {
  Opened(standin::ScreenSettings screen, int32 w, int32 h, const char* title = "reliability")
      : width(w), height(h), picture(w, h, true) {
    standin::configure_screen(screen);
    require(zelvo_open(title, w, h) == 1, "zelvo_open returns 1");
    const std::vector<int32> windows = standin::app_windows();
    require(windows.size() == 1, "one application window");
    window = windows[0];
    observer = std::make_unique<Observer>(window);
    frame_model::Rng rng(uint64_t(w) * 7919 + uint64_t(h));
    frame_model::fill_random(rng, picture.pixels(), picture.count());
  }

  standin::WindowInfo info() const {
    const std::optional<standin::WindowInfo> i = standin::window_info(window);
    require(i.has_value(), "the window exists");
    return *i;
  }

  // One frame, checked byte for byte; `drawn`: whether anything is to be drawn.
  void frame(bool drawn, const std::string& when) {
    bool was_drawn = false;
    const std::string difference = observer->show(picture.pixels(), width, height, &was_drawn);
    require(difference.empty(), when + ": " + difference);
    require(was_drawn == drawn, when + (drawn ? ": nothing drawn" : ": drawn"));
  }

  void command_f() {
    require(standin::press_shortcut(window, 'f', B_COMMAND_KEY), "Command+F is bound");
    require(standin::wait_idle(window), "the window's queue becomes idle");
  }

  [[noreturn]] void close(bool by_user, bool leaves_full_screen = false) {
    frame_model::check_teardown_at_exit(window, leaves_full_screen);
    if (!by_user) {
      zelvo_close();
      require(false, "zelvo_close returned");
    }
    standin::request_close(window);
    for (;;)
      snooze(1000);
  }

  int32 width, height;
  GuardedPicture picture;
  int32 window = 0;
  std::unique_ptr<Observer> observer;
};

struct Row {
  Row(std::string n, std::function<void()> b, std::string pattern = "", const char* lacking = nullptr)
      : name(std::move(n)), body(std::move(b)), stderr_pattern(std::move(pattern)), skip_reason(lacking) {}
  std::string name;
  std::function<void()> body;  // runs in the child and ends it
  std::string stderr_pattern;  // what the child must print on stderr ("" for anything)
  const char* skip_reason;     // what this build lacks to run the row, or null
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<Row> rows() {
  std::vector<Row> table;

  table.push_back({"UpdateBeforeOpen", [] {
    // Returns 0 and does nothing; the display is not even opened.
    const int threads = thread_count();
    const std::vector<uint32_t> picture(320 * 200);
    require(zelvo_update(picture.data()) == 0, "zelvo_update returns 0");
    require(zelvo_update(nullptr) == 0, "zelvo_update(null) returns 0");
    zelvo_close();  // returns at once
    require(standin::display_name().empty(), "the display is not opened");
    nothing_left(threads);
  }});

  // A size below 1: zelvo_open returns 0 and makes nothing.
  const struct { const char* name; int32 width, height; } sizes[] = {
      {"ZeroWidth", 0, 200},         {"ZeroHeight", 320, 0},
      {"NegativeWidth", -1, 200},    {"NegativeHeight", 320, -7},
      {"BothZero", 0, 0},            {"MostNegative", INT32_MIN, INT32_MIN},
  };
  for (const auto& s : sizes) {
    table.push_back({std::string("Open") + s.name, [s] {
      const int threads = thread_count();
      require(zelvo_open("bad size", s.width, s.height) == 0, "zelvo_open returns 0");
      require(standin::display_name().empty(), "the display is not opened");
      require(zelvo_update(nullptr) == 0, "zelvo_update returns 0 afterwards");
      nothing_left(threads);
    }});
  }

  // A setting that cannot be read: one line naming it, zelvo_open returns 0, nothing made.
  const struct { const char* name; const char* variable; const char* value; } settings[] = {
      {"ScreenGarbage", "ZELVO_SCREEN", "garbage"},
      {"ScreenZeroSize", "ZELVO_SCREEN", "0x480"},
      {"ScreenHugeSize", "ZELVO_SCREEN", "20000x20000"},
      {"ScreenUnknownFormat", "ZELVO_SCREEN", "640x480,rgb99"},
      {"ScreenZeroRate", "ZELVO_SCREEN", "640x480,0hz"},
      {"ScreenOnlyCommas", "ZELVO_SCREEN", ",,,"},
      {"DisplayUnknown", "ZELVO_DISPLAY", "nonsense"},
      {"QuitAfterZero", "ZELVO_QUIT_AFTER", "0"},
      {"QuitAfterWords", "ZELVO_QUIT_AFTER", "ten"},
      {"SnapshotEmpty", "ZELVO_SNAPSHOT", ""},
      {"SnapshotFolderMissing", "ZELVO_SNAPSHOT", "/nonexistent-zelvo-folder/shot.png"},
      {"SnapshotFolderIsAFile", "ZELVO_SNAPSHOT", "/dev/null/shot.png"},
      {"SnapshotFolderTakesNoFiles", "ZELVO_SNAPSHOT", "/proc/shot.png"},
      {"SnapshotIsAFolder", "ZELVO_SNAPSHOT", "/tmp/"},
  };
  for (const auto& s : settings) {
    table.push_back({std::string("Setting") + s.name, [s] {
      setenv(s.variable, s.value, 1);
      const int threads = thread_count();
      require(zelvo_open("bad setting", 320, 200) == 0, "zelvo_open returns 0");
      require(zelvo_update(nullptr) == 0, "zelvo_update returns 0 afterwards");
      nothing_left(threads);
    }, s.variable});
  }

  // The largest screen in a small address space.
  constexpr size_t kLargestFrameBuffer = size_t(16384) * (16384 * 4 + 24);
  const char* const no_limit = process_state::address_space_limit_unavailable();
  table.push_back({"OpenScreenBeyondMemory", [] {
    // Room for a quarter of its frame buffer: one line, zelvo_open returns 0, nothing made.
    standin::configure_screen(screen_of(16384, 16384));
    const int threads = thread_count();
    leave_address_space(kLargestFrameBuffer / 4);
    require(zelvo_open("beyond memory", 320, 200) == 0, "zelvo_open returns 0");
    require(zelvo_update(nullptr) == 0, "zelvo_update returns 0 afterwards");
    nothing_left(threads);
  }, "^zelvo: not enough memory for a 16384x16384 screen of 32 bits per pixel\n$", no_limit});

  table.push_back({"LargestScreenWithinTwiceItsFrameBuffer", [] {
    // The server keeps the frame buffer and the record of its own painting, and nothing else
    // of the screen's size: opening, frames, a move and the close all fit beside them.
    standin::configure_screen(screen_of(16384, 16384));
    leave_address_space(2 * kLargestFrameBuffer + (size_t(128) << 20));
    require(zelvo_open("largest", 320, 200) == 1, "zelvo_open returns 1");
    const int32 window = standin::app_windows().at(0);
    const std::vector<uint32_t> picture(320 * 200, 0x00FF8000);
    require(zelvo_update(picture.data()) == 1, "a frame");
    standin::move_window(window, 16000, 16000);
    require(zelvo_update(picture.data()) == 1, "a frame after the move");
    zelvo_close();  // status 0 (the teardown checks would copy the screen twice over)
  }, "", no_limit});

  table.push_back({"SecondOpen", [] {
    // Returns 0; the first window stays as it was and keeps drawing.
    Opened o(screen_of(200, 150), 97, 61, "first");
    o.frame(true, "before the second open");
    const int threads = thread_count();
    require(zelvo_open("second", 40, 30) == 0, "the second zelvo_open returns 0");
    require(thread_count() == threads, "no thread started");
    require(standin::app_windows() == std::vector<int32>{o.window}, "still the one window");
    require(o.info().title == "first", "title kept");
    o.frame(true, "after the second open");
    o.close(false);
  }});

  table.push_back({"NullPicture", [] {
    // Returns 0 at once; nothing drawn.
    Opened o(screen_of(200, 150), 97, 61);
    const std::vector<uint8> before = standin::read_frame_buffer().bytes;
    require(zelvo_update(nullptr) == 0, "zelvo_update(null) returns 0");
    require(standin::read_frame_buffer().bytes == before, "nothing drawn");
    o.frame(true, "a picture after it");
    o.close(false);
  }});

  // A null title is the empty title; a long one is passed on whole.
  table.push_back({"NullTitle", [] {
    Opened o(screen_of(200, 150), 10, 10, nullptr);
    require(o.info().title.empty(), "empty title");
    o.close(false);
  }});
  table.push_back({"LongTitle", [] {
    const std::string title(100000, 't');
    Opened o(screen_of(200, 150), 10, 10, title.c_str());
    require(o.info().title == title, "title kept");
    o.close(false);
  }});

  // Larger than the screen in window mode: placed at negative coordinates as the centring
  // computes, only the visible part drawn, wherever the window is moved.
  const struct { const char* name; int32 width, height; } large[] = {
      {"Both", 200, 150},     {"Wider", 1000, 20},    {"Taller", 20, 1000},
      {"OneRowLong", 4096, 1}, {"VeryWide", 70000, 1}, {"VeryTall", 1, 70000},
  };
  for (const auto& l : large) {
    table.push_back({std::string("LargerThanScreenWindowMode") + l.name, [l] {
      Opened o(screen_of(160, 120), l.width, l.height);
      const clipping_rect frame = o.info().frame;
      require(frame.left == (159 - (l.width - 1)) / 2 && frame.top == (119 - (l.height - 1)) / 2,
              "centred at " + to_string(frame));
      o.frame(true, "centred");
      standin::move_window(o.window, 160 - l.width, 120 - l.height);
      o.frame(true, "its far corner on the screen");
      standin::move_window(o.window, 0, 0);
      o.frame(true, "its near corner on the screen");
      o.close(true);
    }});
    // Full screen: the middle of the picture, from the start on a screen without window
    // mode, or after Command+F (with the one-time clear) where the screen has both.
    table.push_back({std::string("LargerThanScreenFullScreen") + l.name, [l] {
      Opened o(screen_of(160, 120, B_RGB16, false), l.width, l.height);
      require(o.info().full_screen, "starts in full screen");
      o.frame(true, "the middle");
      o.close(false);
    }});
    table.push_back({std::string("LargerThanScreenCommandF") + l.name, [l] {
      Opened o(screen_of(161, 121, B_RGB24), l.width, l.height);
      o.command_f();
      require(o.info().full_screen && o.observer->switched_to_full_screen(),
              "full screen by Command+F");
      o.frame(true, "first full-screen frame");
      o.frame(true, "second full-screen frame");
      o.close(true, true);
    }});
  }

  table.push_back({"OnePixelPicture", [] {
    Opened o(screen_of(64, 48, B_RGB15), 1, 1);
    o.frame(true, "window mode");
    o.command_f();
    o.frame(true, "full screen");
    o.command_f();
    o.frame(true, "window mode again");
    o.close(true);
  }});

  table.push_back({"ScreenShrinksUnderFullScreen", [] {
    // The centring follows the screen's frame; the picture is cut to the new screen.
    Opened o(screen_of(160, 120, B_RGB32_BIG), 100, 80);
    o.command_f();
    o.frame(true, "160x120");
    for (const auto& size : {std::pair{64, 48}, std::pair{99, 200}, std::pair{300, 200}}) {
      standin::configure_screen(screen_of(size.first, size.second, B_RGB32_BIG));
      o.frame(true, std::to_string(size.first) + "x" + std::to_string(size.second));
    }
    o.close(false);
  }});

  table.push_back({"WindowModeWithdrawnUnderFullScreen", [] {
    // The screen stops offering window mode while the window is full screen: the switch back
    // is refused, and the window keeps drawing for full screen instead of reading the screen's
    // rectangle out of the picture.
    Opened o(screen_of(200, 150, B_RGB32), 97, 61);
    o.command_f();
    o.frame(true, "full screen");
    standin::configure_screen(screen_of(200, 150, B_RGB32, false));
    o.command_f();
    require(o.info().full_screen, "still full screen");
    o.frame(true, "after the refused switch");
    o.close(true, false);
  }});

  table.push_back({"WithoutWindowMode", [] {
    // Full screen from the start, no switch; Command+F is consumed and changes nothing.
    Opened o(screen_of(200, 150, B_RGB16_BIG, false), 97, 61);
    require(o.info().full_screen && !o.observer->switched_to_full_screen(),
            "full screen without a switch");
    o.frame(true, "first frame");
    o.command_f();
    for (const standin::Event& e : standin::events())
      require(e.kind != standin::Event::mode_switch && e.kind != standin::Event::base_message,
              "Command+F neither switches nor reaches the base handler");
    require(o.info().full_screen, "still full screen");
    o.frame(true, "after Command+F");
    o.close(true, false);
  }});

  // The screen's format changes to an unserved one mid-run: frames are consumed and nothing
  // is drawn; back on a served format the window draws again.
  for (const color_space unserved : unserved_formats()) {
    table.push_back({"UnservedFormatMidRun" + format_name(unserved).substr(2), [unserved] {
      Opened o(screen_of(200, 150, B_RGB16), 97, 61);
      o.frame(true, "rgb16");
      standin::configure_screen(screen_of(200, 150, unserved));
      o.frame(false, "unserved");
      o.frame(false, "unserved, again");
      standin::configure_screen(screen_of(200, 150, B_RGB24_BIG));
      o.frame(true, "rgb24_big");
      o.close(true);
    }});
  }

  // Closes.
  table.push_back({"CloseRightAfterOpen", [] {
    Opened o(screen_of(200, 150), 97, 61);
    o.close(false);
  }});
  table.push_back({"UserClosesRightAfterOpen", [] {
    Opened o(screen_of(200, 150), 97, 61);
    o.close(true);
  }});
  table.push_back({"CloseWhileFullScreen", [] {
    Opened o(screen_of(200, 150), 97, 61);
    o.command_f();
    o.frame(true, "full screen");
    o.close(false);
  }});
  table.push_back({"UserClosesWhileFullScreen", [] {
    // Full screen is left before the window is destroyed.
    Opened o(screen_of(200, 150), 97, 61);
    o.command_f();
    o.frame(true, "full screen");
    o.close(true, true);
  }});
  table.push_back({"UserClosesDuringAFrame", [] {
    // A slow retrace keeps each zelvo_update waiting; the close comes while one waits.
    Opened o(screen_of(200, 150, B_RGB32, true, 20), 97, 61);
    std::atomic<bool> updating{false};
    frame_model::check_teardown_at_exit(o.window, false);
    std::thread user([&] {
      while (!updating)
        snooze(100);
      standin::wait_retraces(1);
      standin::request_close(o.window);
    });
    user.detach();
    for (;;) {
      updating = true;
      zelvo_update(o.picture.pixels());
    }
  }});
  table.push_back({"ZelvoCloseFromAnotherThreadDuringAFrame", [] {
    // The teardown waits for the frame under way; the caller's zelvo_update never returns.
    Opened o(screen_of(200, 150, B_RGB32, true, 20), 97, 61);
    std::atomic<bool> updating{false};
    frame_model::check_teardown_at_exit(o.window, false);
    std::thread closer([&] {
      while (!updating)
        snooze(100);
      standin::wait_retraces(1);
      zelvo_close();
    });
    closer.detach();
    for (;;) {
      updating = true;
      zelvo_update(o.picture.pixels());
    }
  }});
  table.push_back({"UserClosesWhileZelvoCloseRuns", [] {
    // Exactly one teardown, whichever gets there first.
    Opened o(screen_of(200, 150), 97, 61);
    std::atomic<bool> closing{false};
    frame_model::check_teardown_at_exit(o.window, false);
    std::thread user([&] {
      while (!closing)
        ;
      for (;;)
        standin::request_close(o.window);
    });
    user.detach();
    closing = true;
    zelvo_close();
    require(false, "zelvo_close returned");
  }});

  return table;
}

class Reliability : public ChildTest, public ::testing::WithParamInterface<Row> {};

TEST_P(Reliability, Outcome) {
  const Row& row = GetParam();
  if (row.skip_reason != nullptr)
    GTEST_SKIP() << row.skip_reason;
  EXPECT_EXIT(
      {
        alarm(kChildSeconds);
        row.body();
        require(false, "the row's body returned");
      },
      ::testing::ExitedWithCode(0), row.stderr_pattern);
}

INSTANTIATE_TEST_SUITE_P(Table, Reliability, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
