// The public functions from several threads at once, and zelvo_close from a signal handler:
// one table of scenarios, each run in a child that must end with status 0 after exactly one
// teardown. Run the group repeatedly under load with `ctest -L concurrency --repeat
// until-fail:20`.
#include <gtest/gtest.h>
#include <standin/Control.h>
#include <zelvo.h>

#include <Application.h>
#include <OS.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child.h"

namespace {

constexpr int32_t kWidth = 97, kHeight = 61;

std::atomic<int> gExits(0);

// The screen, and a check at exit that the process ends once.
void prepare() {
  standin::configure_screen(screen_of(200, 150));
  atexit([] { require(gExits.fetch_add(1) == 0, "exit ran once"); });
}

const std::vector<uint32_t>& picture() {
  static const std::vector<uint32_t> p(size_t(kWidth) * kHeight, 0x00406080);
  return p;
}

// Whether the one window's content area on the screen (B_RGB32, the window wholly on it)
// shows the picture: blue, green, red and the picture's byte 3 in each pixel.
bool screen_shows_picture() {
  const std::vector<int32> windows = standin::app_windows();
  if (windows.size() != 1)
    return false;
  const std::optional<standin::WindowInfo> info = standin::window_info(windows[0]);
  const standin::FrameBufferCopy fb = standin::read_frame_buffer();
  if (!info || fb.format != B_RGB32)
    return false;
  const uint8 pixel[4] = {0x80, 0x60, 0x40, 0x00};
  for (int32 y = info->frame.top; y <= info->frame.bottom; y++)
    for (int32 x = info->frame.left; x <= info->frame.right; x++)
      if (memcmp(&fb.bytes[size_t(y) * fb.bytes_per_row + size_t(x) * 4], pixel, 4) != 0)
        return false;
  return true;
}

// Starts `count` threads that run `body(i)` once all are ready.
std::vector<std::thread> at_once(int count, const std::function<void(int)>& body) {
  static std::atomic<int> ready;
  ready = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < count; i++) {
    threads.emplace_back([=] {
      ready.fetch_add(1);
      while (ready.load() < count)
        std::this_thread::yield();
      body(i);
    });
  }
  return threads;
}

std::atomic<int> gOpened(0);

// The process's resident memory, from /proc/self/statm.
size_t resident_bytes() {
  FILE* statm = fopen("/proc/self/statm", "r");
  unsigned long pages = 0, resident = 0;
  const bool read = statm != nullptr && fscanf(statm, "%lu %lu", &pages, &resident) == 2;
  if (statm != nullptr)
    fclose(statm);
  require(read, "/proc/self/statm is read");
  return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// A scale or full screen set from another thread while the window is being opened, once the
// window exists (it is being built) or once it is shown (its opening ends): the window opens
// at the scale or in full screen, or the call returns 0 and the scale stays.
void set_during_open(bool shown, bool fullScreen) {
  prepare();
  static std::atomic<int32_t> taken(-1);
  std::thread setter([shown, fullScreen] {
    for (;;) {
      const std::vector<int32> windows = standin::app_windows();
      const std::optional<standin::WindowInfo> info =
          windows.empty() ? std::nullopt : standin::window_info(windows[0]);
      if (info && (info->shown || !shown))
        break;
      std::this_thread::yield();
    }
    taken = fullScreen ? zelvo_set_full_screen(1) : zelvo_set_scale(2, 2);
  });
  require(zelvo_open("set during open", kWidth, kHeight) == 1, "zelvo_open returns 1");
  setter.join();
  const standin::WindowInfo info = *standin::window_info(standin::app_windows().at(0));
  if (fullScreen) {
    require(taken == 1 && zelvo_full_screen() == 1 && info.full_screen,
            "zelvo_set_full_screen returned " + std::to_string(taken.load()) + ": the window is " +
                (info.full_screen ? "in full screen" : "in window mode"));
  } else {
    const int32_t scale = taken == 1 ? 2 : 1;
    require(zelvo_scale() == scale && info.frame.right - info.frame.left + 1 == kWidth * scale,
            "zelvo_set_scale returned " + std::to_string(taken.load()) + ": scale " +
                std::to_string(zelvo_scale()) + ", window " + to_string(info.frame));
  }
  require(zelvo_update(picture().data()) == 1, "the window works");
  zelvo_close();
}

struct Scenario {
  const char* name;
  std::function<void()> body;       // runs in the child and ends it
  const char* stderr_pattern = "";  // what the child must print on stderr ("" for anything)
};

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> table = {
      {"OpenOpen",
       [] {
         // Exactly one winner; the window it made works.
         prepare();
         std::vector<std::thread> openers =
             at_once(4, [](int) { gOpened += zelvo_open("open/open", kWidth, kHeight); });
         for (std::thread& t : openers)
           t.join();
         require(gOpened == 1, "one zelvo_open returned 1, not " + std::to_string(gOpened.load()));
         require(standin::app_windows().size() == 1, "one window");
         require(zelvo_update(picture().data()) == 1, "the window works");
         zelvo_close();
       },
       // The three that lost, each in one line.
       "^(zelvo: no window opened: a window is (being opened|open already)\n){3}$"},
      {"UpdateDuringOpen",
       [] {
         // zelvo_update returns 0 until the window is open, and never touches a half-built one.
         prepare();
         std::thread updater([] {
           while (zelvo_update(picture().data()) != 1)
             ;
         });
         require(zelvo_open("update during open", kWidth, kHeight) == 1, "zelvo_open returns 1");
         updater.join();
         require(screen_shows_picture(),
                 "the frame of the first zelvo_update to return 1 is on the screen");
         zelvo_close();
       }},
      {"CloseClose",
       [] {
         // Frames flow; two closes at once lead to one teardown, and neither returns.
         prepare();
         require(zelvo_open("close/close", kWidth, kHeight) == 1, "zelvo_open returns 1");
         std::thread frames([] {
           for (;;)
             zelvo_update(picture().data());
         });
         frames.detach();
         std::vector<std::thread> closers = at_once(2, [](int) {
           zelvo_close();
           require(false, "zelvo_close returned");
         });
         for (std::thread& t : closers)
           t.detach();
         for (;;)
           snooze(1000);
       }},
      {"CloseDuringOpen",
       [] {
         // A close that comes while the window is being opened waits for it, then closes;
         // one that comes before returns at once and the window is closed afterwards.
         prepare();
         std::thread closer([] {
           while (zelvo_close(), true)
             std::this_thread::yield();
         });
         closer.detach();
         zelvo_open("close during open", kWidth, kHeight);
         zelvo_update(picture().data());
         zelvo_close();
         require(false, "zelvo_close returned with a window open");
       }},
      {"TitleFlood",
       [] {
         // Three threads set 16 MiB titles as fast as they can: the memory stays far below
         // one such title, and once the window's queue is idle its title is the last set.
         prepare();
         require(zelvo_open("title flood", kWidth, kHeight) == 1, "zelvo_open returns 1");
         const int32 window = standin::app_windows().at(0);
         static std::vector<std::string> titles;
         for (char c : {'a', 'b', 'c'})
           titles.emplace_back(size_t(16) << 20, c);
         static const size_t before = resident_bytes();
         static std::atomic<size_t> peak(before);
         std::vector<std::thread> flooders = at_once(3, [](int i) {
           for (int call = 0; call < 1000; call++) {
             require(zelvo_set_title(titles[size_t(i)].c_str()) == 1, "zelvo_set_title returns 1");
             if (call % 8 == 0) {
               const size_t now = resident_bytes();
               size_t seen = peak.load();
               while (now > seen && !peak.compare_exchange_weak(seen, now))
                 ;
             }
           }
         });
         for (std::thread& t : flooders)
           t.join();
         require(zelvo_set_title("the last") == 1, "the last zelvo_set_title returns 1");
         require(standin::wait_idle(window), "the window's queue becomes idle");
         require(standin::window_info(window)->title == "the last", "the last title is shown");
         const size_t growth = peak.load() - before;
         require(growth < (size_t(16) << 20),
                 "memory grew by " + std::to_string(growth >> 10) + " KiB");
         zelvo_close();
       }},
      {"ScaleWhileTheWindowIsBuilt", [] { set_during_open(false, false); }},
      {"ScaleAsTheOpeningEnds", [] { set_during_open(true, false); }},
      {"FullScreenWhileTheWindowIsBuilt", [] { set_during_open(false, true); }},
      {"FullScreenAsTheOpeningEnds", [] { set_during_open(true, true); }},
      {"FullScreenFromSeveralThreads",
       [] {
         // Three threads switch the mode while frames flow and Command+F is pressed: the mode
         // asked last holds, and the window shows the picture. Then they go on switching
         // while the window closes.
         prepare();
         require(zelvo_open("switches", kWidth, kHeight) == 1, "zelvo_open returns 1");
         const int32 window = standin::app_windows().at(0);
         static std::atomic<bool> stop(false);
         std::thread frames([] {
           while (!stop)
             zelvo_update(picture().data());
         });
         std::vector<std::thread> switchers = at_once(3, [](int i) {
           for (int call = 0; call < 20; call++)
             zelvo_set_full_screen((i + call) % 2);
         });
         for (int press = 0; press < 5; press++)
           standin::press_shortcut(window, 'f', B_COMMAND_KEY);
         for (std::thread& t : switchers)
           t.join();
         require(zelvo_set_full_screen(0) == 1 && zelvo_full_screen() == 0,
                 "window mode asked last");
         require(standin::wait_idle(window), "the window's queue becomes idle");
         stop = true;
         frames.join();
         require(zelvo_update(picture().data()) == 1, "zelvo_update returns 1");
         require(screen_shows_picture(), "the window shows the picture");
         for (std::thread& t : at_once(2, [](int i) {
                for (int call = 0;; call++)
                  zelvo_set_full_screen((i + call) % 2);
              }))
           t.detach();
         zelvo_close();
         require(false, "zelvo_close returned");
       }},
      {"CloseFromASignalHandler",
       [] {
         // SIGINT on the thread that draws, its handler calling zelvo_close.
         prepare();
         struct sigaction action = {};
         action.sa_handler = [](int) { zelvo_close(); };
         require(sigaction(SIGINT, &action, nullptr) == 0, "handler installed");
         require(zelvo_open("signal", kWidth, kHeight) == 1, "zelvo_open returns 1");
         const pthread_t self = pthread_self();
         // Held back until the sender is detached: a handler that ends the process first
         // leaves a thread neither joined nor detached, which the thread sanitizer reports.
         sigset_t interrupt;
         sigemptyset(&interrupt);
         sigaddset(&interrupt, SIGINT);
         pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
         std::thread sender([self] {
           standin::wait_retraces(5);
           pthread_kill(self, SIGINT);
         });
         sender.detach();
         pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
         for (;;)
           zelvo_update(picture().data());
       }},
      {"CloseFromASignalHandlerDuringOpen",
       [] {
         // SIGTERM while zelvo_open may be running on the same thread: the window is closed
         // as soon as it is open (or the handler finds nothing to close and the test does).
         prepare();
         struct sigaction action = {};
         action.sa_handler = [](int) { zelvo_close(); };
         require(sigaction(SIGTERM, &action, nullptr) == 0, "handler installed");
         const pthread_t self = pthread_self();
         std::thread sender([self] { pthread_kill(self, SIGTERM); });
         sender.detach();
         zelvo_open("signal during open", kWidth, kHeight);
         zelvo_close();
         require(false, "zelvo_close returned");
       }},
  };
  return table;
}

class Concurrency : public ChildTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(Concurrency, EndsOnceWithStatusZero) {
  EXPECT_EXIT(
      {
        alarm(kChildSeconds);
        GetParam().body();
        require(false, "the scenario returned");
      },
      ::testing::ExitedWithCode(0), GetParam().stderr_pattern);
}

INSTANTIATE_TEST_SUITE_P(Table, Concurrency, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return info.param.name;
                         });

}  // namespace
