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

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

extern char** environ;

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

std::vector<std::string> child_environment() {
  std::vector<std::string> entries;
  bool deadline = false;
  for (char** e = environ; *e != nullptr; e++) {
    const std::string entry = *e;
    if (entry.rfind("ZELVO_DISPLAY=", 0) == 0 || entry.rfind("ZELVO_SCREEN=", 0) == 0)
      continue;
    deadline |= entry.rfind("ZELVO_HOOK_DEADLINE=", 0) == 0;
    entries.push_back(entry);
  }
  entries.push_back("ZELVO_DISPLAY=headless");
  entries.push_back("ZELVO_SCREEN=160x120,rgb32,1000hz");
  // A hook late by load alone is not what this test looks for; one stuck for good is a hang.
  if (!deadline)
    entries.push_back("ZELVO_HOOK_DEADLINE=30");
  return entries;
}

// Reads the program's reports ('r': handlers installed, 'f': first frame shown) until
// `until`; false when the pipe ended or the time passed first.
bool await_report(int fd, char wanted, Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0)
      return false;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, int(left.count()) + 1) <= 0)
      continue;
    char got = 0;
    if (read(fd, &got, 1) != 1)
      return false;
    if (got == wanted)
      return true;
  }
}

Outcome run(const Storm* storm) {
  Outcome outcome;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    outcome.errors = "no pipe";
    return outcome;
  }
  FILE* errors = tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, report[1], 3);
  posix_spawn_file_actions_adddup2(&actions, fileno(errors), STDERR_FILENO);
  static std::vector<std::string> environment = child_environment();
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  char program[] = ZELVO_STORM_PROGRAM;
  char fd[] = "3";
  char allocating[] = "allocating";
  char* argv[] = {program, fd, storm != nullptr && storm->allocating ? allocating : nullptr,
                  nullptr};
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(report[1]);
  if (!spawned) {
    close(report[0]);
    fclose(errors);
    outcome.errors = "not spawned";
    return outcome;
  }

  Clock::time_point last = Clock::now();
  if (await_report(report[0], 'r', last + kWatchdog)) {
    const Clock::time_point ready = Clock::now();
    if (storm == nullptr) {
      if (await_report(report[0], 'f', ready + kWatchdog))
        outcome.first_frame_us =
            std::chrono::duration_cast<microseconds>(Clock::now() - ready).count();
    } else {
      std::this_thread::sleep_until(ready + microseconds(storm->delay_us));
      for (const Signal& s : storm->signals) {
        kill(pid, s.number);
        if (s.gap_us > 0)
          std::this_thread::sleep_for(microseconds(s.gap_us));
      }
    }
    last = Clock::now();
  }

  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < last + kWatchdog)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  outcome.ending_us = std::chrono::duration_cast<microseconds>(Clock::now() - last).count();
  // Open until the end: a report written after the storm must not raise SIGPIPE.
  close(report[0]);
  if (ended == 0) {
    outcome.hung = true;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  rewind(errors);
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, errors)) > 0)
    outcome.errors.append(buffer, n);
  fclose(errors);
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
