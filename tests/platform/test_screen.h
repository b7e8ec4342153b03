// The screen the stand-in's own tests run on: 640 x 480 at 1000 Hz, and the application,
// made once for the test program.
#pragma once

#include <Application.h>
#include <standin/Control.h>

inline standin::ScreenSettings test_screen(color_space format = B_RGB32) {
  standin::ScreenSettings s;
  s.format = format;
  s.rate_hz = 1000;
  return s;
}

inline void use_screen(const standin::ScreenSettings& s = test_screen()) {
  standin::configure_screen(s);
  if (!be_app)
    new BApplication("application/x-vnd.test");
}
