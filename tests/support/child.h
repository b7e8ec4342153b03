// Helpers for tests that open the window. The window's teardown ends the process, so each
// such test body runs in a child (the test binary run again for that test alone) and the
// parent checks its exit status. In the child gtest assertions are not reported: `require`
// prints what failed and ends the child with status 1.
#pragma once

#include <gtest/gtest.h>
#include <standin/Control.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "rects.h"

// A child that hangs is ended by SIGALRM instead of the test's timeout (long enough for an
// instrumented build under load).
inline constexpr unsigned kChildSeconds = 60;

inline void require(bool ok, const std::string& what) {
  if (ok)
    return;
  fprintf(stderr, "child failed: %s\n", what.c_str());
  fflush(stderr);
  _exit(1);
}

// Runs `body` in a child that must end with exit status 0 (zelvo_close or a close ends it;
// a body that returns is a failure).
#define EXPECT_CHILD_EXITS_CLEANLY(...) \
  EXPECT_EXIT((run_child([&] { __VA_ARGS__; })), ::testing::ExitedWithCode(0), "")

inline void run_child(const std::function<void()>& body) {
  alarm(kChildSeconds);
  body();
}

class ChildTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

inline standin::ScreenSettings screen_of(int32 width, int32 height, color_space format = B_RGB32,
                                         bool window_mode = true, int32 rate_hz = 1000) {
  standin::ScreenSettings settings;
  settings.width = width;
  settings.height = height;
  settings.format = format;
  settings.window_mode = window_mode;
  settings.rate_hz = rate_hz;
  return settings;
}

// Where the headless screen puts a window's content of width x height: centred (each half of
// the difference truncated toward zero), then moved right and down as far as needed to keep
// its decoration, a 5-pixel border and a 22-pixel tab above it, on the screen.
inline clipping_rect placed_window(int32 screenWidth, int32 screenHeight, int32 width,
                                   int32 height) {
  constexpr int32 kBorder = 5, kTab = 22;
  const int32 left = std::max((screenWidth - width) / 2, kBorder);
  const int32 top = std::max((screenHeight - height) / 2, kBorder + kTab);
  return {left, top, left + width - 1, top + height - 1};
}

// The one application window; fails the child when there is not exactly one.
inline int32 the_window() {
  const std::vector<int32> windows = standin::app_windows();
  require(windows.size() == 1, "one application window, found " + std::to_string(windows.size()));
  return windows[0];
}

inline standin::WindowInfo info_of(int32 window) {
  const std::optional<standin::WindowInfo> info = standin::window_info(window);
  require(info.has_value(), "window " + std::to_string(window) + " exists");
  return *info;
}

// `text` as a regular expression that matches it alone.
inline std::string literally(const std::string& text) {
  std::string pattern;
  for (const char c : text) {
    if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos)
      pattern += '\\';
    pattern += c;
  }
  return pattern;
}
