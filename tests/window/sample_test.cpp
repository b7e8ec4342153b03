// The noise and paint samples as programs: noise runs until its window is asked to quit,
// shows grey noise where its window stands in every pixel format and on screens whose cursor
// the server draws, which give no direct access or are 8-bit, and exits with status 1 when
// the window cannot be opened; paint shows its empty canvas on those screens.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <standin/Control.h>

#include "pixel_reference.h"
#include "rules.h"
#include "spawned.h"

namespace {

std::string temporary_path(const char* name, const char* suffix) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "-" + std::to_string(getpid()) +
         suffix;
}

// Runs the sample with these settings over the test's environment and these arguments;
// returns its exit status, or -1 when it did not exit normally within two minutes (then it
// is killed). Its stderr is passed on (and kept in *errorsOut when given), and a platform
// rule it broke fails the test.
int run_sample(const std::map<std::string, std::string>& settings,
               std::vector<std::string> arguments = {}, std::string* errorsOut = nullptr,
               const char* sample = ZELVO_NOISE_PROGRAM) {
  arguments.insert(arguments.begin(), sample);
  Spawned program(arguments, {settings, nullptr, false});
  const std::optional<int> status = program.wait_exit(Seconds(120));
  program.kill_now();
  const std::string errors = program.error_output();
  fputs(errors.c_str(), stderr);
  if (errorsOut != nullptr)
    *errorsOut = errors;
  EXPECT_EQ(rules::reports_in(errors), "") << "the sample broke a platform rule";
  return status.value_or(-1);
}

struct Snapshot {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel
};

bool read_png(const std::string& path, Snapshot& snapshot) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  image.format = PNG_FORMAT_RGB;
  snapshot.width = int32_t(image.width);
  snapshot.height = int32_t(image.height);
  snapshot.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, snapshot.rgb.data(), 0, nullptr) != 0;
}

// On a 640 x 480 screen of each format, the snapshot taken when the window is asked to quit
// shows 320 x 200 of grey noise with its origin at (160, 140) and the desktop elsewhere, on
// the bits the format keeps of each channel. The screen runs at an ordinary rate, so that
// frames are drawn well inside a refresh (the snapshot is read at a retrace, as a display
// reads video memory), and the quit comes half a second in, after the first frames even of
// an instrumented build.
TEST(NoiseSample, ShowsGreyNoiseWhereItsWindowStands) {
  const uint8_t desktop[3] = {0x33, 0x66, 0x99};
  for (const PlatformFormat& f : kPlatformFormats) {
    const char* format = f.name;
    SCOPED_TRACE(format);
    const std::string snapshot = temporary_path("zelvo-noise", ".png");
    remove(snapshot.c_str());
    ASSERT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"},
                          {"ZELVO_SCREEN", std::string("640x480,") + format + ",60hz"},
                          {"ZELVO_QUIT_AFTER", "30"},
                          {"ZELVO_SNAPSHOT", snapshot}}),
              0);
    Snapshot shot;
    ASSERT_TRUE(read_png(snapshot, shot)) << snapshot;
    remove(snapshot.c_str());
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);

    const int drop = layoutBytes(f.layout) == 2 ? 3 : 0;  // the low bits a 16-bit format loses
    std::set<int> greys;
    for (int32_t y = 0; y < shot.height; y++) {
      for (int32_t x = 0; x < shot.width; x++) {
        const uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
        const bool inWindow = x >= 160 && x < 480 && y >= 140 && y < 340;
        if (inWindow) {
          ASSERT_TRUE(p[0] >> drop == p[1] >> drop && p[1] >> drop == p[2] >> drop)
              << "not grey at " << x << ", " << y;
          greys.insert(p[0] >> drop);
        } else {
          for (int c = 0; c < 3; c++)
            ASSERT_EQ(p[c] >> drop, desktop[c] >> drop) << "not the desktop at " << x << ", " << y;
        }
      }
    }
    EXPECT_GE(greys.size(), size_t(256 >> drop) / 2) << "too few grey levels for noise";
  }
}

// Where the server draws the cursor it lies over the picture at the pointer (the middle of the
// screen, in the window): opaque, the cursor's own colour; else over the noise, never over a
// box of the window's black.
void expect_cursor_over_noise(const Snapshot& shot) {
  const standin::CursorImage cursor = standin::cursor_image();
  const int32_t left = 320 - cursor.hot_x, top = 240 - cursor.hot_y;
  int black = 0, clear = 0;
  for (int32_t y = 0; y < cursor.height; y++) {
    for (int32_t x = 0; x < cursor.width; x++) {
      const rgb_color c = cursor.pixels[size_t(y) * cursor.width + x];
      const uint8_t* p = &shot.rgb[(size_t(top + y) * shot.width + left + x) * 3];
      if (c.alpha == 255) {
        EXPECT_TRUE(p[0] == c.red && p[1] == c.green && p[2] == c.blue)
            << "the cursor's own colour at " << x << ", " << y;
      }
      if (c.alpha == 0) {
        clear++;
        black += p[0] == 0 ? 1 : 0;
      }
    }
  }
  EXPECT_LT(black, clear / 2) << "the cursor sits on a box of black";
}

// On a screen whose cursor the server draws (the picture under it), one without direct
// access (whose opening waits a second for it), and an 8-bit one (its palette's greys;
// desktop and black are palette colours), the window shows grey noise where it stands and the
// desktop is around it.
TEST(NoiseSample, ShowsGreyNoiseOnEveryKindOfScreen) {
  struct Case {
    const char* screen;
    const char* quitAfter;
    size_t levels;  // grey levels at least
    bool cursor;
  };
  for (const Case& c : {Case{"640x480,rgb32,60hz,software-cursor", "30", 128, true},
                        Case{"640x480,rgb16,60hz,no-direct", "90", 16, false},
                        Case{"640x480,cmap8,60hz", "30", 4, false}}) {
    SCOPED_TRACE(c.screen);
    const std::string snapshot = temporary_path("zelvo-noise-kind", ".png");
    remove(snapshot.c_str());
    ASSERT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"},
                          {"ZELVO_SCREEN", c.screen},
                          {"ZELVO_QUIT_AFTER", c.quitAfter},
                          {"ZELVO_SNAPSHOT", snapshot}}),
              0);
    Snapshot shot;
    ASSERT_TRUE(read_png(snapshot, shot)) << snapshot;
    remove(snapshot.c_str());
    const int drop = std::string(c.screen).find("rgb16") != std::string::npos ? 3 : 0;
    const uint8_t desktop[3] = {0x33, 0x66, 0x99};
    std::set<int> greys;
    for (int32_t y = 0; y < shot.height; y++) {
      for (int32_t x = 0; x < shot.width; x++) {
        const uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
        if (x >= 160 && x < 480 && y >= 140 && y < 340) {
          ASSERT_TRUE(p[0] >> drop == p[1] >> drop && p[1] >> drop == p[2] >> drop)
              << "not grey at " << x << ", " << y;
          greys.insert(p[0] >> drop);
          continue;
        }
        for (int ch = 0; ch < 3; ch++)
          ASSERT_EQ(p[ch] >> drop, desktop[ch] >> drop) << "not the desktop at " << x << ", " << y;
      }
    }
    EXPECT_GE(greys.size(), c.levels) << "too few grey levels for noise";
    if (c.cursor)
      expect_cursor_over_noise(shot);
  }
}

// The paint sample's empty canvas, 400 x 300 at (120, 90) on 640 x 480, black; on a screen
// whose cursor the server draws too, since paint hides the pointer over its window (at the
// canvas's middle); the desktop around it. The quit comes after the second a screen without
// direct access has the opening wait.
TEST(PaintSample, ShowsItsCanvasOnEveryKindOfScreen) {
  for (const char* screen : {"640x480,rgb32,60hz,software-cursor", "640x480,rgb24,60hz,no-direct",
                             "640x480,cmap8,60hz"}) {
    SCOPED_TRACE(screen);
    const std::string snapshot = temporary_path("zelvo-paint", ".png");
    remove(snapshot.c_str());
    ASSERT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"},
                          {"ZELVO_SCREEN", screen},
                          {"ZELVO_QUIT_AFTER", "90"},
                          {"ZELVO_SNAPSHOT", snapshot}},
                         {}, nullptr, ZELVO_PAINT_PROGRAM),
              0);
    Snapshot shot;
    ASSERT_TRUE(read_png(snapshot, shot)) << snapshot;
    remove(snapshot.c_str());
    ASSERT_EQ(shot.width, 640);
    for (int32_t y = 0; y < shot.height; y++) {
      for (int32_t x = 0; x < shot.width; x++) {
        const bool canvas = x >= 120 && x < 520 && y >= 90 && y < 390;
        const rgb_color want = canvas ? rgb_color{0, 0, 0, 255} : rgb_color{0x33, 0x66, 0x99, 255};
        const uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
        ASSERT_TRUE(p[0] == want.red && p[1] == want.green && p[2] == want.blue)
            << "at " << x << ", " << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
      }
    }
  }
}

// --scale 2 on a 640 x 480 screen: a 640 x 400 window at (5, 40), its border kept on the
// screen, whose every 2 x 2 block is one grey; --scale fit on 1000 x 700 gives 3 (the border
// leaves 990 x 668): 960 x 600 at (20, 50) in blocks of 3 x 3.
TEST(NoiseSample, ShowsBigPixelsWithScale) {
  struct Case {
    const char* scale;
    const char* screen;
    int32_t width, height, block;
    int32_t left, top;  // the window's content on the screen
  };
  for (const Case& c : {Case{"2", "640x480,rgb32,60hz", 640, 480, 2, 5, 40},
                        Case{"fit", "1000x700,rgb24_big,60hz", 1000, 700, 3, 20, 50}}) {
    SCOPED_TRACE(c.scale);
    const std::string snapshot = temporary_path("zelvo-noise-scaled", ".png");
    remove(snapshot.c_str());
    ASSERT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"},
                          {"ZELVO_SCREEN", c.screen},
                          {"ZELVO_QUIT_AFTER", "30"},
                          {"ZELVO_SNAPSHOT", snapshot}},
                         {"--scale", c.scale}),
              0);
    Snapshot shot;
    ASSERT_TRUE(read_png(snapshot, shot)) << snapshot;
    remove(snapshot.c_str());
    ASSERT_EQ(shot.width, c.width);
    const int32_t w = 320 * c.block, h = 200 * c.block;
    const int32_t left = c.left, top = c.top;
    std::set<int> greys;
    for (int32_t y = top; y < top + h; y++) {
      for (int32_t x = left; x < std::min(left + w, shot.width); x++) {
        const uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
        const int32_t bx = left + (x - left) / c.block * c.block,
                      by = top + (y - top) / c.block * c.block;
        const uint8_t* corner = &shot.rgb[(size_t(by) * shot.width + bx) * 3];
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "not grey at " << x << ", " << y;
        ASSERT_EQ(p[0], corner[0]) << "not the grey of its block at " << x << ", " << y;
        greys.insert(p[0]);
      }
    }
    EXPECT_GE(greys.size(), size_t(16)) << "too few grey levels for noise";
    const uint8_t* outside = &shot.rgb[(size_t(top - 1) * shot.width + left) * 3];
    EXPECT_NE(outside[0], outside[2]) << "the desktop above the window";
  }
}

// Anything but one --scale with 1 to 16 or fit: usage on stderr and status 1, no window.
TEST(NoiseSample, RefusesOtherArguments) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--scale"},
                                             {"--scale", "0"},
                                             {"--scale", "17"},
                                             {"--scale", "02"},
                                             {"--scale", "two"},
                                             {"--scale=2"},
                                             {"--scale", "2", "--scale", "3"},
                                             {"-s", "2"},
                                             {"--scale", "-1"},
                                             {"fit"}}) {
    std::string line;
    for (const std::string& a : arguments)
      line += " " + a;
    SCOPED_TRACE(line);
    std::string errors;
    EXPECT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"}}, arguments, &errors), 1);
    EXPECT_NE(errors.find("usage:"), std::string::npos) << errors;
  }
}

// --help: the usage on stdout and status 0, no window (the screen setting would fail one).
TEST(NoiseSample, HelpEndsWithStatusZero) {
  std::string errors;
  EXPECT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"}, {"ZELVO_SCREEN", "640x480,rgb99"}},
                       {"--help"}, &errors),
            0);
  EXPECT_EQ(errors, "");
}

TEST(NoiseSample, ExitsWithStatusOneWhenTheWindowCannotBeOpened) {
  EXPECT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"}, {"ZELVO_SCREEN", "640x480,rgb99"}}), 1);
  EXPECT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"},
                        {"ZELVO_SNAPSHOT", "/nonexistent-zelvo-folder/shot.png"}}),
            1);
}

}  // namespace
