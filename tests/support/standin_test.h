// The stand-in's own tests' set-up: the screen they run on (640 x 480 at 1000 Hz unless a
// test says otherwise), the application made once for the test program, and a fixture that
// sets both up with the event log cleared.
#pragma once

#include <Application.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

inline standin::ScreenSettings test_screen(color_space format = B_RGB32) {
  standin::ScreenSettings s;
  s.format = format;
  s.rate_hz = 1000;
  return s;
}

// The application, made once: it connects to the display (on the screen configured by then,
// or the one the environment names).
inline void use_application() {
  if (!be_app)
    new BApplication("application/x-vnd.test");
}

inline void use_screen(const standin::ScreenSettings& s = test_screen()) {
  standin::configure_screen(s);
  use_application();
}

class StandinTest : public ::testing::Test {
 protected:
  explicit StandinTest(const standin::ScreenSettings& screen = test_screen()) : fScreen(screen) {}
  void SetUp() override {
    use_screen(fScreen);
    standin::clear_events();
  }

  standin::ScreenSettings fScreen;
};
