// Frame pacing: the interval between successive zelvo_update returns, against the refresh
// period of the display, as median and 99th percentile (with the worst and the mean) over
// one run; what the noise sample costs at 60 Hz; and frame timing: the measured period's
// error after 10 s, and a content rate of 60 on a 144 Hz screen.
//   pacing [frames]          the headless display at 60, 144, 240 and 500 Hz and at 60 Hz
//                            without a retrace, the sdl display where it opens, the noise
//                            sample's CPU share and voluntary context switches, then timing
//   pacing --timing          timing alone: the period's error in ppm after 10 s at 60,
//                            59.94, 144 and 240 Hz, and at a content rate of 60 on 144 Hz
//                            the interval between returns (median, p99, in content periods)
//                            and the drift after 60 s; the five runs at once
//   pacing --here [frames]   the display and screen the environment chooses (ZELVO_DISPLAY,
//                            ZELVO_SCREEN ...)
//   pacing --period S        in that screen: the period's error after S seconds
//   pacing --content HZ S    in that screen: a content rate of HZ for S seconds
// Each run is a process of its own: zelvo_close ends the process.
#include <standin/Control.h>
#include <zelvo.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef ZELVO_NOISE_PROGRAM
#include "noise.h"
#endif

extern char** environ;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kWarmUp = 30;  // frames before the measure: the window appears and settles

double percentile(const std::vector<double>& sorted, double p) {
  const size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

[[noreturn]] void measure(int frames) {
  if (zelvo_open("pacing", kWidth, kHeight) == 0)
    std::exit(1);
  const standin::ScreenSettings screen = standin::screen();
  const double period_ms = 1000.0 / screen.rate_hz;
  std::vector<uint32_t> picture(kWidth * kHeight);
  std::vector<double> intervals;
  intervals.reserve(frames);
  auto last = std::chrono::steady_clock::now();
  for (int frame = -kWarmUp; frame < frames; ++frame) {
    // A new picture each frame, as a program would draw one.
    for (int i = 0; i < kWidth * kHeight; ++i)
      picture[i] = static_cast<uint32_t>(i + frame) * 0x010101u;
    zelvo_update(picture.data());
    const auto now = std::chrono::steady_clock::now();
    if (frame >= 0)
      intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  double total = 0;
  for (double interval : intervals)
    total += interval;
  const double mean = total / static_cast<double>(intervals.size());
  std::sort(intervals.begin(), intervals.end());
  const double median = percentile(intervals, 0.5);
  const double p99 = percentile(intervals, 0.99);
  std::printf(
      "%-8s %4d Hz%-11s period %6.2f ms, %d frames, in periods: median %.3f, p99 %.3f, worst %.3f,"
      " mean %.3f (median %.2f ms, p99 %.2f ms)\n",
      standin::display_name().c_str(), static_cast<int>(std::lround(screen.rate_hz)),
      screen.retrace ? "," : ", no retrace,", period_ms, frames, median / period_ms,
      p99 / period_ms, intervals.back() / period_ms, mean / period_ms, median, p99);
  std::fflush(stdout);
  zelvo_close();
  std::exit(0);  // not reached: zelvo_close ends the process
}

// Frames for `seconds`; the measured period's error against the screen's true one.
[[noreturn]] void period_error(double seconds) {
  if (zelvo_open("pacing", kWidth, kHeight) == 0)
    std::exit(1);
  const standin::ScreenSettings screen = standin::screen();
  std::vector<uint32_t> picture(kWidth * kHeight);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end)
    zelvo_update(picture.data());
  zelvo_frame frame = {};
  frame.size = sizeof frame;
  zelvo_frame_info(&frame);
  const double period = 1e6 / screen.rate_hz;
  std::printf(
      "timing   %7.2f Hz, period after %.0f s: %.4f us against %.4f us, error %+.1f ppm (%lld "
      "retraces)\n",
      screen.rate_hz, seconds, frame.period, period, (frame.period - period) / period * 1e6,
      static_cast<long long>(frame.retrace));
  std::fflush(stdout);
  zelvo_close();
  std::exit(0);
}

// A content rate of `hz` for `seconds`: the interval between returns in content periods,
// and the drift of the last frame.
[[noreturn]] void content_rate(double hz, double seconds) {
  zelvo_set_frame_rate(hz);
  if (zelvo_open("pacing", kWidth, kHeight) == 0)
    std::exit(1);
  const standin::ScreenSettings screen = standin::screen();
  std::vector<uint32_t> picture(kWidth * kHeight);
  std::vector<double> intervals;
  const double content_ms = 1000.0 / hz;
  auto last = std::chrono::steady_clock::now();
  const auto end = last + std::chrono::duration<double>(seconds);
  for (int frame = -kWarmUp; last < end; ++frame) {
    zelvo_update(picture.data());
    const auto now = std::chrono::steady_clock::now();
    if (frame >= 0)
      intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count() /
                          content_ms);
    last = now;
  }
  zelvo_frame info = {};
  info.size = sizeof info;
  zelvo_frame_info(&info);
  // Frames show at retraces, so one interval is a whole number of them (at 60 on 144 Hz 2
  // or 3, 0.833 or 1.25 content periods); the pattern repeats after `group` frames, a whole
  // number of retraces, whose span per frame is the content period.
  int group = 1;
  while (group < 100 &&
         std::fabs(group * screen.rate_hz / hz - std::round(group * screen.rate_hz / hz)) > 1e-6)
    ++group;
  std::vector<double> spans;
  double total = 0;
  for (size_t i = 0; i < intervals.size(); ++i) {
    total += intervals[i];
    if (i + 1 >= static_cast<size_t>(group)) {
      double span = 0;
      for (int k = 0; k < group; ++k)
        span += intervals[i - k];
      spans.push_back(span / group);
    }
  }
  std::sort(intervals.begin(), intervals.end());
  std::sort(spans.begin(), spans.end());
  std::printf(
      "timing   content %.0f on %.2f Hz, %.0f s, %zu frames: interval in content periods median "
      "%.4f, p99 %.4f,"
      " mean %.4f; over %d frames median %.4f, p99 %.4f; drift %+.1f us (a screen period is %.1f "
      "us),"
      " %lld dropped in the last\n",
      hz, screen.rate_hz, seconds, intervals.size(), percentile(intervals, 0.5),
      percentile(intervals, 0.99), total / static_cast<double>(intervals.size()), group,
      percentile(spans, 0.5), percentile(spans, 0.99), info.drift, 1e6 / screen.rate_hz,
      static_cast<long long>(info.dropped));
  std::fflush(stdout);
  zelvo_close();
  std::exit(0);
}

// Runs `argv` with these settings over the environment; its exit status, with its resource
// use and running time.
struct Run {
  int status = -1;
  rusage usage = {};
  double seconds = 0;
};

// Starts `argv` with these settings over the environment; 0 when it cannot.
pid_t launch(std::vector<std::string> argv, const std::vector<std::string>& settings) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& s : settings)
      replaced |= s.compare(0, name.size(), name) == 0;
    if (!replaced)
      entries.push_back(entry);
  }
  entries.insert(entries.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (std::string& entry : entries)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (std::string& a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) == 0 ? pid : 0;
}

Run spawn(std::vector<std::string> argv, const std::vector<std::string>& settings) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = launch(std::move(argv), settings);
  if (pid == 0)
    return run;
  int status = 0;
  if (wait4(pid, &status, 0, &run.usage) != pid)
    return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

#ifdef ZELVO_NOISE_PROGRAM
// The noise sample for 30 s at 60 Hz on the headless screen (its start-up included),
// against its generator alone.
void noise_cost() {
  const int frames = 1800;
  const Run run =
      spawn({ZELVO_NOISE_PROGRAM}, {"ZELVO_DISPLAY=headless", "ZELVO_SCREEN=640x480,rgb32,60hz",
                                    "ZELVO_QUIT_AFTER=" + std::to_string(frames)});
  if (run.status != 0) {
    std::printf("noise sample did not run (status %d)\n", run.status);
    return;
  }
  const double cpu =
      static_cast<double>(run.usage.ru_utime.tv_sec + run.usage.ru_stime.tv_sec) +
      static_cast<double>(run.usage.ru_utime.tv_usec + run.usage.ru_stime.tv_usec) / 1e6;
  std::vector<uint32_t> picture(NOISE_WIDTH * NOISE_HEIGHT);
  int32_t seed = NOISE_FIRST_SEED;
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < frames; ++frame)
    noise_fill(picture.data(), NOISE_WIDTH * NOISE_HEIGHT, &seed);
  const double generator =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Keeps the generator's work.
  std::printf("noise    generator checksum %u\n",
              static_cast<unsigned>(picture[static_cast<size_t>(seed) % picture.size()]));
  std::printf(
      "noise    60 Hz, %d frames in %.2f s: %.2f %% of a core (generator alone %.2f %%),"
      " %.0f voluntary context switches a second (%ld in all)\n",
      frames, run.seconds, 100 * cpu / run.seconds, 100 * generator / run.seconds,
      static_cast<double>(run.usage.ru_nvcsw) / run.seconds, static_cast<long>(run.usage.ru_nvcsw));
  std::fflush(stdout);
}
#endif

// The timing runs, all at once (each paced by its own screen); failures counted.
int timing() {
  struct Job {
    std::vector<std::string> argv;
    std::string screen;
  };
  const std::vector<Job> jobs = {
      {{"/proc/self/exe", "--period", "10"}, "60hz"},
      {{"/proc/self/exe", "--period", "10"}, "59.94hz"},
      {{"/proc/self/exe", "--period", "10"}, "144hz"},
      {{"/proc/self/exe", "--period", "10"}, "240hz"},
      {{"/proc/self/exe", "--content", "60", "60"}, "144hz"},
  };
  std::vector<pid_t> pids;
  for (const Job& job : jobs)
    pids.push_back(
        launch(job.argv, {"ZELVO_DISPLAY=headless", "ZELVO_SCREEN=640x480,rgb32," + job.screen}));
  int failures = 0;
  for (size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    if (pids[i] == 0 || waitpid(pids[i], &status, 0) != pids[i] || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::printf("timing   %s %s did not run\n", jobs[i].screen.c_str(), jobs[i].argv[1].c_str());
      ++failures;
    }
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--here") == 0)
    measure(argc > 2 ? std::atoi(argv[2]) : 600);
  if (argc > 2 && std::strcmp(argv[1], "--period") == 0)
    period_error(std::atof(argv[2]));
  if (argc > 3 && std::strcmp(argv[1], "--content") == 0)
    content_rate(std::atof(argv[2]), std::atof(argv[3]));
  if (argc > 1 && std::strcmp(argv[1], "--timing") == 0)
    return timing() > 0 ? 1 : 0;
  const std::string frames = argc > 1 ? argv[1] : "600";
  if (std::atoi(frames.c_str()) < 1) {
    std::fprintf(stderr, "usage: pacing [frames] | pacing --here [frames]\n");
    return 2;
  }
  int failures = 0;
  const std::vector<std::string> self = {"/proc/self/exe", "--here", frames};
  for (const char* screen : {"60hz", "144hz", "240hz", "500hz", "60hz,no-retrace"}) {
    const Run run = spawn(
        self, {"ZELVO_DISPLAY=headless", std::string("ZELVO_SCREEN=640x480,rgb32,") + screen});
    if (run.status != 0) {
      std::printf("headless %s did not run (see above)\n", screen);
      ++failures;
    }
  }
  if (spawn(self, {"ZELVO_DISPLAY=sdl"}).status != 0)
    std::printf("sdl      did not run (see above)\n");
#ifdef ZELVO_NOISE_PROGRAM
  noise_cost();
#endif
  failures += timing();
  return failures > 0 ? 1 : 0;
}
