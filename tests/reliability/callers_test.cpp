// Several threads in zelvo_update at once. Each picture is revoked (PROT_NONE) the moment its
// call returns, so a picture read after its call returned faults; each call returns 1 only
// after a retrace. One table of cases, each run in a child that must end with status 0.
#include <gtest/gtest.h>
#include <standin/Control.h>
#include <zelvo.h>

#include <OS.h>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kChildSeconds = 120;
constexpr int32_t kWidth = 97, kHeight = 61;

void require(bool ok, const std::string& what) {
  if (ok)
    return;
  fprintf(stderr, "case failed: %s\n", what.c_str());
  fflush(stderr);
  _exit(1);
}

void open_window(int32 rate_hz = 1000) {
  standin::ScreenSettings s;
  s.width = 200;
  s.height = 150;
  s.rate_hz = rate_hz;
  standin::configure_screen(s);
  require(zelvo_open("callers", kWidth, kHeight) == 1, "zelvo_open returns 1");
}

// A picture of its own pages, readable only while a zelvo_update that shows it runs.
class GuardedPicture {
 public:
  GuardedPicture() {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    fBytes = (size_t(kWidth) * kHeight * 4 + page - 1) / page * page;
    void* p = mmap(nullptr, fBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    require(p != MAP_FAILED, "picture mapped");
    fPixels = static_cast<uint32_t*>(p);
  }
  ~GuardedPicture() { munmap(fPixels, fBytes); }

  // One frame: the picture is opened, filled, shown and revoked again. The call's result.
  int32_t show(uint32_t colour) {
    require(mprotect(fPixels, fBytes, PROT_READ | PROT_WRITE) == 0, "picture opened");
    for (int32_t i = 0; i < kWidth * kHeight; i++)
      fPixels[i] = colour;
    const int32_t shown = zelvo_update(fPixels);
    require(mprotect(fPixels, fBytes, PROT_NONE) == 0, "picture revoked");
    return shown;
  }

 private:
  uint32_t* fPixels = nullptr;
  size_t fBytes = 0;
};

// `threads` updaters of `frames` frames each; every call returns 1, after a retrace.
void updaters(int threads, int frames) {
  std::atomic<int> failures(0);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; t++) {
    running.emplace_back([&, t] {
      GuardedPicture picture;
      for (int f = 0; f < frames; f++) {
        const uint64_t before = standin::retrace_count();
        if (picture.show(0x00010101u * uint32_t(t * 31 + f)) != 1 ||
            standin::retrace_count() <= before)
          failures.fetch_add(1);
      }
    });
  }
  for (std::thread& t : running)
    t.join();
  require(failures == 0, std::to_string(failures.load()) + " calls returned 0 or before a retrace");
}

std::atomic<int> gFrames(0);

struct Case {
  const char* name;
  std::function<void()> body;  // runs in the child and ends it
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"TwoUpdaters",
       [] {
         open_window();
         updaters(2, 300);
         zelvo_close();
       }},
      {"EightUpdaters",
       [] {
         open_window();
         updaters(8, 100);
         zelvo_close();
       }},
      {"EightUpdatersSlowRetrace",
       [] {
         // Frames pile up behind each retrace: most are replaced before they are drawn.
         open_window(50);
         updaters(8, 10);
         zelvo_close();
       }},
      {"UpdatersRacingZelvoClose",
       [] {
         // The close comes while frames are handed over; no caller returns into a closed
         // window, and no picture is read after its call returned.
         open_window();
         for (int t = 0; t < 4; t++) {
           std::thread([] {
             GuardedPicture picture;
             for (;;) {
               picture.show(0x00336699);
               gFrames.fetch_add(1);
             }
           }).detach();
         }
         while (gFrames.load() < 40)
           snooze(100);
         zelvo_close();
       }},
      {"MoreUpdatersThanRecords",
       [] {
         // Callers beyond the table of records wait for one; a close from a signal handler
         // on any of them, inside a call or waiting for a record, then ends the process.
         struct sigaction action = {};
         action.sa_handler = [](int) { zelvo_close(); };
         require(sigaction(SIGINT, &action, nullptr) == 0, "handler installed");
         open_window(200);
         for (int t = 0; t < 300; t++) {
           std::thread([] {
             static const std::vector<uint32_t> picture(size_t(kWidth) * kHeight);
             for (;;) {
               zelvo_update(picture.data());
               gFrames.fetch_add(1);
             }
           }).detach();
         }
         while (gFrames.load() < 600)
           snooze(1000);
         sigset_t interrupt;
         sigemptyset(&interrupt);
         sigaddset(&interrupt, SIGINT);
         pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
         for (int i = 0; i < 5; i++) {
           kill(getpid(), SIGINT);
           snooze(1000);
         }
         for (;;)
           snooze(1000);
       }},
      {"RecordsOfEndedThreadsAreReused",
       [] {
         // A thousand threads one after the other, one frame each: every call is shown, so
         // none waits for a record an ended thread kept. Then a close from a handler.
         struct sigaction action = {};
         action.sa_handler = [](int) { zelvo_close(); };
         require(sigaction(SIGTERM, &action, nullptr) == 0, "handler installed");
         open_window();
         const std::vector<uint32_t> picture(size_t(kWidth) * kHeight);
         for (int t = 0; t < 1000; t++) {
           std::thread([&] {
             require(zelvo_update(picture.data()) == 1, "the frame is shown");
           }).join();
         }
         raise(SIGTERM);
         require(false, "the close from the handler returned");
       }},
  };
  return table;
}

class Callers : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(Callers, EndWithStatusZero) {
  EXPECT_EXIT(
      {
        alarm(kChildSeconds);
        GetParam().body();
        require(false, "the case returned");
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Callers, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

}  // namespace
