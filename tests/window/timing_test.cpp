// Frame timing on the stepped headless screen: which retrace each frame is shown at, with and
// without a content rate. The stand-in's count of retraces is the oracle; zelvo_frame_info
// is checked against it.
#include <OS.h>
#include <zelvo.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "child.h"

namespace {

using Timing = ChildTest;

constexpr int32 kWidth = 32;
constexpr int32 kHeight = 20;

// The retraces the stepper gives the next thread that waits for one: 1, or more at once
// for a wake-up that comes up to that many periods late (the waiting thread wakes at the
// first and reads the clock at any of them); gBurst stays true until they are given.
std::atomic<uint32> gSteps{1};
std::atomic<bool> gBurst{false};

// Opens the window on a stepped screen of `rate` Hz and starts stepping it: each retrace
// comes once a thread waits for it, so the drawing thread sees every retrace it waits for
// and none passes while it draws. Returns the retrace count at the opening. The frames go
// directly: the stand-in counts a thread in BView::Sync as one waiting for a retrace, even
// with nothing to wait for, so the server way's Sync would be given retraces of its own.
uint64_t open_stepped(double rate, bool retrace = true) {
  standin::ScreenSettings screen = screen_of(320, 240);
  screen.rate_hz = rate;
  screen.retrace = retrace;
  screen.stepped = true;
  standin::configure_screen(screen);
  require(zelvo_set_output(ZELVO_OUTPUT_DIRECT) == 1, "zelvo_set_output returns 1");
  require(zelvo_open("timing", kWidth, kHeight) == 1, "zelvo_open returns 1");
  const uint64_t opened = standin::retrace_count();
  std::thread([] {
    for (;;) {
      if (!standin::wait_retrace_waiter(100))
        continue;
      const uint32 steps = gSteps.exchange(1);
      standin::step_retraces(steps);
      if (steps > 1)
        gBurst = false;
    }
  }).detach();
  return opened;
}

// Retraces that pass while the program does something else (nothing waits for them).
void let_pass(uint32 retraces) {
  require(standin::step_retraces(retraces), "the screen steps");
}

struct Shown {
  uint64_t count;  // the stand-in's retraces when zelvo_update returned
  bigtime_t now;   // the clock then
  zelvo_frame info;
};

Shown record();

// One frame; between its return and the next update no retrace comes unless let_pass.
Shown update() {
  static uint32_t picture[kWidth * kHeight];
  require(zelvo_update(picture) == 1, "zelvo_update returns 1");
  return record();
}

// The same, of width x height, up to 2 kWidth x 2 kHeight.
Shown update_sized(int32 width, int32 height) {
  static uint32_t picture[4 * kWidth * kHeight];
  require(zelvo_update_sized(picture, width, height) == 1, "zelvo_update_sized returns 1");
  return record();
}

// The frame that has just been shown.
Shown record() {
  Shown shown = {standin::retrace_count(), system_time(), {}};
  shown.info.size = sizeof shown.info;
  require(zelvo_frame_info(&shown.info) == 1, "a record after a frame");
  return shown;
}

// What every record says: the retrace it names and the time just after it.
void require_record(const Shown& s, uint64_t opened, const std::string& what) {
  require(s.info.retrace == int64_t(s.count - opened),
          what + ": retrace " + std::to_string(s.info.retrace) + ", the screen's " +
              std::to_string(s.count - opened));
  require(s.info.shown == s.now, what + ": shown at the retrace's time");
}

// A frame at 60 a second on a 144 Hz screen: shown 2 or 3 retraces after the one before,
// nothing missed or dropped, within a period of its due time.
void require_on_schedule(const Shown& s, const Shown& previous, uint64_t opened,
                         const std::string& what) {
  const uint64_t stayed = s.count - previous.count;
  require(stayed == 2 || stayed == 3,
          what + " shown " + std::to_string(stayed) + " retraces after the last");
  require_record(s, opened, what);
  require(s.info.missed == 0 && s.info.dropped == 0, what + ": nothing missed or dropped");
  require(s.info.drift >= 0 && s.info.drift <= 1e6 / 144 + 1, what + ": drift within a period");
}

// At 60 frames a second on a 144 Hz screen each frame stays 2 or 3 retraces, 2.4 on average:
// after the first frame, N more take at least 2.4 N - 1 and at most 2.4 N + 1 retraces.
TEST_F(Timing, ContentRateBelowTheScreensShowsEachFrameForTwoOrThreeRetraces) {
  EXPECT_CHILD_EXITS_CLEANLY({
    require(zelvo_set_frame_rate(60) == 1, "the rate is taken before the window opens");
    const uint64_t opened = open_stepped(144);
    const Shown first = update();
    require_record(first, opened, "first frame");
    Shown previous = first;
    const int frames = 50;
    for (int n = 1; n <= frames; n++) {
      const Shown s = update();
      const std::string what = "frame " + std::to_string(n);
      require_on_schedule(s, previous, opened, what);
      previous = s;
    }
    const double retraces = double(previous.count - first.count);
    require(retraces >= 2.4 * frames - 1 && retraces <= 2.4 * frames + 1,
            std::to_string(frames) + " frames took " + std::to_string(retraces) + " retraces");
    require(std::fabs(previous.info.period * 144 / 1e6 - 1) < 1e-4, "the period is measured");
    require(std::fabs(previous.info.nominal_hz - 144) < 1e-4, "the mode's rate");
    require(previous.info.paced_by_clock == 0, "paced by the retrace");
    zelvo_close();
  });
}

// A caller that lets k retraces pass before its next frame, after two frames on schedule.
// Without a rate the frame shows at the next retrace and k are missed. With one, frame n is
// due at the first update's time + n content periods and shows at the first retrace after
// that (the first update comes just after a retrace); missed counts the retraces after that
// one, and dropped the content frames due by the retrace shown beyond the one shown, so that
// shown + dropped frames are the frames due. A frame more than one content period late
// starts the schedule again, the content periods that ended before it being dropped. On a
// 60 Hz screen: at 60 a frame is due at each retrace, at 30 at every other one, so a caller
// back at once waits one more; at 240 four are due at each retrace.
TEST_F(Timing, MissedAndDroppedAfterALateCaller) {
  EXPECT_CHILD_EXITS_CLEANLY({
    struct Case {
      double rate;
      uint32 passed;
      uint64_t shown_after;  // retraces after the previous frame's
      int64_t missed, dropped;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0},
        {0, 1, 2, 1, 0},
        {0, 2, 3, 2, 0},
        {0, 5, 6, 5, 0},
        {60, 0, 1, 0, 0},
        // Due at the retrace that passed; the one after it is due by the retrace shown.
        {60, 1, 2, 1, 1},
        {60, 2, 3, 0, 2},
        {60, 3, 4, 0, 3},
        {30, 0, 2, 0, 0},
        {30, 1, 2, 0, 0},
        {30, 2, 3, 1, 0},
        {30, 3, 4, 2, 1},
        {30, 4, 5, 0, 1},
        {30, 5, 6, 0, 2},
        {30, 7, 8, 0, 3},
        // Above the screen's rate each frame shows at the next retrace, three of four dropped.
        {240, 0, 1, 0, 3},
        {240, 2, 3, 0, 11},
    };
    const uint64_t opened = open_stepped(60);
    for (const Case& c : cases) {
      const std::string what =
          "rate " + std::to_string(int(c.rate)) + ", " + std::to_string(c.passed) + " passed";
      require(zelvo_set_frame_rate(c.rate) == 1, what + ": rate taken");
      update();
      const Shown before = update();
      let_pass(c.passed);
      const Shown s = update();
      require(
          s.count - before.count == c.shown_after,
          what + ": shown " + std::to_string(s.count - before.count) + " retraces after the last");
      require(s.info.missed == c.missed, what + ": missed " + std::to_string(s.info.missed));
      require(s.info.dropped == c.dropped, what + ": dropped " + std::to_string(s.info.dropped));
      require_record(s, opened, what);
    }
    zelvo_close();
  });
}

// No record before the first frame or for a null pointer; a record is written only as far as
// the caller's size covers whole fields.
TEST_F(Timing, TheRecordComesWithTheFirstFrameAndKeepsToTheCallersSize) {
  zelvo_frame info = {};
  info.size = sizeof info;
  EXPECT_EQ(zelvo_frame_info(nullptr), 0);
  EXPECT_EQ(zelvo_frame_info(&info), 0);
  EXPECT_CHILD_EXITS_CLEANLY({
    const uint64_t opened = open_stepped(60);
    zelvo_frame none = {};
    none.size = sizeof none;
    require(zelvo_frame_info(&none) == 0 && zelvo_frame_info(nullptr) == 0, "no record yet");
    const Shown s = update();
    require_record(s, opened, "first frame");
    require(s.info.missed == 0 && s.info.dropped == 0 && s.info.drift == 0, "first frame on time");
    require(s.info.output == ZELVO_OUTPUT_DIRECT, "the frame went to the screen directly");
    // A size that covers no field, the first two, two and part of the third, all but the way
    // to the screen (a program built before that field), all, more.
    struct Size {
      uint32_t size;
      size_t untouched_from;  // the offset from which the record leaves every byte alone
    };
    const size_t end = sizeof(zelvo_frame);
    const size_t shown = offsetof(zelvo_frame, shown);
    const size_t missed = offsetof(zelvo_frame, missed);
    const size_t output = offsetof(zelvo_frame, output);
    for (const Size c :
         {Size{0, shown}, Size{uint32_t(shown + 4), shown}, Size{uint32_t(missed), missed},
          Size{uint32_t(missed + 4), missed}, Size{uint32_t(output), output},
          Size{uint32_t(end), end}, Size{1000, end}}) {
      const std::string what = "size " + std::to_string(c.size);
      zelvo_frame part;
      memset(&part, 0x55, sizeof part);
      part.size = c.size;
      require(zelvo_frame_info(&part) == 1, what + ": a record");
      const zelvo_frame& full = s.info;
      const size_t written = c.untouched_from;
      require(written <= offsetof(zelvo_frame, shown) || part.shown == full.shown,
              what + ": shown");
      require(written <= offsetof(zelvo_frame, retrace) || part.retrace == full.retrace,
              what + ": retrace");
      require(written < output || (part.missed == full.missed && part.period == full.period &&
                                   part.paced_by_clock == 0),
              what + ": the fields before the way");
      require(written < end || part.output == ZELVO_OUTPUT_DIRECT, what + ": the way");
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&part);
      for (size_t i = written; i < output + sizeof part.output; i++)
        require(bytes[i] == 0x55, what + ": byte " + std::to_string(i) + " left alone");
    }
    zelvo_close();
  });
}

// The schedule goes on across changes of size: at 60 frames a second on a 144 Hz screen each
// frame still stays 2 or 3 retraces, nothing missed or dropped, while the size changes every
// few frames.
TEST_F(Timing, TheScheduleGoesOnAcrossChangesOfSize) {
  EXPECT_CHILD_EXITS_CLEANLY({
    require(zelvo_set_frame_rate(60) == 1, "the rate is taken before the window opens");
    const uint64_t opened = open_stepped(144);
    Shown previous = update();
    for (int n = 1; n <= 24; n++) {
      const bool large = n % 8 < 4;
      const Shown s = large ? update_sized(2 * kWidth, 2 * kHeight) : update_sized(kWidth, kHeight);
      const std::string what = "frame " + std::to_string(n);
      require_on_schedule(s, previous, opened, what);
      previous = s;
    }
    zelvo_close();
  });
}

// Where the screen has no retrace the clock ticks at the mode's rate pace the frames, and
// the record says so.
TEST_F(Timing, AScreenWithoutARetraceIsPacedByTheClock) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const uint64_t opened = open_stepped(60, false);
    Shown previous = update();
    for (int n = 1; n <= 3; n++) {
      const Shown s = update();
      require(s.count - previous.count == 1, "one tick a frame");
      require_record(s, opened, "frame " + std::to_string(n));
      require(s.info.paced_by_clock == 1, "paced by the clock");
      previous = s;
    }
    zelvo_close();
  });
}

// The pacer on every screen at every content rate, on time, with one stall of 0.1 s, and
// with the first frame's retrace woken to up to two periods late; checked at every frame
// against the stand-in's retraces and clock:
// - without a content rate each frame shows at the next retrace after its call (the late
//   wake-up aside), and the retraces a stall let pass are missed;
// - with one, the frames shown and dropped, times the content period, are the time from the
//   first frame's call to the retrace shown rounded up to a content period; a stall or a
//   late wake-up restarts the schedule, which may move that by less than one period;
// - a frame handed over as soon as the previous one was shown misses no retrace and shows
//   within one screen period of its due time.
TEST_F(Timing, PacerTableOnEveryScreen) {
  enum Scenario { kOnTime, kStall, kLateFirstFrame };
  const char* const names[] = {"on time", "one stall", "late first frame"};
  constexpr int kFrames = 40;
  for (const double screen : {30.0, 50.0, 59.94, 60.0, 144.0}) {
    SCOPED_TRACE(testing::Message() << screen << " Hz");
    EXPECT_CHILD_EXITS_CLEANLY({
      open_stepped(screen);
      const double period = 1e6 / screen;
      static uint32_t picture[kWidth * kHeight];
      for (const double rate : {0.0, 30.0, 60.0, 240.0}) {
        const double content = rate > 0 ? 1e6 / rate : 0;
        for (const Scenario scenario : {kOnTime, kStall, kLateFirstFrame}) {
          const std::string run = std::to_string(screen) + " Hz, rate " +
                                  std::to_string(int(rate)) + ", " + names[scenario];
          require(zelvo_set_frame_rate(rate) == 1, run + ": rate taken");
          const bigtime_t first_call = system_time();
          int64_t accounted = 0;  // frames shown and dropped
          zelvo_frame previous = {};
          for (int n = 0; n < kFrames; n++) {
            const std::string what = run + ", frame " + std::to_string(n);
            uint32 passed = 0;
            if (scenario == kStall && n == kFrames / 2) {
              passed = uint32(std::ceil(0.1 * screen));
              let_pass(passed);
            }
            const bool late_wake = scenario == kLateFirstFrame && n == 0;
            if (late_wake) {
              gBurst = true;
              gSteps = 3;
            }
            const bigtime_t call = system_time();
            const bool on_time = n > 0 && call <= previous.shown + 2;
            const uint64_t before = standin::retrace_count();
            require(zelvo_update(picture) == 1, what + ": zelvo_update returns 1");
            while (gBurst)
              std::this_thread::yield();
            const uint64_t after = standin::retrace_count();
            zelvo_frame info = {};
            info.size = sizeof info;
            require(zelvo_frame_info(&info) == 1, what + ": a record");
            const std::string got = ": missed " + std::to_string(info.missed) + ", dropped " +
                                    std::to_string(info.dropped) + ", drift " +
                                    std::to_string(info.drift);
            require(info.missed >= 0 && info.dropped >= 0 && info.drift >= -2, what + got);
            if (rate == 0) {
              require(info.dropped == 0 && info.drift == 0, what + got);
              require(after - before == (late_wake ? 3 : 1),
                      what + ": shown " + std::to_string(after - before) + " retraces on");
              require(passed == 0 || info.missed == int64_t(passed), what + got);
            } else {
              accounted += 1 + info.dropped;
              const double ahead = double(accounted) * content - double(info.shown - first_call);
              const bool exact = scenario == kOnTime;
              require(ahead > (exact ? -2 : -content - 2) && ahead <= content + 2,
                      what + got + ": game time ahead of the clock by " + std::to_string(ahead));
            }
            if (on_time)
              require(info.missed == 0 && info.drift <= period + 2, what + " (on time)" + got);
            previous = info;
          }
        }
      }
      zelvo_close();
    });
  }
}

// The catch-up loop of the README, advancing the game by 1 + dropped frames at each return,
// keeps game time within one content frame of the clock over a minute of frames at 60 on
// screens slower than the rate, fractional and faster.
TEST_F(Timing, TheCatchUpLoopKeepsGameTimeForAMinute) {
  for (const double screen : {50.0, 59.94, 144.0}) {
    SCOPED_TRACE(testing::Message() << screen << " Hz");
    EXPECT_CHILD_EXITS_CLEANLY({
      require(zelvo_set_frame_rate(60) == 1, "the rate is taken");
      open_stepped(screen);
      static uint32_t picture[kWidth * kHeight];
      const double content = 1e6 / 60;
      zelvo_frame frame = {};
      frame.size = sizeof frame;
      const bigtime_t start = system_time();
      int64_t game = 0;  // in content frames
      while (frame.shown - start < 60000000) {
        game++;
        require(zelvo_update(picture) == 1, "zelvo_update returns 1");
        require(zelvo_frame_info(&frame) == 1, "a record");
        game += frame.dropped;
        const double ahead = double(game) * content - double(system_time() - start);
        require(std::fabs(ahead) <= content, "after " + std::to_string(game) +
                                                 " content frames the game is ahead by " +
                                                 std::to_string(ahead) + " us");
      }
      zelvo_close();
    });
  }
}

TEST(FrameRate, TakesZeroAndOneToAThousandOnly) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double hz;
    int32_t taken;
  };
  for (const Case c :
       {Case{0, 1}, Case{1, 1}, Case{59.94, 1}, Case{144, 1}, Case{1000, 1}, Case{std::nan(""), 0},
        Case{inf, 0}, Case{-inf, 0}, Case{-60, 0}, Case{0.5, 0},
        Case{std::numeric_limits<double>::denorm_min(), 0}, Case{1000.001, 0}, Case{1e300, 0}})
    EXPECT_EQ(zelvo_set_frame_rate(c.hz), c.taken) << c.hz;
}

// Readers on other threads while frames go out: every record they read is whole, one frame's
// fields (its time is the opening's plus its retraces' periods), and records only go forward.
TEST_F(Timing, ConcurrentReadersSeeWholeRecords) {
  EXPECT_CHILD_EXITS_CLEANLY({
    open_stepped(144);
    const bigtime_t open_time = system_time();  // the clock stands until the first frame
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; r++) {
      readers.emplace_back([&] {
        int64_t last = 0;
        while (!done.load()) {
          zelvo_frame info = {};
          info.size = sizeof info;
          if (zelvo_frame_info(&info) == 0)
            continue;
          const double expected = double(open_time) + double(info.retrace) * 1e6 / 144;
          if (std::fabs(double(info.shown) - expected) > 1 || info.retrace < last ||
              info.nominal_hz == 0)
            torn++;
          last = info.retrace;
        }
      });
    }
    for (int n = 0; n < 200; n++)
      update();
    done = true;
    for (std::thread& reader : readers)
      reader.join();
    require(torn.load() == 0, std::to_string(torn.load()) + " records read torn or out of order");
    zelvo_close();
  });
}

}  // namespace
