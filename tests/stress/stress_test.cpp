// Random platform events under a window that draws: moves (on, partly off and wholly off
// the screen), covering windows, stops and starts, screen format and size changes (served and
// unserved formats), Command+F, pictures of another size, and a close at the end.
//
// Lockstep: one event, its hooks returned and the window's queue idle, one zelvo_update, then
// every byte of the frame buffer is checked: outside the window's visible region it holds what
// the server painted, inside it what the window must have drawn (frame_model.h).
// Concurrent: a second thread applies events while frames flow; at checkpoints (frames paused)
// the bytes outside the visible region and the covering windows that were never moved are
// checked. A watchdog ends the child when nothing moves any more (a deadlock).
//
// Each phase is bounded by an event count and a time budget. The seed is printed;
// ZELVO_STRESS_SEED=<seed> repeats a run (the lockstep phase exactly), ZELVO_STRESS_EVENTS
// and ZELVO_STRESS_SECONDS change the bounds of each phase.
#include <gtest/gtest.h>
#include <standin/Control.h>
#include <zelvo.h>

#include <OS.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame_model.h"
#include "levels.h"

namespace {

using frame_model::Buffer;
using frame_model::GuardedPicture;
using frame_model::Record;
using frame_model::Rng;
using frame_model::Spans;

uint64_t env_number(const char* name, uint64_t fallback) {
  const char* text = getenv(name);
  return text != nullptr && *text != '\0' ? strtoull(text, nullptr, 0) : fallback;
}

struct Bounds {
  uint64_t events;
  double seconds;
};

// The sanitizer builds apply events several times slower, so they get longer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t kDefaultSeconds = 12;
#else
constexpr uint64_t kDefaultSeconds = 8;
#endif

Bounds phase_bounds() {
  return {env_number("ZELVO_STRESS_EVENTS", 100000),
          double(env_number("ZELVO_STRESS_SECONDS", kDefaultSeconds))};
}

// The seed of this run: ZELVO_STRESS_SEED, else a fresh one, which the parent puts in the
// environment so that its child (the test binary run again) uses the same.
uint64_t run_seed() {
  if (const char* text = getenv("ZELVO_STRESS_SEED"); text != nullptr && *text != '\0')
    return strtoull(text, nullptr, 0);
  const uint64_t seed = (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
  setenv("ZELVO_STRESS_SEED", std::to_string(seed).c_str(), 1);
  return seed;
}

struct Size {
  int32 width, height;
};
// Pictures and screens, small so that many events fit in the budget; some screens are
// smaller than some pictures in one or both directions.
const Size kPictures[] = {{80, 50}, {97, 61}, {31, 90}, {128, 96}};
const Size kScreens[] = {{160, 120}, {200, 150}, {97, 61},   {64, 48},
                         {48, 200},  {256, 64},  {320, 240}, {41, 31}};

struct Cover {
  int32 id;
  clipping_rect frame;
  rgb_color color;
  bool permanent;  // placed at the start of the concurrent phase, never moved or removed
};

[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "stress: %s\n", what.c_str());
  fflush(stderr);
  _exit(1);
}

// The world the test drives. Used by one thread at a time.
class Driver {
 public:
  explicit Driver(uint64_t seed) : fSeed(seed), fRng(seed) {
    for (size_t i = 0; i < std::size(kPictures); i++) {
      fPictures[i][0] =
          std::make_unique<GuardedPicture>(kPictures[i].width, kPictures[i].height, true);
      fPictures[i][1] =
          std::make_unique<GuardedPicture>(kPictures[i].width, kPictures[i].height, false);
    }
    use_picture(fRng.below(std::size(kPictures)));
    const Size screen = kScreens[fRng.below(std::size(kScreens))];
    fScreen.width = screen.width;
    fScreen.height = screen.height;
    fScreen.format = served_formats()[fRng.below(8)];
    fScreen.rate_hz = 1000;
  }

  // The window draws directly: the observer follows the connection's notices.
  void open() {
    standin::configure_screen(fScreen);
    if (zelvo_set_output(ZELVO_OUTPUT_DIRECT) != 1)
      fail("zelvo_set_output failed");
    if (zelvo_open("stress", fWidth, fHeight) != 1)
      fail("zelvo_open failed");
    const std::vector<int32> windows = standin::app_windows();
    if (windows.size() != 1)
      fail("expected one application window");
    fWindow = windows[0];
    fObserver = std::make_unique<frame_model::Observer>(fWindow);
  }

  // Applies one random event; returns what it did. A stopped connection or an unserved
  // format is soon undone, so that most frames draw.
  std::string event() {
    if (fStopped && fRng.chance(25))
      return stop_or_start();
    if (!screen_pixel(fScreen.format) && fRng.chance(25))
      return change_format(served_formats());
    const uint32 pick = fRng.below(100);
    if (pick < 24)
      return move_window();
    if (pick < 34)
      return add_cover();
    if (pick < 44)
      return move_cover();
    if (pick < 51)
      return remove_cover();
    if (pick < 62)
      return toggle();
    if (pick < 66)
      return stop_or_start();
    if (pick < 69)
      return empty_modify();
    if (pick < 79)
      return change_format(fRng.chance(70)   ? served_formats()
                           : fRng.chance(50) ? eight_bit_formats()
                                             : unserved_formats());
    if (pick < 89)
      return change_size();
    if (pick < 90)
      return change_picture();
    return "nothing";
  }

  // Lockstep: one frame, and the exact check of the whole frame buffer.
  void lockstep_frame(uint64_t step, const std::string& what) {
    if (window_info().full_screen != fFullScreen)
      fail(describe(step, what) + ": the server's mode is not the one toggled to");
    const GuardedPicture& picture = *fPictures[fPicture][step % 2];
    frame_model::fill_random(fRng, picture.pixels(), picture.count());
    bool drawn = false;
    const std::string difference =
        fObserver->show(picture.pixels(), fWidth, fHeight, &drawn, fSized);
    fSized = false;
    if (!difference.empty())
      fail(describe(step, what) + ": " + difference);
    fFramesChecked++;
    fFramesDrawn += drawn;
  }

  // Concurrent phase: the checks that hold whenever no frame is being drawn.
  void checkpoint(uint64_t step, const std::string& what) {
    if (!standin::wait_idle(fWindow, 20000))
      fail(describe(step, what) + ": the window's queue did not become idle");
    standin::clear_events();
    const standin::WindowInfo info = window_info();
    const Buffer actual = Buffer::of(standin::read_frame_buffer());
    const Buffer painted = Buffer::of(standin::read_painted());
    const Spans region(actual.width, actual.height, info.region);
    std::string difference = frame_model::compare(actual, region, actual, painted);
    if (difference.empty() && !info.full_screen)
      difference = check_permanent_covers(actual);
    if (!difference.empty())
      fail(describe(step, what) + " (checkpoint): " + difference);
    fCheckpoints++;
  }

  void add_permanent_covers() {
    for (int i = 0; i < 2; i++) {
      add_cover();
      fCovers.back().permanent = true;
    }
  }

  std::string describe(uint64_t step, const std::string& what) const {
    const Record& record = fObserver->record();
    char text[400];
    snprintf(text, sizeof text,
             "seed %" PRIu64 ", picture %dx%d, event %" PRIu64
             " (%s), screen %dx%d format %s, %s, %sconnected, record bounds %s with %zu "
             "rectangles",
             fSeed, int(fWidth), int(fHeight), step, what.c_str(), int(fScreen.width),
             int(fScreen.height), format_name(fScreen.format).c_str(),
             fFullScreen ? "full screen" : "window mode", record.connected ? "" : "not ",
             to_string(record.bounds).c_str(), record.clips.size());
    return text;
  }

  int32 window() const { return fWindow; }
  void set_settle(std::function<void()> settle) { fSettle = std::move(settle); }
  bool full_screen() const { return fFullScreen; }
  uint64_t frames_checked() const { return fFramesChecked; }
  uint64_t frames_drawn() const { return fFramesDrawn; }
  uint64_t checkpoints() const { return fCheckpoints; }
  Rng& rng() { return fRng; }
  // Two pictures of the size in use, one flush against the guard page after it, one against
  // the page before.
  const uint32_t* picture(uint64_t i) const { return fPictures[fPicture][i % 2]->pixels(); }
  // Frame i from the thread that draws while events are applied: a picture handed over with
  // its size, which the events change.
  void update(uint64_t i) const {
    const uint32 size = fPicture.load();
    zelvo_update_sized(fPictures[size][i % 2]->pixels(), kPictures[size].width,
                       kPictures[size].height);
  }

 private:
  standin::WindowInfo window_info() const {
    const std::optional<standin::WindowInfo> info = standin::window_info(fWindow);
    if (!info)
      fail("the window is gone");
    return *info;
  }

  // A position on, partly off or wholly off the screen, for a span of `size` on `screen`.
  int32 position(int32 size, int32 screen) {
    switch (fRng.below(3)) {
      case 0:
        return size <= screen ? fRng.between(0, screen - size) : fRng.between(screen - size, 0);
      case 1:
        return fRng.between(-size + 1, screen - 1);
      default:
        return fRng.chance(50) ? fRng.between(-size - 20, -size)
                               : fRng.between(screen, screen + 20);
    }
  }

  clipping_rect random_rect() {
    const int32 w = fRng.between(1, fScreen.width);
    const int32 h = fRng.between(1, fScreen.height);
    const int32 left = fRng.between(-w / 2, fScreen.width - w / 2);
    const int32 top = fRng.between(-h / 2, fScreen.height - h / 2);
    return {left, top, left + w - 1, top + h - 1};
  }

  std::string move_window() {
    const int32 x = position(fWidth, fScreen.width);
    const int32 y = position(fHeight, fScreen.height);
    standin::move_window(fWindow, x, y);
    return "move the window to (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  }

  std::string add_cover() {
    if (fCovers.size() >= 6)
      return remove_cover();
    const clipping_rect frame = random_rect();
    const rgb_color color = {uint8(fRng.below(256)), uint8(fRng.below(256)), uint8(fRng.below(256)),
                             255};
    fCovers.push_back({standin::add_cover(frame, color), frame, color, false});
    return "add a cover at " + to_string(frame);
  }

  // Index of a cover the events may change, or -1.
  int movable_cover() {
    std::vector<int> movable;
    for (size_t i = 0; i < fCovers.size(); i++)
      if (!fCovers[i].permanent)
        movable.push_back(int(i));
    return movable.empty() ? -1 : movable[fRng.below(uint32(movable.size()))];
  }

  std::string move_cover() {
    const int i = movable_cover();
    if (i < 0)
      return add_cover();
    fCovers[i].frame = random_rect();
    standin::move_cover(fCovers[i].id, fCovers[i].frame);
    return "move a cover to " + to_string(fCovers[i].frame);
  }

  std::string remove_cover() {
    const int i = movable_cover();
    if (i < 0)
      return "nothing";
    standin::remove_cover(fCovers[i].id);
    fCovers.erase(fCovers.begin() + i);
    return "remove a cover";
  }

  std::string toggle() {
    const bool was = window_info().full_screen;
    if (!standin::press_shortcut(fWindow, 'f', B_COMMAND_KEY))
      fail("Command+F is not bound");
    if (!standin::wait_idle(fWindow, 20000))
      fail("the window's queue did not become idle after Command+F");
    fFullScreen = window_info().full_screen;
    if (fFullScreen == was)
      fail("Command+F did not switch the mode");
    return fFullScreen ? "Command+F into full screen" : "Command+F back to window mode";
  }

  // A raw stop, or a raw start describing what the server would describe now; the server
  // itself keeps the window connected meanwhile.
  std::string stop_or_start() {
    if (!fStopped) {
      standin::Notice stop;
      stop.buffer_state = B_DIRECT_STOP;
      standin::deliver_notice(fWindow, stop);
      fStopped = true;
      return "stop";
    }
    standin::Notice start = standin::current_notice(fWindow);
    start.buffer_state = B_DIRECT_START | B_BUFFER_RESET;
    standin::deliver_notice(fWindow, start);
    fStopped = false;
    return "start";
  }

  // A modify with no rectangles: nothing is drawn until the next notice.
  std::string empty_modify() {
    standin::Notice modify = standin::current_notice(fWindow);
    modify.buffer_state = B_DIRECT_MODIFY | B_CLIPPING_MODIFIED;
    modify.clips.clear();
    standin::deliver_notice(fWindow, modify);
    return "modify with no rectangles";
  }

  std::string change_format(const std::vector<color_space>& formats) {
    fScreen.format = formats[fRng.below(uint32(formats.size()))];
    standin::configure_screen(fScreen);
    return "screen format " + format_name(fScreen.format);
  }

  // The next frame of another size. Only where it is drawn: the model keeps what the frame
  // buffer held where nothing is drawn, while the server paints the area a resized window
  // gets during the update.
  std::string change_picture() {
    if (fStopped || !screen_pixel(fScreen.format))
      return "nothing";
    use_picture(fRng.below(std::size(kPictures)));
    fSized = true;
    fSettle();
    return "picture size " + std::to_string(fWidth) + "x" + std::to_string(fHeight);
  }

  void use_picture(uint32 i) {
    fPicture = i;
    fWidth = kPictures[i].width;
    fHeight = kPictures[i].height;
  }

  std::string change_size() {
    const Size size = kScreens[fRng.below(std::size(kScreens))];
    fScreen.width = size.width;
    fScreen.height = size.height;
    standin::configure_screen(fScreen);
    return "screen size " + std::to_string(size.width) + "x" + std::to_string(size.height);
  }

  // Every pixel of a permanent cover that no later cover hides holds the cover's colour.
  std::string check_permanent_covers(const Buffer& actual) const {
    const clipping_rect screen = {0, 0, actual.width - 1, actual.height - 1};
    for (size_t i = 0; i < fCovers.size(); i++) {
      if (!fCovers[i].permanent)
        continue;
      const clipping_rect area = intersect(fCovers[i].frame, screen);
      for (int32 y = area.top; y <= area.bottom; y++) {
        for (int32 x = area.left; x <= area.right; x++) {
          size_t top = i;
          for (size_t j = i + 1; j < fCovers.size(); j++) {
            const clipping_rect& f = fCovers[j].frame;
            if (x >= f.left && x <= f.right && y >= f.top && y <= f.bottom)
              top = j;
          }
          if (top != i)
            continue;
          const std::vector<uint8> want =
              standin::encode_color(fCovers[i].color, actual.format, actual.bytes_per_pixel * 8);
          if (memcmp(actual.pixel(x, y), want.data(), want.size()) != 0)
            return "cover " + to_string(fCovers[i].frame) + " changed at (" + std::to_string(x) +
                   ", " + std::to_string(y) + ")";
        }
      }
    }
    return "";
  }

  uint64_t fSeed;
  Rng fRng;
  int32 fWidth = 0;
  int32 fHeight = 0;
  standin::ScreenSettings fScreen;
  int32 fWindow = 0;
  std::vector<Cover> fCovers;
  std::unique_ptr<frame_model::Observer> fObserver;
  bool fFullScreen = false;
  bool fStopped = false;
  uint64_t fFramesChecked = 0;
  uint64_t fFramesDrawn = 0;
  uint64_t fCheckpoints = 0;
  std::unique_ptr<GuardedPicture> fPictures[std::size(kPictures)][2];
  std::atomic<uint32> fPicture{0};  // the size in use: its place in kPictures
  // Returns once the window has taken a new size: at once in lockstep, where the next frame
  // takes it; once a frame of it is shown where frames flow from another thread. The raw
  // notices are made from what the server describes, so no resize may come between.
  std::function<void()> fSettle = [] {};
  bool fSized = false;  // the next lockstep frame hands its size over
};

// Closes with zelvo_close, or as the user does (`drawing`: frames keep coming from this
// thread, as from a program that has not noticed the close yet), and lets the process end.
[[noreturn]] void close_window(const Driver& driver, bool by_user, bool drawing) {
  frame_model::check_teardown_at_exit(driver.window(), by_user && driver.full_screen());
  fflush(stdout);
  if (!by_user) {
    zelvo_close();
    fail("zelvo_close returned");
  }
  standin::request_close(driver.window());
  for (;;) {
    if (drawing)
      zelvo_update(driver.picture(0));
    else
      snooze(1000);
  }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ends the child when `progress` has stood still for 30 s (a deadlock), saying `where`.
template <typename Progress, typename Where>
void watch(uint64_t seed, Progress progress, Where where) {
  std::thread([=] {
    uint64_t seen = progress();
    for (int still = 0; still < 30;) {
      snooze(1000000);
      const uint64_t now = progress();
      still = now == seen ? still + 1 : 0;
      seen = now;
    }
    fail("nothing moved for 30 s: seed " + std::to_string(seed) + ", " + where());
  }).detach();
}

[[noreturn]] void run_lockstep(uint64_t seed) {
  Driver driver(seed);
  driver.open();
  const Bounds bounds = phase_bounds();
  const auto start = std::chrono::steady_clock::now();
  std::atomic<uint64_t> step{0};
  std::atomic<bool> closing{false};
  watch(
      seed, [&] { return step.load() + closing; },
      [&] { return closing ? std::string("closing") : "at event " + std::to_string(step.load()); });
  while (step < bounds.events && seconds_since(start) < bounds.seconds) {
    const std::string what = driver.event();
    driver.lockstep_frame(step, what);
    step++;
  }
  closing = true;
  printf("stress lockstep: seed %" PRIu64 ": %" PRIu64 " events applied, %" PRIu64
         " frames checked byte for byte (%" PRIu64 " drawn)\n",
         seed, step.load(), driver.frames_checked(), driver.frames_drawn());
  close_window(driver, driver.rng().chance(50), true);
}

// Frames flow on this thread while a second thread applies events; at checkpoints the
// frames pause. A watchdog ends the child when neither frames nor events move any more.
[[noreturn]] void run_concurrent(uint64_t seed) {
  Driver driver(seed);
  driver.open();
  driver.add_permanent_covers();

  std::atomic<uint64_t> frames{0}, events{0};
  std::atomic<bool> pause{false}, paused{false}, close_here{false};
  std::atomic<const char*> phase{"events"};

  watch(
      seed, [&] { return frames + events; },
      [&] {
        return std::string(phase.load()) + ", after event " + std::to_string(events.load()) + ", " +
               std::to_string(frames.load()) + " frames";
      });

  // The frame in progress when the size changed, and the next, which has the new size.
  driver.set_settle([&] {
    const uint64_t now = frames;
    while (frames < now + 2)
      snooze(200);
  });

  std::thread applier([&] {
    const Bounds bounds = phase_bounds();
    const auto start = std::chrono::steady_clock::now();
    auto with_frames_paused = [&](auto action) {
      pause = true;
      while (!paused)
        snooze(500);
      action();
      pause = false;
      while (paused)
        snooze(500);
    };
    uint64_t step = 0;
    std::string last = "none";
    for (; step < bounds.events && seconds_since(start) < bounds.seconds; step++) {
      last = driver.event();
      events++;
      if (step % 64 == 63)
        with_frames_paused([&] { driver.checkpoint(step, last); });
    }
    with_frames_paused([&] { driver.checkpoint(step, last); });
    printf("stress concurrent: seed %" PRIu64 ": %" PRIu64 " events applied, %" PRIu64
           " frames, %" PRIu64 " checkpoints\n",
           seed, step, frames.load(), driver.checkpoints());
    phase = "close";
    if (driver.rng().chance(50))
      close_window(driver, true, false);  // the user's close while frames flow
    close_here = true;                    // zelvo_close from the thread that draws
    for (;;)
      snooze(1000000);
  });
  applier.detach();

  for (uint64_t i = 0;; i++) {
    if (close_here)
      close_window(driver, false, false);
    if (pause) {
      paused = true;
      while (pause)
        snooze(500);
      paused = false;
    }
    driver.update(i);
    frames++;
  }
}

// Each phase at every level of frame_test_levels(), forced before the child starts.
class Stress : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(zelvo_convert_force_level(GetParam()), GetParam());
  }
};

TEST_P(Stress, Lockstep) {
  const uint64_t seed = run_seed();
  printf("stress lockstep: seed %" PRIu64 " (ZELVO_STRESS_SEED=%" PRIu64 " repeats it)\n", seed,
         seed);
  fflush(stdout);
  EXPECT_EXIT(run_lockstep(seed), ::testing::ExitedWithCode(0), "") << "seed " << seed;
}

TEST_P(Stress, Concurrent) {
  const uint64_t seed = run_seed();
  printf("stress concurrent: seed %" PRIu64 " (ZELVO_STRESS_SEED=%" PRIu64 " repeats its events)\n",
         seed, seed);
  fflush(stdout);
  EXPECT_EXIT(run_concurrent(seed), ::testing::ExitedWithCode(0), "") << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Levels, Stress, ::testing::ValuesIn(frame_test_levels()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return level_name(info.param);
                         });

}  // namespace
