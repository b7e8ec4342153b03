// Signal storms: the storm program (its SIGINT and SIGTERM handlers call zelvo_close, its
// SIGUSR1 handler zelvo_update_sized) is sent a burst of those signals from a moment between
// before zelvo_open and after its first frame. Every run must end with status 0 and break
// no platform rule; a run still alive 30 s after its last signal has hung.
//   ZELVO_STORM_RUNS   runs (default: 100, 5 under ThreadSanitizer)
//   ZELVO_STORM_JOBS   runs at once (default 4)
//   ZELVO_STORM_SEED   the first run's seed (default: drawn); run i uses seed + i, so a
//                      failed run is repeated alone with its seed and ZELVO_STORM_RUNS=1
//   ZELVO_STORM_SPAN   microseconds from the handlers' installation within which a storm
//                      begins (default: twice the longest time to the first frame of three
//                      quiet runs)
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rules.h"
#include "spawned.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr auto kWatchdog = std::chrono::seconds(30);

// A storm may park a thread inside the allocator for good. The sanitizers' own work at exit
// (the leak check) needs the allocator's lock, so their builds leave those storms out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAllocatingStorms = false;
#else
constexpr bool kAllocatingStorms = true;
#endif

uint64_t splitmix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t setting(const char* name, uint64_t fallback) {
  const char* value = getenv(name);
  return value != nullptr && *value != '\0' ? strtoull(value, nullptr, 10) : fallback;
}

struct Signal {
  int number;
  int64_t gap_us;  // the pause after it
};

// When the storm begins (after the handlers are in place) and its signals; whether the
// program allocates between frames.
struct Storm {
  int64_t delay_us = 0;
  std::vector<Signal> signals;
  bool allocating = false;
};

Storm storm_of(uint64_t seed, int64_t span_us) {
  uint64_t state = seed;
  Storm storm;
  storm.delay_us = int64_t(splitmix(state) % uint64_t(span_us + 1));
  const int count = 1 + int(splitmix(state) % 24);
  // Some storms close only (SIGINT and SIGTERM), some mix in frames from the handler.
  const bool frames = splitmix(state) % 4 != 0;
  const int64_t longest_gap = int64_t(splitmix(state) % 3) * 200;
  storm.allocating = kAllocatingStorms && splitmix(state) % 4 == 0;
  for (int i = 0; i < count; i++) {
    const uint64_t pick = splitmix(state) % (frames ? 3 : 2);
    storm.signals.push_back({pick == 0   ? SIGINT
                             : pick == 1 ? SIGTERM
                                         : SIGUSR1,
                             int64_t(splitmix(state) % uint64_t(longest_gap + 1))});
  }
  return storm;
}

struct Outcome {
  bool hung = false;
  int status = -1;              // the exit status, or -1
  int signal = 0;               // the signal that ended it, if one did
  int64_t first_frame_us = -1;  // from the handlers' installation, when it said so
  int64_t ending_us = 0;        // from the last signal to the end
  std::string errors;
};

// Settings over the test's own: a small fast screen, and a hook deadline that load alone
// does not miss (a hook late by load is not what this test looks for; one stuck for good is
// a hang).
Spawned::Options child_options() {
  Spawned::Options options;
  options.env = {{"ZELVO_DISPLAY", "headless"}, {"ZELVO_SCREEN", "160x120,rgb32,1000hz"}};
  if (getenv("ZELVO_HOOK_DEADLINE") == nullptr)
    options.env["ZELVO_HOOK_DEADLINE"] = "30";
  options.report_fd = 3;  // 'r': handlers installed, 'f': first frame shown
  return options;
}

Outcome run(const Storm* storm) {
  Outcome outcome;
  std::vector<std::string> argv = {ZELVO_STORM_PROGRAM, "3"};
  if (storm != nullptr && storm->allocating)
    argv.push_back("allocating");
  Spawned program(argv, child_options());
  if (!program.started()) {
    outcome.errors = "not spawned";
    return outcome;
  }

  Clock::time_point last = Clock::now();
  if (program.wait_report('r', kWatchdog)) {
    const Clock::time_point ready = Clock::now();
    if (storm == nullptr) {
      if (program.wait_report('f', kWatchdog))
        outcome.first_frame_us =
            std::chrono::duration_cast<microseconds>(Clock::now() - ready).count();
    } else {
      std::this_thread::sleep_until(ready + microseconds(storm->delay_us));
      for (const Signal& s : storm->signals) {
        kill(program.pid(), s.number);
        if (s.gap_us > 0)
          std::this_thread::sleep_for(microseconds(s.gap_us));
      }
    }
    last = Clock::now();
  }

  const std::optional<int> status = program.wait_exit(kWatchdog);
  outcome.ending_us = std::chrono::duration_cast<microseconds>(Clock::now() - last).count();
  outcome.hung = !program.ended();
  program.kill_now();
  outcome.status = status.value_or(-1);
  outcome.signal = outcome.hung ? 0 : program.signal();
  outcome.errors = program.error_output();
  return outcome;
}

std::string describe(const Storm& storm) {
  std::string text = (storm.allocating ? "allocating, after " : "after ") +
                     std::to_string(storm.delay_us) + " us:";
  for (const Signal& s : storm.signals)
    text += std::string(" ") +
            (s.number == SIGINT    ? "INT"
             : s.number == SIGTERM ? "TERM"
                                   : "USR1") +
            (s.gap_us > 0 ? "+" + std::to_string(s.gap_us) : "");
  return text;
}

TEST(Storm, EveryRunEndsWithStatusZero) {
  const uint64_t runs = setting("ZELVO_STORM_RUNS", ZELVO_STORM_DEFAULT_RUNS);
  const unsigned jobs = unsigned(std::max<uint64_t>(1, setting("ZELVO_STORM_JOBS", 4)));
  const uint64_t first_seed =
      setting("ZELVO_STORM_SEED", std::random_device()() | uint64_t(std::random_device()()) << 32);

  int64_t span_us = int64_t(setting("ZELVO_STORM_SPAN", 0));
  if (span_us <= 0) {
    for (int i = 0; i < 3; i++) {
      const Outcome quiet = run(nullptr);
      ASSERT_TRUE(quiet.status == 0 && quiet.first_frame_us >= 0)
          << "a run without signals: status " << quiet.status << ", signal " << quiet.signal
          << (quiet.hung ? ", hung" : "") << "\n"
          << quiet.errors;
      span_us = std::max(span_us, 2 * quiet.first_frame_us);
    }
  }
  printf(
      "%llu storms from seed %llu, %u at a time, each beginning within %lld us of the handlers\n",
      (unsigned long long)runs, (unsigned long long)first_seed, jobs, (long long)span_us);
  fflush(stdout);

  std::atomic<uint64_t> next(0);
  std::atomic<uint64_t> failures(0);
  std::atomic<int64_t> longest_ending(0);
  std::mutex report;
  const auto started = Clock::now();
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; j++) {
    workers.emplace_back([&] {
      for (uint64_t i; (i = next.fetch_add(1)) < runs;) {
        const uint64_t seed = first_seed + i;
        const Storm storm = storm_of(seed, span_us);
        const Outcome outcome = run(&storm);
        const std::string broken = rules::reports_in(outcome.errors);
        for (int64_t seen = longest_ending.load();
             outcome.ending_us > seen &&
             !longest_ending.compare_exchange_weak(seen, outcome.ending_us);) {
        }
        if (!outcome.hung && outcome.status == 0 && broken.empty())
          continue;
        failures.fetch_add(1);
        std::lock_guard<std::mutex> lock(report);
        ADD_FAILURE() << "seed " << seed << " (" << describe(storm) << "): "
                      << (outcome.hung ? "hung"
                          : outcome.signal != 0
                              ? "ended by signal " + std::to_string(outcome.signal)
                              : "status " + std::to_string(outcome.status))
                      << "\n"
                      << outcome.errors.substr(0, 4000);
      }
    });
  }
  for (std::thread& w : workers)
    w.join();
  printf("%llu storms in %.1f s, %llu failed; the longest end after a last signal took %.3f s\n",
         (unsigned long long)runs, std::chrono::duration<double>(Clock::now() - started).count(),
         (unsigned long long)failures.load(), double(longest_ending.load()) / 1e6);
}

}  // namespace
