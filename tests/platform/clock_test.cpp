// The headless screen's clock: retrace times at open + k periods, and the stepped mode, in
// which the retraces and the platform's clock move only when a test steps them.
#include <Application.h>
#include <OS.h>
#include <Screen.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "standin_test.h"

namespace {

standin::ScreenSettings stepped_screen() {
  standin::ScreenSettings s = test_screen();
  s.rate_hz = 59.94;
  s.stepped = true;
  return s;
}

class SteppedClock : public StandinTest {
 protected:
  SteppedClock() : StandinTest(stepped_screen()) {}
};

// Each step moves the clock to the next retrace's time; after a whole number of seconds'
// worth of retraces the clock has moved by exactly that (a period rounded to the microsecond
// and summed would be 2 ms off after 5994 retraces at 59.94 Hz).
TEST_F(SteppedClock, StepsMoveTheClockByWholePeriods) {
  struct Case {
    double rate;
    uint32 steps;
  };
  for (const Case c :
       {Case{59.94, 5994}, Case{144, 1}, Case{144, 144}, Case{143.856, 143856}, Case{1000, 3}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.steps << " steps");
    fScreen.rate_hz = c.rate;
    standin::configure_screen(fScreen);
    const bigtime_t start = system_time();
    const uint64_t retraces = standin::retrace_count();
    ASSERT_TRUE(standin::step_retraces(c.steps));
    EXPECT_EQ(standin::retrace_count(), retraces + c.steps);
    EXPECT_NEAR(double(system_time() - start), c.steps * 1e6 / c.rate, 1.0);
  }
}

// Between steps neither the clock nor the retrace count moves, while host time does: a
// semaphore's timeout still expires.
TEST_F(SteppedClock, StandsStillBetweenStepsWhileTimeoutsExpire) {
  const bigtime_t now = system_time();
  const uint64_t retraces = standin::retrace_count();
  const sem_id sem = create_sem(0, "timeout");
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 20000), B_TIMED_OUT);
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, now + 20000), B_TIMED_OUT);
  delete_sem(sem);
  EXPECT_EQ(system_time(), now);
  EXPECT_EQ(standin::retrace_count(), retraces);
}

// A thread waiting for the retrace is seen waiting, and the step is the one it gets: it wakes
// at that retrace's time.
TEST_F(SteppedClock, AWaiterGetsTheStepItWaitsFor) {
  std::atomic<bigtime_t> woke{0};
  const bigtime_t start = system_time();
  std::thread waiter([&] {
    BScreen screen(B_MAIN_SCREEN_ID);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(screen.WaitForRetrace(), B_OK);
    woke = system_time();
  });
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(standin::wait_retrace_waiter());
    ASSERT_TRUE(standin::step_retraces(1));
  }
  waiter.join();
  EXPECT_NEAR(double(woke - start), 3e6 / 59.94, 1.0);
}

// On a screen without a retrace the clock is what paces: snooze_until returns once the steps
// reach its time, and the sleeper is seen waiting until then.
TEST_F(SteppedClock, SnoozeUntilWaitsForTheSteps) {
  fScreen.retrace = false;
  standin::configure_screen(fScreen);
  const bigtime_t until = system_time() + 50000;  // 2.997 periods: the third step reaches it
  std::atomic<int> steps_seen{-1};
  std::atomic<int> steps{0};
  std::thread sleeper([&] {
    snooze_until(until, B_SYSTEM_TIMEBASE);
    steps_seen = steps.load();
  });
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(standin::wait_retrace_waiter()) << i;
    EXPECT_EQ(steps_seen, -1) << i;
    steps = i + 1;
    ASSERT_TRUE(standin::step_retraces(1));
  }
  sleeper.join();
  EXPECT_EQ(steps_seen, 3);
  EXPECT_GE(system_time(), until);
}

// Leaving the stepped mode, the clock runs on from where the steps left it and retraces come
// by themselves again; a step is then refused.
TEST_F(SteppedClock, LeavingIt) {
  ASSERT_TRUE(standin::step_retraces(600));  // ten seconds ahead of the host's clock
  const bigtime_t stepped = system_time();
  fScreen.stepped = false;
  fScreen.rate_hz = 1000;
  standin::configure_screen(fScreen);
  EXPECT_GE(system_time(), stepped);
  const uint64_t retraces = standin::retrace_count();
  standin::wait_retraces(3);
  EXPECT_GE(standin::retrace_count(), retraces + 3);
  EXPECT_FALSE(standin::step_retraces(1));
  EXPECT_FALSE(standin::screen().stepped);
}

}  // namespace
