// Settings: the screen description, and bad settings refusing to open the display.
#include <Application.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "skips.h"
#include "standin_test.h"

namespace {

struct GoodCase {
  const char* text;
  int32 width, height;
  color_space format;
  bool window_mode;
  double rate;
};

TEST(ScreenSetting, GoodValues) {
  const GoodCase cases[] = {
      {"640x480", 640, 480, B_RGB32, true, 60},
      {"320x200,rgb16", 320, 200, B_RGB16, true, 60},
      {"rgb15_big,1000hz", 640, 480, B_RGB15_BIG, true, 1000},
      {"1x1,rgb32_big,fullscreen-only", 1, 1, B_RGB32_BIG, false, 60},
      {"rgb15,", 640, 480, B_RGB15, true, 60},
      {"rgb16_big,16384x2", 16384, 2, B_RGB16_BIG, true, 60},
      {"rgb32", 640, 480, B_RGB32, true, 60},
      {"rgb24", 640, 480, B_RGB24, true, 60},
      {"cmap8", 640, 480, B_CMAP8, true, 60},
      {"320x200,GRAY8", 320, 200, B_GRAY8, true, 60},
      // Case and spaces around an item do not matter.
      {"RGB16", 640, 480, B_RGB16, true, 60},
      {"rgb16_BIG", 640, 480, B_RGB16_BIG, true, 60},
      {" 640x480 , rgb16 ", 640, 480, B_RGB16, true, 60},
      {"320X200,\tFullScreen-Only ,120HZ", 320, 200, B_RGB32, false, 120},
      // Fractional rates.
      {"59.94hz", 640, 480, B_RGB32, true, 59.94},
      {"143.856HZ", 640, 480, B_RGB32, true, 143.856},
      {"60.0hz", 640, 480, B_RGB32, true, 60},
      {"1.000001hz", 640, 480, B_RGB32, true, 1.000001},
      {"10000.0hz", 640, 480, B_RGB32, true, 10000},
  };
  for (const GoodCase& c : cases) {
    standin::ScreenSettings s;
    std::string error;
    ASSERT_TRUE(standin::parse_screen_setting(c.text, s, error)) << c.text << ": " << error;
    EXPECT_EQ(s.width, c.width) << c.text;
    EXPECT_EQ(s.height, c.height) << c.text;
    EXPECT_EQ(s.format, c.format) << c.text;
    EXPECT_EQ(s.window_mode, c.window_mode) << c.text;
    EXPECT_DOUBLE_EQ(s.rate_hz, c.rate) << c.text;
  }
}

// The server's cursor and its frame buffer for direct windows: items that only switch.
TEST(ScreenSetting, SoftwareCursorAndNoDirectAreSwitches) {
  struct Case {
    const char* text;
    bool software_cursor, direct;
  };
  for (const Case& c :
       {Case{"640x480", false, true}, Case{"software-cursor", true, true},
        Case{"No-Direct ,cmap8", false, false}, Case{"no-direct,software-cursor", true, false}}) {
    standin::ScreenSettings s;
    std::string error;
    ASSERT_TRUE(standin::parse_screen_setting(c.text, s, error)) << c.text << ": " << error;
    EXPECT_EQ(s.software_cursor, c.software_cursor) << c.text;
    EXPECT_EQ(s.direct, c.direct) << c.text;
  }
}

TEST(ScreenSetting, BadValuesNameTheVariableAndWhatItExpects) {
  for (const char* text :
       {"",          "abc",    "0x0",      "640x0",    "x480",    "640x",     "-640x480",
        "640x480x3", "rgb33",  "0hz",      "hz",       "99999hz", "16385x10", "fullscreen",
        "rgb32big",  "rgb24_", "big",      "bgr",      "bgr32x",  " , ",      "640 x 480",
        "rgb 16",    "6 0hz",  "59.hz",    ".5hz",     "0.5hz",   "1e2hz",    "59.9999999hz",
        "10000.5hz", "+60hz",  "60.5.5hz", "59 .94hz", "cmap16",  "gray",     "softwarecursor",
        "direct"}) {
    standin::ScreenSettings s;
    std::string error;
    EXPECT_FALSE(standin::parse_screen_setting(text, s, error)) << text;
    EXPECT_EQ(error.rfind("ZELVO_SCREEN: ", 0), 0u) << text << ": " << error;
    EXPECT_NE(error.find("WxH"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Two items of one kind contradict each other, or one is a slip: the line names both.
TEST(ScreenSetting, TwoItemsOfOneKindAreRefusedNamingBoth) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"640x480,60hz,70hz", "more than one rate: '60hz' and '70hz'"},
      {"59.94hz, 59.94HZ", "more than one rate: '59.94hz' and '59.94hz'"},
      {"640x480,rgb16,320x200", "more than one size: '640x480' and '320x200'"},
      {"rgb24,rgb24_big", "more than one pixel format: 'rgb24' and 'rgb24_big'"},
      {"fullscreen-only,1x1,fullscreen-only",
       "more than one fullscreen-only: 'fullscreen-only' and 'fullscreen-only'"},
      {"no-retrace,no-retrace", "more than one no-retrace: 'no-retrace' and 'no-retrace'"},
  };
  for (const auto& c : cases) {
    standin::ScreenSettings s;
    std::string error;
    EXPECT_FALSE(standin::parse_screen_setting(c.text, s, error)) << c.text;
    EXPECT_EQ(error.rfind(std::string("ZELVO_SCREEN: ") + c.why + "; expected ", 0), 0u)
        << c.text << ": " << error;
  }
}

// The red/blue-exchanged names of old are refused with one line that names the platform's.
TEST(ScreenSetting, OldFormatNamesAreRefusedNamingTheNewOnes) {
  for (const char* text : {"bgr32", "bgr24", "bgr16", "640x480,bgr15"}) {
    standin::ScreenSettings s;
    std::string error;
    EXPECT_FALSE(standin::parse_screen_setting(text, s, error)) << text;
    EXPECT_EQ(error.rfind("ZELVO_SCREEN: ", 0), 0u) << error;
    EXPECT_NE(error.find("is not a pixel format"), std::string::npos) << error;
    EXPECT_NE(error.find("rgb32 rgb32_big rgb24 rgb24_big rgb16 rgb16_big rgb15 rgb15_big"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Opening the display with a bad setting prints one line and reports the failure through
// InitCheck (both constructors), before any window; nothing throws.
void open_with(const char* name, const char* value) {
  setenv(name, value, 1);
  status_t error = B_OK;
  BApplication app("application/x-vnd.test", &error);
  if (app.InitCheck() != error)
    std::exit(4);
  std::exit(error != B_OK ? 3 : 0);
}

TEST(SettingsDeathTest, BadSettingsRefuseToOpen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(open_with("ZELVO_SCREEN", "abc"), ::testing::ExitedWithCode(3),
              "^zelvo: ZELVO_SCREEN: unknown item 'abc'");
  EXPECT_EXIT(open_with("ZELVO_SCREEN", "0x0"), ::testing::ExitedWithCode(3),
              "^zelvo: ZELVO_SCREEN: bad size '0x0'");
  EXPECT_EXIT(open_with("ZELVO_SCREEN", "640x480,60hz,70hz"), ::testing::ExitedWithCode(3),
              "^zelvo: ZELVO_SCREEN: more than one rate");
  EXPECT_EXIT(open_with("ZELVO_DISPLAY", "vga"), ::testing::ExitedWithCode(3),
              "^zelvo: ZELVO_DISPLAY: .*sdl or headless");
  EXPECT_EXIT(open_with("ZELVO_QUIT_AFTER", "soon"), ::testing::ExitedWithCode(3),
              "^zelvo: ZELVO_QUIT_AFTER: ");
  EXPECT_EXIT(open_with("ZELVO_SNAPSHOT", ""), ::testing::ExitedWithCode(3),
              "^zelvo: ZELVO_SNAPSHOT: ");
  EXPECT_EXIT(open_with("ZELVO_DISPLAY", "head less"), ::testing::ExitedWithCode(3),
              "^zelvo: ZELVO_DISPLAY: ");
  EXPECT_EXIT(open_with("ZELVO_QUIT_AFTER", "1 0"), ::testing::ExitedWithCode(3),
              "^zelvo: ZELVO_QUIT_AFTER: ");
  EXPECT_EXIT(open_with("ZELVO_SCREEN", "320x200,rgb16"), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(open_with("ZELVO_DISPLAY", " Headless "), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(open_with("ZELVO_QUIT_AFTER", " 100 "), ::testing::ExitedWithCode(0), "");
}

// ZELVO_VERBOSE=1, spaces around it aside, has the stand-in name its display in a line of its
// own; any other value is the library's to judge, and says nothing here.
TEST(SettingsDeathTest, VerboseNamesTheDisplay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* value : {"1", " 1\t"}) {
    EXPECT_EXIT(open_with("ZELVO_VERBOSE", value), ::testing::ExitedWithCode(0),
                "^zelvo: display headless\n$")
        << value;
  }
  for (const char* value : {"0", "", "yes", "11"})
    EXPECT_EXIT(open_with("ZELVO_VERBOSE", value), ::testing::ExitedWithCode(0), "^$") << value;
}

// Spaces around a value never matter, and a hook deadline below a millisecond is refused.
TEST(SettingsDeathTest, HookDeadlineFromAMillisecond) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* good : {"0.5 ", " 0.5", "\t0.001\n", "86400"}) {
    EXPECT_EXIT(open_with("ZELVO_HOOK_DEADLINE", good), ::testing::ExitedWithCode(0), "") << good;
  }
  for (const char* bad : {"1e-9", "0.0009", "0", "-1", "86401", "0.5s", "0. 5", "nan", " "}) {
    EXPECT_EXIT(
        open_with("ZELVO_HOOK_DEADLINE", bad), ::testing::ExitedWithCode(3),
        "^zelvo: ZELVO_HOOK_DEADLINE: bad value '.*'; expected seconds from 0.001 to 86400 .*\n$")
        << bad;
  }
}

// A long bad value is quoted by its first 60 bytes at most, cut where a character begins:
// here 59, since the 60th byte is inside a two-byte character.
TEST(SettingsDeathTest, ErrorLinesQuoteAtMostSixtyBytesOfTheValue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string head(58, 'a');
  const std::string value = "a" + head + "\xc3\xa9" + std::string(5000, 'b');
  const std::string quote = "'a" + head + "\\.\\.\\.'";
  const struct {
    const char* variable;
    std::string value;
    std::string line;  // the start of the expected line
  } cases[] = {
      {"ZELVO_DISPLAY", value, "^zelvo: ZELVO_DISPLAY: unknown display " + quote + "; expected"},
      {"ZELVO_SCREEN", value, "^zelvo: ZELVO_SCREEN: unknown item " + quote + "; expected"},
      {"ZELVO_SCREEN", "1x" + head,
       "^zelvo: ZELVO_SCREEN: unknown item '1x" + head + "'; expected"},
      {"ZELVO_QUIT_AFTER", value, "^zelvo: ZELVO_QUIT_AFTER: bad value " + quote + "; expected"},
      {"ZELVO_HOOK_DEADLINE", value,
       "^zelvo: ZELVO_HOOK_DEADLINE: bad value " + quote + "; expected"},
      {"ZELVO_SNAPSHOT", "/" + head + "\xc3\xa9" + std::string(5000, 'b') + "/shot.png",
       "^zelvo: ZELVO_SNAPSHOT: cannot write into the folder '/" + head + "\\.\\.\\.': "},
      // Control characters would break the line: they are shown as '?'.
      {"ZELVO_DISPLAY", "a\nb\rc",
       "^zelvo: ZELVO_DISPLAY: unknown display 'a\\?b\\?c'; expected [^\n]*\n$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(open_with(c.variable, c.value.c_str()), ::testing::ExitedWithCode(3), c.line)
        << c.variable;
  }
}

// ZELVO_QUIT_AFTER asks the window to quit after that many retraces, and ZELVO_SNAPSHOT
// writes the screen first; a window shown only later is asked at its first retrace.
void quit_after(const char* retraces, uint32 wait_before_show) {
  // Its own name: other builds may run this test at the same time.
  const std::string path = ::testing::TempDir() + "quit-" + std::to_string(getpid()) + ".png";
  setenv("ZELVO_QUIT_AFTER", retraces, 1);
  setenv("ZELVO_SNAPSHOT", path.c_str(), 1);
  std::remove(path.c_str());
  use_application();
  struct Quitter : BWindow {
    explicit Quitter(std::string p)
        : BWindow(BRect(0, 0, 9, 9), "q", B_TITLED_WINDOW, 0), path(std::move(p)) {}
    bool QuitRequested() override {
      FILE* f = std::fopen(path.c_str(), "rb");
      const bool written = f != nullptr;
      if (written)
        std::fclose(f);
      std::remove(path.c_str());
      std::exit(written && standin::retrace_count() >= 5 ? 0 : 5);
    }
    std::string path;
  };
  standin::wait_retraces(wait_before_show);
  (new Quitter(path))->Show();
  standin::wait_retraces(1000);
  std::exit(6);
}

TEST(SettingsDeathTest, QuitAfterRetracesWithSnapshot) {
  SKIP_WITHOUT_PNG();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(quit_after("5", 0), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(quit_after("1", 10), ::testing::ExitedWithCode(0), "");
}

// A window that asks before closing goes on getting ZELVO_QUIT_AFTER's request every as many
// retraces: the child ends with status 0 once the third has come, none of them early.
[[noreturn]] void quit_repeats(uint64_t every, uint32 wait_before_show) {
  setenv("ZELVO_QUIT_AFTER", std::to_string(every).c_str(), 1);
  unsetenv("ZELVO_SNAPSHOT");
  use_application();
  struct Refuser : BWindow {
    Refuser(uint64_t e, uint64_t f)
        : BWindow(BRect(0, 0, 9, 9), "r", B_TITLED_WINDOW, 0), every(e), first(f) {}
    bool QuitRequested() override {
      // The k-th request is posted no earlier than k - 1 periods after the first could be.
      const uint64_t earliest = first + requests * every;
      if (standin::retrace_count() < earliest)
        std::exit(5);
      if (++requests == 3)
        std::exit(0);
      return false;
    }
    uint64_t every, first;
    uint64_t requests = 0;
  };
  standin::wait_retraces(wait_before_show);
  (new Refuser(every, std::max<uint64_t>(every, wait_before_show)))->Show();
  standin::wait_retraces(1000);
  std::exit(6);
}

TEST(SettingsDeathTest, QuitAfterRepeatsUntilTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    uint64_t every;
    uint32 wait_before_show;
  } cases[] = {{1, 0}, {4, 0}, {3, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "every " << c.every << ", shown after " << c.wait_before_show);
    EXPECT_EXIT(quit_repeats(c.every, c.wait_before_show), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
