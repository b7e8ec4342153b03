// The noise sample as a program: it runs until its window is asked to quit, shows grey
// noise where its window stands in every pixel format, and exits with status 1 when the
// window cannot be opened.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pixel_reference.h"
#include "rules.h"

extern char** environ;

namespace {

std::string temporary_path(const char* name, const char* suffix) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "-" +
         std::to_string(getpid()) + suffix;
}

// Runs the sample with these settings over the test's environment; returns its exit
// status, or -1 when it did not exit normally. Its stderr is passed on, and a platform rule
// it broke fails the test.
int run_sample(const std::map<std::string, std::string>& settings) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; e++) {
    const std::string entry = *e;
    if (settings.count(entry.substr(0, entry.find('='))) == 0)
      entries.push_back(entry);
  }
  for (const auto& [name, value] : settings)
    entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  char program[] = ZELVO_NOISE_PROGRAM;
  char* argv[] = {program, nullptr};
  const std::string errorPath = temporary_path("zelvo-noise-stderr", ".txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  const bool exited = spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status);

  std::ifstream in(errorPath);
  const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  remove(errorPath.c_str());
  fputs(errors.c_str(), stderr);
  EXPECT_EQ(rules::reports_in(errors), "") << "the sample broke a platform rule";
  return exited ? WEXITSTATUS(status) : -1;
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

TEST(NoiseSample, ExitsWithStatusOneWhenTheWindowCannotBeOpened) {
  EXPECT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"}, {"ZELVO_SCREEN", "640x480,rgb99"}}), 1);
  EXPECT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"}, {"ZELVO_SNAPSHOT", "/nonexistent-zelvo-folder/shot.png"}}), 1);
}

}  // namespace
