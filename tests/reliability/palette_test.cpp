// Palettes set from several threads at once, and from signal handlers that interrupt a set on
// their own thread, while indexed frames are handed over: every frame shows one palette whole.
// In a forked child the indexed calls change nothing.
#include <OS.h>
#include <zelvo.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "../window/window_pixels.h"

namespace {

using Palettes = ChildTest;

constexpr int32 kSide = 16;  // a picture of every index once

std::vector<uint8_t> every_index() {
  std::vector<uint8_t> indices(kSide * kSide);
  for (size_t i = 0; i < indices.size(); i++)
    indices[i] = uint8_t(i);
  return indices;
}

// A palette of one colour: a frame that mixes two palettes shows two colours.
void fill(uint32_t* palette, uint32_t colour) {
  for (int i = 0; i < 256; i++)
    palette[i] = colour;
}

uint32_t sHandlerPalette[256];
void SetFromHandler(int) {
  zelvo_set_palette(sHandlerPalette);
}

// The colours the window shows on a 32-bit screen.
std::set<uint32_t> window_colours(int32 window) {
  const std::vector<uint32_t> pixels =
      window_pixels(standin::read_frame_buffer(), info_of(window).frame);
  return std::set<uint32_t>(pixels.begin(), pixels.end());
}

// A window of kSide x kSide whose frames are written directly.
int32 open_window() {
  standin::configure_screen(screen_of(320, 240));
  require(zelvo_set_output(ZELVO_OUTPUT_DIRECT) == 1, "zelvo_set_output returns 1");
  require(zelvo_open("palettes", kSide, kSide) == 1, "zelvo_open returns 1");
  return the_window();
}

TEST_F(Palettes, SetsAtOnceNeverMixInAFrame) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window();
    fill(sHandlerPalette, 0x00FFFFFF);
    require(zelvo_set_palette(sHandlerPalette) == 1, "zelvo_set_palette returns 1");
    struct sigaction action = {};
    action.sa_handler = SetFromHandler;
    action.sa_flags = SA_RESTART;
    require(sigaction(SIGUSR1, &action, nullptr) == 0, "sigaction");
    std::atomic<bool> stop(false);
    std::vector<std::thread> setters;
    for (uint32_t t = 0; t < 3; t++)
      setters.emplace_back([&stop, t] {
        uint32_t palette[256];
        for (uint32_t n = 0; !stop.load(); n++) {
          fill(palette, (t + 1) << 20 | (n & 0xFFFF));
          require(zelvo_set_palette(palette) == 1, "zelvo_set_palette returns 1");
        }
      });
    std::thread signaller([&] {
      while (!stop.load())
        for (std::thread& setter : setters) {
          pthread_kill(setter.native_handle(), SIGUSR1);
          snooze(50);
        }
    });
    const std::vector<uint8_t> indices = every_index();
    for (int frame = 0; frame < 300; frame++) {
      require(zelvo_update_indexed(indices.data()) == 1, "zelvo_update_indexed returns 1");
      require(window_colours(window).size() == 1,
              "frame " + std::to_string(frame) + " shows one palette");
    }
    stop.store(true);
    signaller.join();
    for (std::thread& setter : setters)
      setter.join();
    zelvo_close();
  });
}

TEST_F(Palettes, AForkedChildChangesNothing) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window();
    uint32_t palette[256];
    fill(palette, 0x123456);
    require(zelvo_set_palette(palette) == 1, "zelvo_set_palette returns 1");
    const std::vector<uint8_t> indices = every_index();
    const pid_t child = fork();
    require(child >= 0, "fork");
    if (child == 0) {
      alarm(10);
      fill(palette, 0x654321);
      if (zelvo_set_palette(palette) != 0)
        _exit(10);
      if (zelvo_update_indexed(indices.data()) != 0)
        _exit(11);
      if (zelvo_update_indexed_sized(indices.data(), kSide, kSide) != 0)
        _exit(12);
      zelvo_close();
      _exit(2);
    }
    int status = 0;
    require(waitpid(child, &status, 0) == child, "the child ends");
    require(WIFEXITED(status) && WEXITSTATUS(status) == 0,
            "the child's calls answer as without a window, status " + std::to_string(status));
    require(zelvo_update_indexed(indices.data()) == 1, "zelvo_update_indexed returns 1");
    require(window_colours(window) == std::set<uint32_t>{0x123456}, "the parent's palette");
    zelvo_close();
  });
}

}  // namespace
