// The process CPU time a frame costs by each way to the screen, direct and through the
// server, for a 320 x 200 picture at x1 and x2, on the headless 640 x 480 rgb32 screen with
// and without a cursor the server draws (the pointer over the picture), as medians of
// interleaved rounds and as ratios to the direct way. The server is in this process here, so
// its drawing is counted too; on the platform it runs in its own: the library's drawing
// thread's own share is given apart (Linux's per-thread run time, /proc).
//   output_cost            both screens, one after the other, each a process of its own
//   output_cost --screen software-cursor|plain
// Each screen is a process of its own: zelvo_close ends the process.
#include <standin/Control.h>
#include <zelvo.h>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int32_t kWidth = 320, kHeight = 200;
constexpr int kRounds = 7;
constexpr int kFrames = 200;  // measured in each round of each case
constexpr int kWarmUp = 20;

double cpu_microseconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The run time of the library's drawing thread so far, in microseconds.
double drawing_thread_microseconds() {
  DIR* tasks = opendir("/proc/self/task");
  double total = 0;
  while (dirent* task = tasks != nullptr ? readdir(tasks) : nullptr) {
    const std::string dir = std::string("/proc/self/task/") + task->d_name;
    char name[64] = "";
    if (FILE* comm = fopen((dir + "/comm").c_str(), "r")) {
      if (fgets(name, sizeof name, comm) == nullptr)
        name[0] = '\0';
      fclose(comm);
    }
    if (strncmp(name, "DrawingThread", 13) != 0)
      continue;
    unsigned long long ns = 0;
    if (FILE* stat = fopen((dir + "/schedstat").c_str(), "r")) {
      if (fscanf(stat, "%llu", &ns) != 1)
        ns = 0;
      fclose(stat);
    }
    total += double(ns) / 1e3;
  }
  if (tasks != nullptr)
    closedir(tasks);
  return total;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Cost {
  double process;  // microseconds a frame
  double drawing;  // of which the drawing thread's
};

// The CPU time of one frame of `picture` by `way` at `scale`, over kFrames frames.
Cost frame_cost(const std::vector<uint32_t>& picture, int32_t way, int32_t scale) {
  if (zelvo_set_output(way) != 1 || zelvo_set_scale(scale, scale) != 1) {
    fprintf(stderr, "output_cost: the way or the scale was refused\n");
    exit(1);
  }
  for (int i = 0; i < kWarmUp; i++)
    zelvo_update(picture.data());
  const double start = cpu_microseconds(), drawingStart = drawing_thread_microseconds();
  for (int i = 0; i < kFrames; i++)
    zelvo_update(picture.data());
  return {(cpu_microseconds() - start) / kFrames,
          (drawing_thread_microseconds() - drawingStart) / kFrames};
}

[[noreturn]] void measure(bool softwareCursor) {
  standin::ScreenSettings screen;
  screen.width = 640;
  screen.height = 480;
  screen.format = B_RGB32;
  screen.rate_hz = 500;
  screen.software_cursor = softwareCursor;
  standin::configure_screen(screen);
  if (zelvo_open("output cost", kWidth, kHeight) != 1)
    exit(1);
  std::vector<uint32_t> picture(size_t(kWidth) * kHeight);
  for (size_t i = 0; i < picture.size(); i++)
    picture[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
  const int32_t ways[] = {ZELVO_OUTPUT_DIRECT, ZELVO_OUTPUT_SERVER};
  std::vector<double> process[2][2], drawing[2][2];  // [scale - 1][way]
  for (int round = 0; round < kRounds; round++) {
    for (int32_t scale = 1; scale <= 2; scale++) {
      for (int w = 0; w < 2; w++) {
        const Cost cost = frame_cost(picture, ways[w], scale);
        process[scale - 1][w].push_back(cost.process);
        drawing[scale - 1][w].push_back(cost.drawing);
      }
    }
  }
  for (int32_t scale = 1; scale <= 2; scale++) {
    const double direct = median(process[scale - 1][0]), server = median(process[scale - 1][1]);
    const double drawDirect = median(drawing[scale - 1][0]),
                 drawServer = median(drawing[scale - 1][1]);
    printf("| %s | x%d | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |\n",
           softwareCursor ? "software cursor" : "plain", int(scale), direct, server,
           server / direct, drawDirect, drawServer, drawServer / drawDirect);
  }
  fflush(stdout);
  zelvo_close();
  exit(1);
}

int run_self(const char* self, const char* screen) {
  std::vector<char*> argv = {const_cast<char*>(self), const_cast<char*>("--screen"),
                             const_cast<char*>(screen), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0)
    return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("ZELVO_DISPLAY", "headless", 1);
  if (argc == 3 && strcmp(argv[1], "--screen") == 0)
    measure(strcmp(argv[2], "software-cursor") == 0);
  if (argc != 1) {
    fprintf(stderr, "usage: %s [--screen software-cursor|plain]\n", argv[0]);
    return 1;
  }
  printf("Process CPU a frame, %dx%d picture, %d rounds of %d frames, medians (us):\n\n",
         int(kWidth), int(kHeight), kRounds, kFrames);
  printf(
      "| screen | scale | process: direct | server | server / direct | drawing thread: direct "
      "| server | server / direct |\n|---|---|---:|---:|---:|---:|---:|---:|\n");
  fflush(stdout);
  int failed = 0;
  for (const char* screen : {"software-cursor", "plain"})
    failed |= run_self(argv[0], screen);
  return failed;
}
