// Frame pacing: the interval between successive zelvo_update returns, against the refresh
// period of the display, as median and 99th percentile (with the worst and the mean) over
// one run.
//   pacing [frames]          the headless display, then the sdl one where it opens
//   pacing --here [frames]   the display the environment chooses (ZELVO_DISPLAY ...)
// Each display is measured in a process of its own: zelvo_close ends the process.
#include <standin/Control.h>
#include <zelvo.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
  const double period_ms = 1000.0 / standin::screen().rate_hz;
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
      "%-8s %4d Hz, period %6.2f ms, %d frames, in periods: median %.3f, p99 %.3f, worst %.3f, mean %.3f"
      " (median %.2f ms, p99 %.2f ms)\n",
      standin::display_name().c_str(), static_cast<int>(standin::screen().rate_hz), period_ms, frames,
      median / period_ms, p99 / period_ms, intervals.back() / period_ms, mean / period_ms, median, p99);
  std::fflush(stdout);
  zelvo_close();
  std::exit(0);  // not reached: zelvo_close ends the process
}

// Runs this program again with --here on the given display; its exit status.
int run_on(const char* self, const char* display, const std::string& frames) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "ZELVO_DISPLAY=", 14) != 0) entries.push_back(*e);
  }
  entries.push_back(std::string("ZELVO_DISPLAY=") + display);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = self, flag = "--here", count = frames;
  char* argv[] = {program.data(), flag.data(), count.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--here") == 0) measure(argc > 2 ? std::atoi(argv[2]) : 600);
  const std::string frames = argc > 1 ? argv[1] : "600";
  if (std::atoi(frames.c_str()) < 1) {
    std::fprintf(stderr, "usage: pacing [frames] | pacing --here [frames]\n");
    return 2;
  }
  int failures = 0;
  for (const char* display : {"headless", "sdl"}) {
    if (run_on("/proc/self/exe", display, frames) != 0) {
      std::printf("%-8s did not run (see above)\n", display);
      ++failures;
    }
  }
  return failures == 2 ? 1 : 0;
}
