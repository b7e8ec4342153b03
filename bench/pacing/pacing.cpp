// Frame pacing: the interval between successive zelvo_update returns, against the refresh
// period of the display, as median and 99th percentile (with the worst and the mean) over
// one run; and what the noise sample costs at 60 Hz.
//   pacing [frames]          the headless display at 60, 144, 240 and 500 Hz and at 60 Hz
//                            without a retrace, the sdl display where it opens, then the
//                            noise sample's CPU share and voluntary context switches
//   pacing --here [frames]   the display and screen the environment chooses (ZELVO_DISPLAY,
//                            ZELVO_SCREEN ...)
// Each run is a process of its own: zelvo_close ends the process.
#include <standin/Control.h>
#include <zelvo.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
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
  if (zelvo_open("pacing", kWidth, kHeight) == 0) std::exit(1);
  const standin::ScreenSettings screen = standin::screen();
  const double period_ms = 1000.0 / screen.rate_hz;
  std::vector<uint32_t> picture(kWidth * kHeight);
  std::vector<double> intervals;
  intervals.reserve(frames);
  auto last = std::chrono::steady_clock::now();
  for (int frame = -kWarmUp; frame < frames; ++frame) {
    // A new picture each frame, as a program would draw one.
    for (int i = 0; i < kWidth * kHeight; ++i) picture[i] = static_cast<uint32_t>(i + frame) * 0x010101u;
    zelvo_update(picture.data());
    const auto now = std::chrono::steady_clock::now();
    if (frame >= 0) intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  double total = 0;
  for (double interval : intervals) total += interval;
  const double mean = total / static_cast<double>(intervals.size());
  std::sort(intervals.begin(), intervals.end());
  const double median = percentile(intervals, 0.5);
  const double p99 = percentile(intervals, 0.99);
  std::printf(
      "%-8s %4d Hz%-11s period %6.2f ms, %d frames, in periods: median %.3f, p99 %.3f, worst %.3f,"
      " mean %.3f (median %.2f ms, p99 %.2f ms)\n",
      standin::display_name().c_str(), static_cast<int>(screen.rate_hz),
      screen.retrace ? "," : ", no retrace,", period_ms, frames, median / period_ms, p99 / period_ms,
      intervals.back() / period_ms, mean / period_ms, median, p99);
  std::fflush(stdout);
  zelvo_close();
  std::exit(0);  // not reached: zelvo_close ends the process
}

// Runs `argv` with these settings over the environment; its exit status, with its resource
// use and running time.
struct Run {
  int status = -1;
  rusage usage = {};
  double seconds = 0;
};

Run spawn(std::vector<std::string> argv, const std::vector<std::string>& settings) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& s : settings) replaced |= s.compare(0, name.size(), name) == 0;
    if (!replaced) entries.push_back(entry);
  }
  entries.insert(entries.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return run;
  int status = 0;
  if (wait4(pid, &status, 0, &run.usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

#ifdef ZELVO_NOISE_PROGRAM
// The noise sample for 30 s at 60 Hz on the headless screen (its start-up included),
// against its generator alone.
void noise_cost() {
  const int frames = 1800;
  const Run run = spawn({ZELVO_NOISE_PROGRAM}, {"ZELVO_DISPLAY=headless", "ZELVO_SCREEN=640x480,rgb32,60hz",
                                                "ZELVO_QUIT_AFTER=" + std::to_string(frames)});
  if (run.status != 0) {
    std::printf("noise sample did not run (status %d)\n", run.status);
    return;
  }
  const double cpu = static_cast<double>(run.usage.ru_utime.tv_sec + run.usage.ru_stime.tv_sec) +
                     static_cast<double>(run.usage.ru_utime.tv_usec + run.usage.ru_stime.tv_usec) / 1e6;
  std::vector<uint32_t> picture(NOISE_WIDTH * NOISE_HEIGHT);
  int32_t seed = NOISE_FIRST_SEED;
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < frames; ++frame) noise_fill(picture.data(), NOISE_WIDTH * NOISE_HEIGHT, &seed);
  const double generator = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--here") == 0) measure(argc > 2 ? std::atoi(argv[2]) : 600);
  const std::string frames = argc > 1 ? argv[1] : "600";
  if (std::atoi(frames.c_str()) < 1) {
    std::fprintf(stderr, "usage: pacing [frames] | pacing --here [frames]\n");
    return 2;
  }
  int failures = 0;
  const std::vector<std::string> self = {"/proc/self/exe", "--here", frames};
  for (const char* screen : {"60hz", "144hz", "240hz", "500hz", "60hz,no-retrace"}) {
    const Run run =
        spawn(self, {"ZELVO_DISPLAY=headless", std::string("ZELVO_SCREEN=640x480,rgb32,") + screen});
    if (run.status != 0) {
      std::printf("headless %s did not run (see above)\n", screen);
      ++failures;
    }
  }
  if (spawn(self, {"ZELVO_DISPLAY=sdl"}).status != 0) std::printf("sdl      did not run (see above)\n");
#ifdef ZELVO_NOISE_PROGRAM
  noise_cost();
#endif
  return failures > 0 ? 1 : 0;
}
