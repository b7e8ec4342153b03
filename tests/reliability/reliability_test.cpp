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

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "frame_model.h"
#include "process_state.h"

namespace {

using process_state::leave_address_space;
using process_state::thread_count;

using frame_model::GuardedPicture;
using frame_model::Observer;

// The end of a row whose outcome returns: nothing is left, and the normal exit finds no leak.
[[noreturn]] void nothing_left(int threads_before) {
  require(be_app == nullptr, "no application object");
  require(standin::app_windows().empty(), "no window");
  require(thread_count() == threads_before, "threads: " + std::to_string(thread_count()) +
                                                ", before " + std::to_string(threads_before));
  exit(0);
}

// A window opened on a fresh screen, a picture for it, and the frame checks, which follow the
// connection's notices: the window draws directly.
struct Opened {
  Opened(standin::ScreenSettings screen, int32 w, int32 h, const char* title = "reliability")
      : width(w), height(h), picture(w, h, true) {
    standin::configure_screen(screen);
    require(zelvo_set_output(ZELVO_OUTPUT_DIRECT) == 1, "zelvo_set_output returns 1");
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

// A title that ends at an inaccessible page, with or without a terminator before it.
class GuardedTitle {
 public:
  GuardedTitle(const std::string& bytes, bool terminated)
      : fMemory(bytes.size() + 1),
        fText(reinterpret_cast<char*>(fMemory.beforeGuard(bytes.size() + (terminated ? 1 : 0)))) {
    memcpy(fText, bytes.c_str(), bytes.size() + (terminated ? 1 : 0));
  }
  const char* text() const { return fText; }

 private:
  GuardedBuffer fMemory;
  char* fText;
};

// Titles as given (most of them with no terminator before the inaccessible page) and as
// shown; the last is 16 MiB long.
struct TitleCase {
  const char* name;
  std::string given;
  bool terminated;
  std::string shown;
};
const std::vector<TitleCase>& title_cases() {
  auto repeat = [](const std::string& unit, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; i++)
      text += unit;
    return text;
  };
  static const std::string e_acute = "\xc3\xa9", grinning = "\xf0\x9f\x98\x80";
  static const std::vector<TitleCase> cases = {
      {"Whole4096", std::string(4096, 'a'), true, std::string(4096, 'a')},
      {"Cut", std::string(4097, 'a'), false, std::string(4096, 'a')},
      {"CutBeforeATwoByteCharacter", "a" + repeat(e_acute, 2048), false,
       "a" + repeat(e_acute, 2047)},
      {"CutBeforeAFourByteCharacter", std::string(4093, 'a') + grinning, false,
       std::string(4093, 'a')},
      {"CutFrom16MiB", std::string(size_t(16) << 20, 't'), true, std::string(4096, 't')},
  };
  return cases;
}

struct Row {
  Row(std::string n, std::function<void()> b, std::string pattern = "", int s = 0)
      : name(std::move(n)), body(std::move(b)), stderr_pattern(std::move(pattern)), status(s) {}
  Row(std::string n, std::function<void()> b, std::string pattern, const char* lacking)
      : Row(std::move(n), std::move(b), std::move(pattern)) {
    skip_reason = lacking;
  }
  std::string name;
  std::function<void()> body;         // runs in the child and ends it
  std::string stderr_pattern;         // what the child must print on stderr ("" for anything)
  int status;                         // the child's exit status
  const char* skip_reason = nullptr;  // what this build lacks to run the row, or null
};

// The line of a zelvo_open that opened nothing, as the whole of stderr.
std::string refusal(const std::string& reason) {
  return "^zelvo: no window opened: " + reason + "\n$";
}

// What a handler run by exit (atexit, a static destructor) finds: zelvo_update returns 0
// and zelvo_close returns, both at once. The last exit handler checks that one ran.
std::atomic<int> gEndingChecks(0);

void check_while_ending() {
  static const std::vector<uint32_t> picture(320 * 200);
  require(zelvo_update(picture.data()) == 0, "zelvo_update returns 0 while the process ends");
  zelvo_close();
  gEndingChecks.fetch_add(1);
}

void expect_ending_checks(int count) {
  static int sExpected;
  sExpected = count;
  atexit([] {
    require(gEndingChecks.load() == sExpected, "exit ran " + std::to_string(gEndingChecks.load()) +
                                                   " closes, not " + std::to_string(sExpected));
  });
}

struct EndingCheck {
  ~EndingCheck() { check_while_ending(); }
};

// The threads of this process.
std::vector<pid_t> threads_now() {
  std::vector<pid_t> tids;
  DIR* tasks = opendir("/proc/self/task");
  require(tasks != nullptr, "/proc/self/task can be read");
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.')
      tids.push_back(pid_t(atoi(entry->d_name)));
  closedir(tasks);
  return tids;
}

std::string thread_name(pid_t tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The thread each signal's handler last ran on; 0 while it never ran.
std::atomic<pid_t> gHandledOn[NSIG];

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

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

  // A size below 1 or above 16384, or a window scale that makes the window larger than that:
  // zelvo_open returns 0 after one line and makes nothing.
  const struct {
    const char* name;
    int32 width, height, scale;
    const char* reason;
  } sizes[] = {
      {"ZeroWidth", 0, 200, 1, "width and height must be at least 1"},
      {"ZeroHeight", 320, 0, 1, "width and height must be at least 1"},
      {"NegativeWidth", -1, 200, 1, "width and height must be at least 1"},
      {"NegativeHeight", 320, -7, 1, "width and height must be at least 1"},
      {"BothZero", 0, 0, 1, "width and height must be at least 1"},
      {"MostNegative", INT32_MIN, INT32_MIN, 1, "width and height must be at least 1"},
      {"WidthAbove16384", 16385, 200, 1, "width and height must be at most 16384"},
      {"HeightAbove16384", 320, 16385, 1, "width and height must be at most 16384"},
      {"Largest", INT32_MAX, INT32_MAX, 1, "width and height must be at most 16384"},
      {"WindowAbove16384", 1025, 10, 16, nullptr},
      {"WindowAbove16384Down", 10, 8193, 2, nullptr},
  };
  for (const auto& s : sizes) {
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    table.push_back({std::string("Open") + s.name,
                     [s] {
                       const int threads = thread_count();
                       require(zelvo_set_scale(s.scale, 1) == 1, "the scale is taken");
                       require(zelvo_open("bad size", s.width, s.height) == 0,
                               "zelvo_open returns 0");
                       require(standin::display_name().empty(), "the display is not opened");
                       require(zelvo_update(nullptr) == 0, "zelvo_update returns 0 afterwards");
                       nothing_left(threads);
                     },
                     refusal(s.reason != nullptr ? "a size of " + size + "; " + s.reason
                                                 : "a " + size + " picture at window scale " +
                                                       std::to_string(s.scale) +
                                                       " is a window larger than 16384 a side")});
  }

  table.push_back({"ScaleBeyondTheLargestWindow", [] {
                     // Refused while open, nothing changed; the full-screen scale has no such
                     // bound, as the picture is cut to the screen.
                     Opened o(screen_of(640, 480), 2000, 10);
                     o.frame(true, "at 1");
                     require(zelvo_set_scale(9, 1) == 0, "18000 across is refused");
                     require(
                         zelvo_scale() == 1 && o.info().frame.right - o.info().frame.left == 1999,
                         "nothing changed");
                     require(zelvo_set_scale(8, 16) == 1, "16000 across is taken");
                     require(zelvo_scale() == 8, "the window at 8");
                     o.close(false);
                   }});

  // A setting that cannot be read: one line naming it, zelvo_open returns 0, nothing made.
  const struct {
    const char* name;
    const char* variable;
    const char* value;
  } settings[] = {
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
    table.push_back({std::string("Setting") + s.name,
                     [s] {
                       setenv(s.variable, s.value, 1);
                       const int threads = thread_count();
                       require(zelvo_open("bad setting", 320, 200) == 0, "zelvo_open returns 0");
                       require(zelvo_update(nullptr) == 0, "zelvo_update returns 0 afterwards");
                       nothing_left(threads);
                     },
                     s.variable});
  }

  // The largest screen in a small address space.
  constexpr size_t kLargestFrameBuffer = size_t(16384) * (16384 * 4 + 24);
  const char* const no_limit = process_state::address_space_limit_unavailable();
  table.push_back({"OpenScreenBeyondMemory",
                   [] {
                     // Room for a quarter of its frame buffer: one line, zelvo_open returns 0,
                     // nothing made.
                     standin::configure_screen(screen_of(16384, 16384));
                     const int threads = thread_count();
                     leave_address_space(kLargestFrameBuffer / 4);
                     require(zelvo_open("beyond memory", 320, 200) == 0, "zelvo_open returns 0");
                     require(zelvo_update(nullptr) == 0, "zelvo_update returns 0 afterwards");
                     nothing_left(threads);
                   },
                   "^zelvo: not enough memory for a 16384x16384 screen of 32 bits per pixel\n$",
                   no_limit});

  table.push_back(
      {"LargestScreenWithinTwiceItsFrameBuffer",
       [] {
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
       },
       "", no_limit});

  table.push_back({"SecondOpen",
                   [] {
                     // Returns 0; the first window stays as it was and keeps drawing.
                     Opened o(screen_of(200, 150), 97, 61, "first");
                     o.frame(true, "before the second open");
                     const int threads = thread_count();
                     require(zelvo_open("second", 40, 30) == 0, "the second zelvo_open returns 0");
                     require(thread_count() == threads, "no thread started");
                     require(standin::app_windows() == std::vector<int32>{o.window},
                             "still the one window");
                     require(o.info().title == "first", "title kept");
                     o.frame(true, "after the second open");
                     o.close(false);
                   },
                   refusal("a window is open already")});

  table.push_back({"NullPicture", [] {
                     // Returns 0 at once; nothing drawn.
                     Opened o(screen_of(200, 150), 97, 61);
                     const std::vector<uint8> before = standin::read_frame_buffer().bytes;
                     require(zelvo_update(nullptr) == 0, "zelvo_update(null) returns 0");
                     require(standin::read_frame_buffer().bytes == before, "nothing drawn");
                     o.frame(true, "a picture after it");
                     o.close(false);
                   }});

  // A null title is the empty title.
  table.push_back({"NullTitle", [] {
                     Opened o(screen_of(200, 150), 10, 10, nullptr);
                     require(o.info().title.empty(), "empty title");
                     o.close(false);
                   }});

  // Titles, given to zelvo_open or zelvo_set_title, keep their first 4096 bytes, cut where a
  // UTF-8 character begins; no more than 4097 bytes of a title are read.
  table.push_back({"TitleCutAtOpen", [] {
                     const TitleCase& c = title_cases().at(3);
                     const GuardedTitle title(c.given, c.terminated);
                     Opened o(screen_of(200, 150), 10, 10, title.text());
                     require(o.info().title == c.shown,
                             "the title, " + std::to_string(o.info().title.size()) + " bytes");
                     o.close(false);
                   }});
  table.push_back(
      {"TitlesCutWhenSet", [] {
         const TitleCase& huge = title_cases().back();
         Opened o(screen_of(200, 150), 10, 10, huge.given.c_str());
         require(o.info().title == huge.shown,
                 "the title at open, " + std::to_string(o.info().title.size()) + " bytes");
         for (const TitleCase& c : title_cases()) {
           const GuardedTitle title(c.given, c.terminated);
           require(zelvo_set_title("other") == 1 && zelvo_set_title(title.text()) == 1,
                   "zelvo_set_title returns 1");
           require(standin::wait_idle(o.window), "the window's queue becomes idle");
           require(o.info().title == c.shown, std::string(c.name) + ": the title, " +
                                                  std::to_string(o.info().title.size()) + " bytes");
         }
         o.close(false);
       }});

  // Larger than the screen in window mode: placed with its top left corner (its border and
  // tab) on the screen, only the visible part drawn, wherever the window is moved.
  const struct {
    const char* name;
    int32 width, height;
  } large[] = {
      {"Both", 200, 150},      {"Wider", 1000, 20},    {"Taller", 20, 1000},
      {"OneRowLong", 4096, 1}, {"VeryWide", 16384, 1}, {"VeryTall", 1, 16384},
  };
  for (const auto& l : large) {
    table.push_back({std::string("LargerThanScreenWindowMode") + l.name, [l] {
                       Opened o(screen_of(160, 120), l.width, l.height);
                       const clipping_rect frame = o.info().frame;
                       require(frame == placed_window(160, 120, l.width, l.height),
                               "placed at " + to_string(frame));
                       o.frame(true, "placed");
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

  table.push_back(
      {"ScreenShrinksUnderFullScreen", [] {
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
                     // The screen stops offering window mode while the window is full screen: the
                     // switch back is refused, and the window keeps drawing for full screen instead
                     // of reading the screen's rectangle out of the picture.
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
                     // Full screen from the start, no switch; Command+F is consumed and changes
                     // nothing.
                     Opened o(screen_of(200, 150, B_RGB16_BIG, false), 97, 61);
                     require(o.info().full_screen && !o.observer->switched_to_full_screen(),
                             "full screen without a switch");
                     o.frame(true, "first frame");
                     o.command_f();
                     for (const standin::Event& e : standin::events())
                       require(e.kind != standin::Event::mode_switch &&
                                   e.kind != standin::Event::base_message,
                               "Command+F neither switches nor reaches the base handler");
                     require(o.info().full_screen, "still full screen");
                     o.frame(true, "after Command+F");
                     o.close(true, false);
                   }});

  // The screen's format changes to an unserved one mid-run: the frames go through the server
  // (the observer checks its back buffer); back on a served format the window draws again.
  for (const color_space unserved : unserved_formats()) {
    table.push_back({"UnservedFormatMidRun" + format_name(unserved).substr(2), [unserved] {
                       Opened o(screen_of(200, 150, B_RGB16), 97, 61);
                       o.frame(true, "rgb16");
                       standin::configure_screen(screen_of(200, 150, unserved));
                       o.frame(true, "unserved");
                       o.frame(true, "unserved, again");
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
                     // A slow retrace keeps each zelvo_update waiting; the close comes while one
                     // waits.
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
                     // The teardown waits for the frame under way; the caller's zelvo_update never
                     // returns.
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

  // A close while the process ends (exit's handlers run it) returns at once and leaves the
  // status as the first ending gave it: the program's zelvo_close or its user's close (0),
  // or the program's own exit. The handler is registered before the window opens or after,
  // or is a static object's destructor (made after the window opened).
  const struct {
    const char* name;
    bool by_user;
    int handler;
  } endings[] = {
      {"AtExitBeforeOpenAfterZelvoClose", false, 0}, {"AtExitBeforeOpenAfterUsersClose", true, 0},
      {"AtExitAfterOpenAfterZelvoClose", false, 1},  {"AtExitAfterOpenAfterUsersClose", true, 1},
      {"StaticDestructorAfterZelvoClose", false, 2}, {"StaticDestructorAfterUsersClose", true, 2},
  };
  for (const auto& e : endings) {
    table.push_back({std::string("CloseWhileEnding") + e.name, [e] {
                       expect_ending_checks(1);
                       if (e.handler == 0)
                         atexit(check_while_ending);
                       standin::configure_screen(screen_of(200, 150));
                       require(zelvo_open("ending", 97, 61) == 1, "zelvo_open returns 1");
                       if (e.handler == 1)
                         atexit(check_while_ending);
                       if (e.handler == 2)
                         static EndingCheck check;
                       const std::vector<uint32_t> picture(97 * 61);
                       require(zelvo_update(picture.data()) == 1, "a frame");
                       if (!e.by_user) {
                         zelvo_close();
                         require(false, "zelvo_close returned");
                       }
                       standin::request_close(standin::app_windows().at(0));
                       for (;;)
                         snooze(1000);
                     }});
  }
  table.push_back({"OtherThreadsWaitWhileEnding", [] {
                     // A thread of the program that calls in while exit's handlers run (here on the
                     // closer's thread) waits for the end: its calls neither return nor change the
                     // status.
                     static std::atomic<bool> sExitRuns(false);
                     atexit([] {
                       sExitRuns = true;
                       snooze(100000);
                     });
                     standin::configure_screen(screen_of(200, 150));
                     require(zelvo_open("ending", 97, 61) == 1, "zelvo_open returns 1");
                     std::thread([] {
                       static const std::vector<uint32_t> picture(97 * 61);
                       while (!sExitRuns)
                         snooze(100);
                       zelvo_update(picture.data());
                       _exit(1);
                     }).detach();
                     std::thread([] {
                       while (!sExitRuns)
                         snooze(100);
                       zelvo_close();
                       _exit(2);
                     }).detach();
                     zelvo_close();
                   }});
  table.push_back({"CloseWhileEndingAfterExitWithTheWindowOpen",
                   [] {
                     // The program's own exit, the window open: its status stays. A zelvo_open
                     // refuses.
                     expect_ending_checks(1);
                     atexit([] {
                       check_while_ending();
                       require(zelvo_open("while ending", 10, 10) == 0,
                               "zelvo_open returns 0 while the process ends");
                     });
                     standin::configure_screen(screen_of(200, 150));
                     require(zelvo_open("ending", 97, 61) == 1, "zelvo_open returns 1");
                     exit(3);
                   },
                   refusal("the process is ending"), 3});

  // After fork the window is the parent's: every call of the child answers at once as
  // without a window and changes nothing, and its zelvo_close ends it with status 0; the
  // parent goes on drawing, also while frames flow from another thread. A child that fails a
  // check ends with 10 + its number; one that hangs is ended by its alarm.
  static const std::vector<std::pair<const char*, std::function<bool()>>> child_calls = {
      {"zelvo_update", [] { return zelvo_update(std::vector<uint32_t>(97 * 61).data()) == 0; }},
      {"zelvo_update_sized",
       [] { return zelvo_update_sized(std::vector<uint32_t>(10 * 10).data(), 10, 10) == 0; }},
      {"zelvo_open", [] { return zelvo_open("child", 10, 10) == 0; }},
      {"zelvo_set_title", [] { return zelvo_set_title("child") == 0; }},
      {"zelvo_set_scale", [] { return zelvo_set_scale(2, 2) == 0; }},
      {"zelvo_scale", [] { return zelvo_scale() == 1; }},
      {"zelvo_set_full_screen", [] { return zelvo_set_full_screen(1) == 0; }},
      {"zelvo_full_screen", [] { return zelvo_full_screen() == 0; }},
      {"zelvo_refresh_rate", [] { return zelvo_refresh_rate() == 0; }},
      {"zelvo_set_frame_rate", [] { return zelvo_set_frame_rate(60) == 0; }},
      {"zelvo_frame_info",
       [] {
         zelvo_frame frame = {};
         frame.size = sizeof frame;
         return zelvo_frame_info(&frame) == 0;
       }},
      {"zelvo_poll_event",
       [] {
         zelvo_event event;
         return zelvo_poll_event(&event) == 0;
       }},
      {"zelvo_key_down", [] { return zelvo_key_down(ZELVO_KEY_ESCAPE) == 0; }},
      {"zelvo_modifiers", [] { return zelvo_modifiers() == 0; }},
      {"zelvo_mouse",
       [] {
         int32_t x = -1, y = -1;
         return zelvo_mouse(&x, &y) == 0 && x == 0 && y == 0;
       }},
      {"zelvo_close_events",
       [] {
         zelvo_close_events(1);
         return true;
       }},
      {"zelvo_version", [] { return strcmp(zelvo_version(), ZELVO_VERSION) == 0; }},
  };
  for (const bool flowing : {false, true}) {
    table.push_back({flowing ? "ForkWhileFramesFlow" : "Fork",
                     [flowing] {
                       Opened o(screen_of(200, 150), 97, 61);
                       o.frame(true, "before the fork");
                       static std::atomic<bool> sStop(false);
                       std::thread frames;
                       if (flowing) {
                         frames = std::thread([] {
                           static const std::vector<uint32_t> picture(97 * 61);
                           while (!sStop)
                             zelvo_update(picture.data());
                         });
                       }
                       const std::vector<uint32_t> picture(97 * 61);
                       const pid_t child = fork();
                       require(child >= 0, "fork");
                       if (child == 0) {
                         alarm(10);
                         for (size_t i = 0; i < child_calls.size(); i++)
                           if (!child_calls[i].second())
                             _exit(int(10 + i));
                         zelvo_close();
                         _exit(2);
                       }
                       int status = 0;
                       require(waitpid(child, &status, 0) == child, "the child ends");
                       const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                       if (code >= 10 && code < int(10 + child_calls.size()))
                         require(false, std::string("in the child, ") +
                                            child_calls[size_t(code - 10)].first +
                                            " answers as with a window");
                       require(code == 0, "the child ends with status 0, not " +
                                              (code < 0 ? std::string(strsignal(WTERMSIG(status)))
                                                        : std::to_string(code)));
                       sStop = true;
                       if (frames.joinable())
                         frames.join();
                       o.frame(true, "after the child ended");
                       o.close(false);
                     },
                     refusal("the window is the parent process's")});
  }

  table.push_back({"SignalsAimedAtTheLibrarysThreads", [] {
                     // Every thread that opening the window started (the drawing thread, the closer
                     // and the platform's) keeps the asynchronous signals blocked: a handler never
                     // runs there.
                     const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                            SIGUSR2, SIGPIPE, SIGCHLD, SIGWINCH};
                     struct sigaction action = {};
                     action.sa_handler = [](int signal) {
                       gHandledOn[signal].store(pid_t(syscall(SYS_gettid)));
                     };
                     for (const int signal : signals)
                       require(sigaction(signal, &action, nullptr) == 0, "handler installed");
                     const std::vector<pid_t> before = threads_now();
                     Opened o(screen_of(200, 150), 97, 61);
                     o.frame(true, "a frame");
                     std::vector<std::string> names;
                     for (const pid_t tid : threads_now()) {
                       if (std::find(before.begin(), before.end(), tid) != before.end())
                         continue;
                       names.push_back(thread_name(tid));
                       for (const int signal : signals)
                         syscall(SYS_tgkill, getpid(), tid, signal);
                     }
                     for (const char* name : {"DrawingThread", "ZelvoCloser"})
                       require(std::find(names.begin(), names.end(), name) != names.end(),
                               std::string(name) + " was aimed at");
                     o.frame(true, "a frame after the signals");
                     for (const int signal : signals)
                       require(gHandledOn[signal].load() == 0,
                               std::string("the handler of ") + strsignal(signal) +
                                   " ran on a thread the window started");
                     o.close(false);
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
      ::testing::ExitedWithCode(row.status), row.stderr_pattern);
}

INSTANTIATE_TEST_SUITE_P(Table, Reliability, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
