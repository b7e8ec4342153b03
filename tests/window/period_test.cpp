// The period the drawing thread measures from the retraces it wakes to, fed sample times
// directly: late wake-ups and retraces it does not wait for must not move it off the
// screen's period.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

#include "window/ZelvoTiming.h"

namespace {

struct Case {
  const char* name;
  double period, nominal;  // microseconds: the screen's, the mode's
  bool sparse;             // retraces the thread does not wait for, up to 3000 at once
  bool late;               // one wake-up in ten up to 20 ms late
  int samples;
  double tolerance;  // of the measured period, at every sample from the 128th retrace on
};

const Case kCases[] = {
    {"EveryRetraceOnTime", 1002, 1000, false, false, 5000, 1e-3},
    {"SparseRetracesLateWakeUps", 1000, 1000, true, true, 20000, 2e-2},
    {"SparseRetracesLateWakeUpsAt144Hz", 1e6 / 144, 1e6 / 144, true, true, 20000, 2e-2},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Period : public ::testing::TestWithParam<Case> {};

TEST_P(Period, StaysNearTheScreensPeriod) {
  const Case& c = GetParam();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  ZelvoPeriod period(c.nominal);
  int64 retrace = 0;
  for (int n = 0; n < c.samples; n++) {
    const double r = unit(rng);
    retrace += !c.sparse || r < 0.5 ? 1
               : r < 0.9            ? 2 + int64(unit(rng) * 18)
                                    : 20 + int64(unit(rng) * 2980);
    double late = unit(rng) * 30;
    if (c.late && unit(rng) < 0.1)
      late = unit(rng) * 20000;
    period.Add(bigtime_t(std::llround(double(retrace) * c.period + late)));
    if (retrace >= 128) {
      ASSERT_NEAR(period.Period() / c.period, 1, c.tolerance)
          << "sample " << n << ", retrace " << retrace;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, Period, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

}  // namespace
