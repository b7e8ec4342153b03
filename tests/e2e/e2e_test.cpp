// End to end: real programs on a private X server with a window manager, shown through
// the sdl display, driven with real key events and close requests, checked on screenshots.
#include "noise_title.h"
#include "pattern.h"
#include "process.h"
#include "x_session.h"

#include <GraphicsDefs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The bits of each channel that a screen format keeps.
struct Kept {
  int red, green, blue;
};

// Where the window puts a picture: centred on a screen of that size, by the window's own
// rule (the screen's frame is inclusive).
int centred(int screen, int picture) {
  return ((screen - 1) - (picture - 1)) / 2;
}

std::string hex(uint32_t color) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(color & 0xFFFFFF));
  return text;
}

uint32_t top_bits(uint32_t color, Kept kept) {
  const auto mask = [](int bits) { return (0xFFu << (8 - bits)) & 0xFFu; };
  return color & ((mask(kept.red) << 16) | (mask(kept.green) << 8) | mask(kept.blue));
}

// "" when every pixel of the rectangle (screen coordinates) has the colour `expected` gives
// for it, compared on the bits both the format and the screen keep; else what differs.
std::string compare(const Image& shot, int left, int top, int width, int height, Kept kept,
                    const std::function<uint32_t(int x, int y)>& expected) {
  if (shot.pixels.empty())
    return "no screenshot";
  kept = {std::min(kept.red, shot.red_bits), std::min(kept.green, shot.green_bits),
          std::min(kept.blue, shot.blue_bits)};
  std::string first;
  long wrong = 0;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      const Rgb& p = shot.at(x, y);
      const uint32_t got = top_bits((uint32_t{p.r} << 16) | (uint32_t{p.g} << 8) | p.b, kept);
      const uint32_t want = top_bits(expected(x, y), kept);
      if (got == want)
        continue;
      if (wrong++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + hex(got) +
                ", expected " + hex(want);
      }
    }
  }
  if (wrong == 0)
    return "";
  return std::to_string(wrong) + " pixels differ on bits " + std::to_string(kept.red) + "/" +
         std::to_string(kept.green) + "/" + std::to_string(kept.blue) + ", the first at " + first;
}

// Polls `check` ("" when satisfied) until it holds or the time is up; the last complaint.
std::string eventually(const std::function<std::string()>& check, Seconds timeout = Seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
  for (;;) {
    std::string complaint = check();
    if (complaint.empty() || std::chrono::steady_clock::now() >= deadline)
      return complaint;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The program's report of its window: "window <left> <top> <right> <bottom> <full screen>".
struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool full_screen = false;
};

Frame parse_frame(const std::string& line) {
  Frame f;
  int full = 0;
  std::sscanf(line.c_str(), "window %d %d %d %d %d", &f.left, &f.top, &f.right, &f.bottom, &full);
  f.full_screen = full != 0;
  return f;
}

std::string describe(const Placement& p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height) + " at (" + std::to_string(p.x) +
         ", " + std::to_string(p.y) + ")";
}

// A test with its own X server and the pattern program on it.
class PatternTest : public ::testing::Test {
 protected:
  void start_x(int depth = 24, bool window_manager = true) {
    fX = std::make_unique<XSession>(kScreenWidth, kScreenHeight, depth, window_manager);
    ASSERT_TRUE(fX->ok()) << fX->error();
  }

  // Starts the pattern program with these settings, reads its first report and finds its
  // window by the title.
  void open_pattern(std::map<std::string, std::string> env, const char* level = nullptr) {
    env["DISPLAY"] = fX->name();
    std::vector<std::string> command = {E2E_PATTERN};
    if (level)
      command.push_back(level);
    fProgram = std::make_unique<Process>(command, env);
    ASSERT_TRUE(fProgram->started()) << "cannot run " << E2E_PATTERN;
    const std::optional<std::string> open =
        fProgram->wait_line([](const std::string& l) { return starts_with(l, "open "); });
    ASSERT_TRUE(open) << "the program reported no window; stderr:\n" << fProgram->error_output();
    char display[32] = "";
    unsigned format = 0;
    std::sscanf(open->c_str(), "open %31s %d %d %x %d %lf", display, &fScreenWidth, &fScreenHeight,
                &format, &fScreenRate, &fRefreshRate);
    fDisplayName = display;
    fFormat = static_cast<color_space>(format);
    const std::optional<XWindow> window = fX->find_window(kPatternTitle);
    ASSERT_TRUE(window) << "no window titled \"" << kPatternTitle << "\"; stderr:\n"
                        << fProgram->error_output();
    fWindow = *window;
  }

  // The program's next report of its window in that mode.
  Frame wait_mode(bool full_screen) {
    const std::optional<std::string> line = fProgram->wait_line([&](const std::string& l) {
      return starts_with(l, "window ") && parse_frame(l).full_screen == full_screen;
    });
    EXPECT_TRUE(line) << "the window did not report "
                      << (full_screen ? "full screen" : "window mode") << "; stderr:\n"
                      << fProgram->error_output();
    return line ? parse_frame(*line) : Frame{};
  }

  Placement placement() {
    const std::optional<Placement> p = fX->placement(fWindow);
    EXPECT_TRUE(p) << "the window is gone";
    return p.value_or(Placement{});
  }

  // The window's content comes to (x, y) with the picture's size, or the one given (the
  // window manager's first placement may differ for a moment).
  void expect_window_at(int x, int y, int width = kPatternWidth, int height = kPatternHeight) {
    const std::string complaint = eventually([&] {
      const Placement p = placement();
      const bool right = p.x == x && p.y == y && p.width == width && p.height == height;
      return right ? std::string() : "the window is " + describe(p);
    });
    EXPECT_EQ(complaint, "") << "expected " << width << "x" << height << " at (" << x << ", " << y
                             << ")";
  }

  // The host window shows the pattern, and nothing else, where it is.
  void expect_pattern_in_window(Kept kept) {
    const std::string complaint = eventually([&] {
      const Placement p = placement();
      if (p.width != kPatternWidth || p.height != kPatternHeight)
        return "the window is " + describe(p);
      return compare(fX->screenshot(), p.x, p.y, p.width, p.height, kept,
                     [&](int x, int y) { return pattern_color(x - p.x, y - p.y); });
    });
    EXPECT_EQ(complaint, "") << "window mode";
  }

  // The whole X screen shows the virtual screen scaled by `scale` and centred, the picture
  // centred on it and black everywhere else.
  void expect_full_screen_picture(Kept kept, int scale) {
    const int left = (kScreenWidth - fScreenWidth * scale) / 2;
    const int top = (kScreenHeight - fScreenHeight * scale) / 2;
    const int picture_left = (fScreenWidth - kPatternWidth) / 2;
    const int picture_top = (fScreenHeight - kPatternHeight) / 2;
    const auto expected = [&](int x, int y) -> uint32_t {
      if (x < left || y < top)
        return 0;
      const int vx = (x - left) / scale - picture_left;
      const int vy = (y - top) / scale - picture_top;
      if (vx < 0 || vy < 0 || vx >= kPatternWidth || vy >= kPatternHeight)
        return 0;
      return pattern_color(vx, vy);
    };
    const std::string complaint = eventually([&] {
      return compare(fX->screenshot(), 0, 0, kScreenWidth, kScreenHeight, kept, expected);
    });
    EXPECT_EQ(complaint, "") << "full screen, scaled by " << scale;
  }

  // "" once the cursor shown where the pointer is is invisible, or visible; else what it is.
  std::string cursor_invisible_is(bool invisible) {
    return eventually([&] {
      const std::optional<bool> now = fX->cursor_invisible();
      if (!now)
        return std::string("the X server cannot tell the cursor");
      return *now == invisible ? std::string() : std::string(*now ? "invisible" : "shown");
    });
  }

  // Gives the window the keyboard: through the window manager where one runs.
  void focus() {
    const char* how = fX->has_window_manager() ? "windowactivate" : "windowfocus";
    ASSERT_TRUE(fX->xdotool({how, "--sync", std::to_string(fWindow)}));
  }

  // Keys separated by spaces, each pressed and released in turn.
  void press(const std::string& keys) {
    ASSERT_NO_FATAL_FAILURE(focus());
    std::vector<std::string> args = {"key"};
    std::istringstream words(keys);
    for (std::string key; words >> key;)
      args.push_back(key);
    ASSERT_TRUE(fX->xdotool(args));
  }

  // The program reports these lines in this order (others may come between them); a line
  // ending in "*" stands for any line that starts with what comes before it. A report of
  // full screen meanwhile is noted in fSawFullScreen.
  void expect_lines(const std::vector<std::string>& lines) {
    for (const std::string& expected : lines) {
      const bool prefix = !expected.empty() && expected.back() == '*';
      const std::string wanted = prefix ? expected.substr(0, expected.size() - 1) : expected;
      std::vector<std::string> seen;
      const std::optional<std::string> line = fProgram->wait_line(
          [&](const std::string& l) {
            if (starts_with(l, "window ") && parse_frame(l).full_screen)
              fSawFullScreen = true;
            if (starts_with(l, "move "))
              return false;
            seen.push_back(l);
            return prefix ? starts_with(l, wanted) : l == wanted;
          },
          Seconds(20));
      std::string report;
      for (const std::string& l : seen)
        report += "\n  " + l;
      ASSERT_TRUE(line) << "no \"" << expected << "\"; the program reported:" << report
                        << "\nstderr:\n"
                        << fProgram->error_output();
    }
  }

  // Closes the window as its close button does: the program ends with status 0.
  void close_window() {
    fX->request_close(fWindow);
    const std::optional<int> status = fProgram->wait_exit();
    ASSERT_TRUE(status) << (fProgram->signal()
                                ? "killed by signal " + std::to_string(fProgram->signal())
                                : std::string("still running"))
                        << "; stderr:\n"
                        << fProgram->error_output();
    EXPECT_EQ(*status, 0) << fProgram->error_output();
  }

  std::unique_ptr<XSession> fX;
  std::unique_ptr<Process> fProgram;  // destroyed (killed if need be) before the X server
  XWindow fWindow = 0;
  std::string fDisplayName;
  int fScreenWidth = 0;
  int fScreenHeight = 0;
  int fScreenRate = 0;      // the stand-in's screen
  double fRefreshRate = 0;  // as zelvo_refresh_rate() gives it
  color_space fFormat = B_NO_COLOR_SPACE;
  bool fSawFullScreen = false;
};

// ---------------------------------------------------------------------------------------
// Each screen format shows the pattern in a centred window of the picture's size.

struct FormatCase {
  const char* name;
  int depth;            // of the X screen
  const char* setting;  // ZELVO_SCREEN; null: left to the desktop, and the display too
  color_space format;   // the screen format the program must get
  Kept kept;
};

const FormatCase kFormatCases[] = {
    {"rgb32", 24, "rgb32", B_RGB32, {8, 8, 8}},
    {"rgb32_big", 24, "rgb32_big", B_RGB32_BIG, {8, 8, 8}},
    {"rgb24", 24, "rgb24", B_RGB24, {8, 8, 8}},
    {"rgb24_big", 24, "rgb24_big", B_RGB24_BIG, {8, 8, 8}},
    {"rgb16", 24, "rgb16", B_RGB16, {5, 6, 5}},
    {"rgb16_big", 24, "rgb16_big", B_RGB16_BIG, {5, 6, 5}},
    {"rgb15", 24, "rgb15", B_RGB15, {5, 5, 5}},
    {"rgb15_big", 24, "rgb15_big", B_RGB15_BIG, {5, 5, 5}},
    {"desktop16", 16, nullptr, B_RGB16, {5, 6, 5}},
};

void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.name;
}

// The pattern program at its highest converter level, and with the converters forced to the
// MMX routines where faster ones exist.
struct Program {
  const char* suffix;
  const char* level;  // the program's argument
};
const Program kPrograms[] = {
    {"", nullptr},
#ifndef E2E_PORTABLE
    {"_mmx", "mmx"},
#endif
};

void PrintTo(const Program& p, std::ostream* out) {
  *out << E2E_PATTERN << (p.level ? " " : "") << (p.level ? p.level : "");
}

class ScreenFormat : public PatternTest,
                     public ::testing::WithParamInterface<std::tuple<FormatCase, Program>> {};

TEST_P(ScreenFormat, ShowsThePatternInACentredWindowAndClosesWithStatusZero) {
  const FormatCase& c = std::get<0>(GetParam());
  ASSERT_NO_FATAL_FAILURE(start_x(c.depth));
  std::map<std::string, std::string> env;
  if (c.setting)
    env = {{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", c.setting}};
  ASSERT_NO_FATAL_FAILURE(open_pattern(env, std::get<1>(GetParam()).level));
  EXPECT_EQ(fDisplayName, "sdl");
  EXPECT_EQ(fFormat, c.format);
  EXPECT_EQ(fScreenWidth, kScreenWidth);  // the desktop's size
  EXPECT_EQ(fScreenHeight, kScreenHeight);
  // The rate the program is told is the screen's, the host's mode (60 where it gives none).
  EXPECT_GT(fScreenRate, 0);
  EXPECT_EQ(fRefreshRate, fScreenRate);

  expect_window_at(centred(kScreenWidth, kPatternWidth), centred(kScreenHeight, kPatternHeight));
  expect_pattern_in_window(c.kept);
  close_window();
}

INSTANTIATE_TEST_SUITE_P(, ScreenFormat,
                         ::testing::Combine(::testing::ValuesIn(kFormatCases),
                                            ::testing::ValuesIn(kPrograms)),
                         [](const ::testing::TestParamInfo<std::tuple<FormatCase, Program>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).suffix;
                         });

// ---------------------------------------------------------------------------------------
// An 8-bit screen has no texture of its own: the display shows each pixel as its colour,
// the palette's entry on cmap8, the grey on gray8. Each block shows the colour the screen
// holds for it, as the stand-in reads it; the blocks are not all one colour.

class EightBitScreen : public PatternTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EightBitScreen, ShowsEachPixelAsItsColour) {
  ASSERT_NO_FATAL_FAILURE(start_x(24, false));
  ASSERT_NO_FATAL_FAILURE(
      open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", GetParam()}}, "blocks"));
  const std::optional<std::string> line =
      fProgram->wait_line([](const std::string& l) { return starts_with(l, "blocks "); });
  ASSERT_TRUE(line) << "no blocks reported; stderr:\n" << fProgram->error_output();
  const std::string hexes = line->substr(7);
  ASSERT_EQ(hexes.size(), 16u * 6) << *line;
  uint32_t blocks[2][8];
  for (int i = 0; i < 16; ++i)
    blocks[i / 8][i % 8] = static_cast<uint32_t>(std::stoul(hexes.substr(i * 6, 6), nullptr, 16));
  EXPECT_NE(std::set<uint32_t>(&blocks[0][0], &blocks[0][0] + 16).size(), 1u) << *line;
  const int x = centred(kScreenWidth, kPatternWidth);
  const int y = centred(kScreenHeight, kPatternHeight);
  expect_window_at(x, y);
  const std::string complaint = eventually([&] {
    return compare(
        fX->screenshot(), x, y, kPatternWidth, kPatternHeight, {8, 8, 8},
        [&](int sx, int sy) { return blocks[(sy - y) / kBlockHeight][(sx - x) / kBlockWidth]; });
  });
  EXPECT_EQ(complaint, "");
  close_window();
}

INSTANTIATE_TEST_SUITE_P(, EightBitScreen, ::testing::Values("cmap8", "gray8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// ---------------------------------------------------------------------------------------
// The pattern as an indexed picture through its palette, by each way to the screen.

class IndexedPicture : public PatternTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IndexedPicture, ShowsThePatternThroughItsPalette) {
  ASSERT_NO_FATAL_FAILURE(start_x(24));
  ASSERT_NO_FATAL_FAILURE(open_pattern(
      {{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb16"}, {"ZELVO_OUTPUT", GetParam()}},
      "indexed"));
  EXPECT_EQ(fFormat, B_RGB16);
  expect_window_at(centred(kScreenWidth, kPatternWidth), centred(kScreenHeight, kPatternHeight));
  expect_pattern_in_window({5, 6, 5});
  close_window();
}

INSTANTIATE_TEST_SUITE_P(, IndexedPicture, ::testing::Values("direct", "server"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// ---------------------------------------------------------------------------------------
// Command+F (the host's Alt with F) switches to full screen and back, with a window manager
// and without one (the display then covers the desktop with the window itself).

class FullScreen : public PatternTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullScreen, AltFGoesFullScreenCentredOnBlackAndASecondPressReturns) {
  ASSERT_NO_FATAL_FAILURE(start_x(24, GetParam()));
  ASSERT_NO_FATAL_FAILURE(open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb32"}}));
  const int x = centred(kScreenWidth, kPatternWidth);
  const int y = centred(kScreenHeight, kPatternHeight);
  expect_window_at(x, y);
  expect_pattern_in_window({8, 8, 8});

  ASSERT_NO_FATAL_FAILURE(press("alt+f"));
  const Frame full = wait_mode(true);
  EXPECT_EQ(full.right - full.left + 1, kScreenWidth);
  EXPECT_EQ(full.bottom - full.top + 1, kScreenHeight);
  expect_full_screen_picture({8, 8, 8}, 1);

  ASSERT_NO_FATAL_FAILURE(press("alt+f"));
  const Frame back = wait_mode(false);
  EXPECT_EQ(back.left, x);
  EXPECT_EQ(back.top, y);
  expect_window_at(x, y);
  expect_pattern_in_window({8, 8, 8});
  close_window();
}

INSTANTIATE_TEST_SUITE_P(, FullScreen, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "window_manager" : "no_window_manager");
                         });

// ---------------------------------------------------------------------------------------
// The window changes under a still pointer: zelvo_mouse and the next click follow the
// picture to where the pointer now is over it. The pattern program opens at scale 1 in a
// window and 2 in full screen; the pointer stays at (70, 42) of the first picture.

struct StillPointerCase {
  const char* name;
  bool window_manager;
  const char* change;  // keys to press, or "move" for a move of the host window
};

void PrintTo(const StillPointerCase& c, std::ostream* out) {
  *out << c.name;
}

class StillPointer : public PatternTest, public ::testing::WithParamInterface<StillPointerCase> {
 protected:
  // Where the host window's content is once it has this size.
  Placement placed_at_size(int width, int height) {
    Placement p;
    const std::string complaint = eventually([&] {
      p = placement();
      return p.width == width && p.height == height ? std::string()
                                                    : "the window is " + describe(p);
    });
    EXPECT_EQ(complaint, "");
    return p;
  }

  // Moves the host window as its user would, once the display has let it go: while the
  // display still places its window it puts the host back where the model has it, so the
  // move is made again until the program reports its window moved there.
  void move_host_window(int left, int top) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto moved = [&](const std::string& l) {
      const Frame f = parse_frame(l);
      return starts_with(l, "window ") && f.left == left && f.top == top;
    };
    do {
      ASSERT_TRUE(fX->xdotool(
          {"windowmove", std::to_string(fWindow), std::to_string(left), std::to_string(top)}));
      if (fProgram->wait_line(moved, Seconds(1)))
        return;
    } while (std::chrono::steady_clock::now() < deadline);
    FAIL() << "the program never reported its window at (" << left << ", " << top << "); stderr:\n"
           << fProgram->error_output();
  }
};

TEST_P(StillPointer, MouseAndClicksFollowTheNewPicture) {
  const StillPointerCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_x(24, c.window_manager));
  ASSERT_NO_FATAL_FAILURE(
      open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb32"}}, "scale-keys"));
  const int x = centred(kScreenWidth, kPatternWidth);
  const int y = centred(kScreenHeight, kPatternHeight);
  expect_window_at(x, y);
  ASSERT_NO_FATAL_FAILURE(focus());
  const int pointer_x = x + 70, pointer_y = y + 42;
  ASSERT_TRUE(fX->xdotool({"mousemove", std::to_string(pointer_x), std::to_string(pointer_y)}));
  expect_lines({"mouse 70 42 0"});

  // The picture's new top left on the screen, and its scale.
  int left = 0, top = 0, scale = 2;
  if (std::string(c.change) == "move") {
    ASSERT_NO_FATAL_FAILURE(move_host_window(x - 30, y - 20));
    const Placement p = placed_at_size(kPatternWidth, kPatternHeight);
    left = p.x;
    top = p.y;
    scale = 1;
  } else {
    ASSERT_NO_FATAL_FAILURE(press(c.change));
    left = centred(kScreenWidth, 2 * kPatternWidth);
    top = centred(kScreenHeight, 2 * kPatternHeight);
    // The click comes once the window shows the new picture where the user sees it: the
    // window manager may take its time to move and size it.
    if (std::string(c.change) == "2")
      expect_window_at(left, top, 2 * kPatternWidth, 2 * kPatternHeight);
  }
  const std::string at =
      std::to_string((pointer_x - left) / scale) + " " + std::to_string((pointer_y - top) / scale);
  expect_lines({"mouse " + at + " 0"});
  ASSERT_TRUE(fX->xdotool({"click", "1"}));
  expect_lines({"press " + at + " 1 1 1"});
  close_window();
}

INSTANTIATE_TEST_SUITE_P(
    , StillPointer,
    ::testing::Values(StillPointerCase{"scale", true, "2"},
                      StillPointerCase{"full_screen", true, "alt+f"},
                      StillPointerCase{"full_screen_no_window_manager", false, "alt+f"},
                      StillPointerCase{"host_move_no_window_manager", false, "move"}),
    [](const ::testing::TestParamInfo<StillPointerCase>& info) {
      return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------
// The cursor. On a software-cursor screen the server draws its cursor into the screen and
// the host's pointer is hidden over the window, so what shows at the pointer is the
// server's arrow on the picture. Elsewhere the host's pointer is the cursor, hidden over the
// window while the program hides the cursor.

// The server's cursor, as the pattern program reports it.
struct Cursor {
  int width = 0, height = 0, hot_x = 0, hot_y = 0;
  std::vector<uint32_t> rgba;  // 0xRRGGBBAA, row after row
};

std::optional<Cursor> parse_cursor(const std::string& line) {
  std::istringstream words(line);
  std::string word, pixels;
  Cursor c;
  if (!(words >> word >> c.width >> c.height >> c.hot_x >> c.hot_y >> pixels) ||
      pixels.size() != size_t(c.width) * c.height * 8) {
    return std::nullopt;
  }
  for (size_t i = 0; i < pixels.size(); i += 8)
    c.rgba.push_back(static_cast<uint32_t>(std::stoul(pixels.substr(i, 8), nullptr, 16)));
  return c;
}

// `under` with the cursor's pixel at (x, y) blended over it, the cursor's hot spot at the
// pointer (px, py): each channel (cursor x alpha + under x (255 - alpha) + 127) / 255.
uint32_t with_cursor(const Cursor& c, int px, int py, int x, int y, uint32_t under) {
  const int cx = x - (px - c.hot_x), cy = y - (py - c.hot_y);
  if (cx < 0 || cy < 0 || cx >= c.width || cy >= c.height)
    return under;
  const uint32_t over = c.rgba[size_t(cy) * c.width + cx];
  const uint32_t alpha = over & 0xFF;
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const uint32_t top = (over >> (shift + 8)) & 0xFF, bottom = (under >> shift) & 0xFF;
    out |= ((top * alpha + bottom * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

TEST_F(PatternTest, SoftwareCursorShowsTheServersArrowOnThePictureAtThePointer) {
  ASSERT_NO_FATAL_FAILURE(start_x(24, false));
  ASSERT_NO_FATAL_FAILURE(open_pattern(
      {{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb32,software-cursor"}}, "cursor"));
  const std::optional<std::string> line =
      fProgram->wait_line([](const std::string& l) { return starts_with(l, "cursor "); });
  ASSERT_TRUE(line) << "no cursor reported; stderr:\n" << fProgram->error_output();
  const std::optional<Cursor> cursor = parse_cursor(*line);
  ASSERT_TRUE(cursor) << *line;
  const int x = centred(kScreenWidth, kPatternWidth);
  const int y = centred(kScreenHeight, kPatternHeight);
  expect_window_at(x, y);

  // Two places over the picture, the second across a block's edge: the arrow at each, and
  // nothing left at the first.
  for (const auto& [px, py] : {std::pair{50, 60}, std::pair{198, 97}}) {
    SCOPED_TRACE("the pointer at (" + std::to_string(px) + ", " + std::to_string(py) + ")");
    ASSERT_TRUE(fX->xdotool({"mousemove", std::to_string(x + px), std::to_string(y + py)}));
    const std::string complaint = eventually([&, px = px, py = py] {
      return compare(
          fX->screenshot(), x, y, kPatternWidth, kPatternHeight, {8, 8, 8}, [&](int sx, int sy) {
            return with_cursor(*cursor, px, py, sx - x, sy - y, pattern_color(sx - x, sy - y));
          });
    });
    EXPECT_EQ(complaint, "");
    EXPECT_EQ(cursor_invisible_is(true), "") << "the host's pointer";
  }

  // Off the window, the window shows the picture alone.
  ASSERT_TRUE(fX->xdotool({"mousemove", std::to_string(x - 40), std::to_string(y + 60)}));
  expect_pattern_in_window({8, 8, 8});
  close_window();
}

struct HostPointerCase {
  const char* name;
  const char* argument;  // of the pattern program
  bool hidden;           // over the window
};

void PrintTo(const HostPointerCase& c, std::ostream* out) {
  *out << c.name;
}

class HostPointer : public PatternTest, public ::testing::WithParamInterface<HostPointerCase> {};

TEST_P(HostPointer, IsTheCursorUnlessTheProgramHidesIt) {
  const HostPointerCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_x(24, false));
  ASSERT_NO_FATAL_FAILURE(
      open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb32"}}, c.argument));
  const int x = centred(kScreenWidth, kPatternWidth);
  const int y = centred(kScreenHeight, kPatternHeight);
  expect_window_at(x, y);
  ASSERT_TRUE(fX->xdotool({"mousemove", std::to_string(x + 50), std::to_string(y + 60)}));
  EXPECT_EQ(cursor_invisible_is(c.hidden), "") << "over the window";
  ASSERT_TRUE(fX->xdotool({"mousemove", std::to_string(x - 40), std::to_string(y + 60)}));
  EXPECT_EQ(cursor_invisible_is(false), "") << "off the window";
  close_window();
}

INSTANTIATE_TEST_SUITE_P(, HostPointer,
                         ::testing::Values(HostPointerCase{"shown", nullptr, false},
                                           HostPointerCase{"hidden_by_the_program", "hide-cursor",
                                                           true}),
                         [](const ::testing::TestParamInfo<HostPointerCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------
// Real key and button events reach the program: raw key numbers, characters, modifiers,
// and picture positions in both modes. Ctrl is an ordinary key.

TEST_F(PatternTest, KeysReachTheProgramWithRawNumbersCharactersAndModifiers) {
  ASSERT_NO_FATAL_FAILURE(start_x());
  ASSERT_NO_FATAL_FAILURE(open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb32"}}));
  expect_window_at(centred(kScreenWidth, kPatternWidth), centred(kScreenHeight, kPatternHeight));

  ASSERT_NO_FATAL_FAILURE(press("a"));
  expect_lines({"focus 1", "key_down 3c 61 0", "key_up 3c 61 0"});
  ASSERT_NO_FATAL_FAILURE(press("shift+a ctrl+c Escape Up F5 space"));
  expect_lines({"key_down 4b - 1", "key_down 3c 41 1", "key_down 5c - 4", "key_down 4e 03 4",
                "key_down 01 1b 0", "key_down 57 1e 0", "key_down 06 10 0", "key_down 5e 20 0"});

  // A key held down repeats.
  ASSERT_TRUE(fX->xdotool({"keydown", "d", "sleep", "1", "keyup", "d"}));
  expect_lines({"key_down 3e 64 0", "key_down 3e 64 0 repeat", "key_up 3e 64 0"});

  // Ctrl+F is the program's: delivered with its control character, no switch.
  ASSERT_NO_FATAL_FAILURE(press("ctrl+f b"));
  expect_lines({"key_down 3f 06 4", "key_down 50 62 0"});
  EXPECT_FALSE(fSawFullScreen) << "Ctrl+F switched to full screen";
  close_window();
}

TEST_F(PatternTest, ClicksAndTheWheelReportPicturePositionsInBothModes) {
  ASSERT_NO_FATAL_FAILURE(start_x());
  ASSERT_NO_FATAL_FAILURE(open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb32"}}));
  expect_window_at(centred(kScreenWidth, kPatternWidth), centred(kScreenHeight, kPatternHeight));
  expect_pattern_in_window({8, 8, 8});

  ASSERT_TRUE(fX->xdotool({"windowactivate", "--sync", std::to_string(fWindow)}));
  ASSERT_TRUE(
      fX->xdotool({"mousemove", "--window", std::to_string(fWindow), "10", "20", "click", "1"}));
  expect_lines({"press 10 20 1 1 1", "release 10 20 1 0 0"});
  ASSERT_TRUE(fX->xdotool({"click", "5"}));
  expect_lines({"wheel 0 1"});

  // A drag goes on outside the window, and its release is reported there.
  const Placement p = placement();
  ASSERT_TRUE(
      fX->xdotool({"mousemove", "--window", std::to_string(fWindow), "30", "40", "mousedown", "1",
                   "mousemove", std::to_string(p.x - 5), std::to_string(p.y - 6), "mouseup", "1"}));
  expect_lines({"press 30 40 1 1 *", "release -5 -6 1 0 0"});

  // Full screen: the picture is centred on the screen; a click outside it is reported
  // where it is, not clamped. (The host may count a click soon after the last one as a
  // double click, wherever it is.)
  ASSERT_NO_FATAL_FAILURE(press("alt+f"));
  wait_mode(true);
  expect_full_screen_picture({8, 8, 8}, 1);  // the host window too has gone full screen
  const int left = (kScreenWidth - kPatternWidth) / 2;
  const int top = (kScreenHeight - kPatternHeight) / 2;
  ASSERT_TRUE(
      fX->xdotool({"mousemove", std::to_string(left + 3), std::to_string(top + 4), "click", "1"}));
  expect_lines({"press 3 4 1 1 *"});
  ASSERT_TRUE(fX->xdotool({"mousemove", "5", "7", "click", "3"}));
  expect_lines({"press " + std::to_string(5 - left) + " " + std::to_string(7 - top) + " 2 2 *"});
  close_window();
}

// A virtual screen smaller than the desktop lies centred on it in window mode; in full
// screen it is scaled by the largest whole factor that fits (2 for 400 x 300 on 1024 x 768)
// and centred, and mouse positions follow the scale. Closing from full screen ends with
// status 0.
TEST_F(PatternTest, SmallerScreenIsScaledByAWholeFactorInFullScreen) {
  ASSERT_NO_FATAL_FAILURE(start_x());
  ASSERT_NO_FATAL_FAILURE(
      open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "400x300,rgb32"}}));
  ASSERT_EQ(fScreenWidth, 400);
  ASSERT_EQ(fScreenHeight, 300);
  expect_window_at((kScreenWidth - 400) / 2 + centred(400, kPatternWidth),
                   (kScreenHeight - 300) / 2 + centred(300, kPatternHeight));
  expect_pattern_in_window({8, 8, 8});

  ASSERT_NO_FATAL_FAILURE(press("alt+f"));
  wait_mode(true);
  expect_full_screen_picture({8, 8, 8}, 2);

  // A click on the scaled screen is reported in picture pixels.
  const int x = (kScreenWidth - 2 * 400) / 2 + 2 * ((400 - kPatternWidth) / 2 + 3);
  const int y = (kScreenHeight - 2 * 300) / 2 + 2 * ((300 - kPatternHeight) / 2 + 4);
  ASSERT_TRUE(fX->xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
  expect_lines({"press 3 4 1 1 1"});
  close_window();
}

// A screen without window mode: the window is full screen from the start.
TEST_F(PatternTest, FullScreenOnlyScreenShowsThePictureFullScreenFromTheStart) {
  ASSERT_NO_FATAL_FAILURE(start_x());
  ASSERT_NO_FATAL_FAILURE(
      open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "400x300,rgb16,fullscreen-only"}}));
  // The first report, made after the first frame, is already of the whole screen.
  const std::optional<std::string> first =
      fProgram->wait_line([](const std::string& l) { return starts_with(l, "window "); });
  ASSERT_TRUE(first) << "the window was not reported; stderr:\n" << fProgram->error_output();
  EXPECT_EQ(*first, "window 0 0 399 299 1");
  expect_full_screen_picture({5, 6, 5}, 2);
  close_window();
}

// A move of the host window moves the window on the virtual screen.
TEST_F(PatternTest, HostMoveMovesTheWindow) {
  ASSERT_NO_FATAL_FAILURE(start_x());
  ASSERT_NO_FATAL_FAILURE(open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb32"}}));
  expect_window_at(centred(kScreenWidth, kPatternWidth), centred(kScreenHeight, kPatternHeight));
  expect_pattern_in_window({8, 8, 8});
  const Placement before = placement();
  // The window manager's first placement is corrected by the display for a moment after
  // the window appears; a move by the user comes after that.
  std::this_thread::sleep_for(std::chrono::seconds(1));

  ASSERT_TRUE(fX->xdotool({"windowmove", std::to_string(fWindow), "100", "120"}));
  Placement moved;
  EXPECT_EQ(eventually([&] {
              moved = placement();
              return moved.x != before.x || moved.y != before.y ? ""
                                                                : "the host window did not move";
            }),
            "");
  const std::optional<std::string> report = fProgram->wait_line([&](const std::string& l) {
    const Frame f = parse_frame(l);
    return starts_with(l, "window ") && f.left == moved.x && f.top == moved.y;
  });
  EXPECT_TRUE(report) << "the window was not moved to (" << moved.x << ", " << moved.y << ")";
  expect_pattern_in_window({8, 8, 8});
  close_window();
}

// Titles of 16 MiB, at opening and later, reach the host cut to their first 4096 bytes;
// the program goes on and closes with status 0.
TEST_F(PatternTest, HugeTitlesAreCut) {
  ASSERT_NO_FATAL_FAILURE(start_x());
  fProgram = std::make_unique<Process>(
      std::vector<std::string>{E2E_PATTERN, "huge-titles"},
      std::map<std::string, std::string>{{"DISPLAY", fX->name()}, {"ZELVO_SCREEN", "rgb32"}});
  ASSERT_TRUE(fProgram->started());
  // The program sets its second title right after its first frame, so the window may carry
  // either title by the time it is looked for.
  std::optional<XWindow> window;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!window && std::chrono::steady_clock::now() < deadline) {
    window = fX->find_window(kPatternTitle, Seconds(0), true);
    if (!window)
      window = fX->find_window("second", Seconds(0), true);
    if (!window)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(window) << "no window; stderr:\n" << fProgram->error_output();
  fWindow = *window;
  const std::string complaint = eventually([&] {
    const std::string title = fX->title_of(fWindow).value_or("");
    if (title == "second" + std::string(4096 - 6, '.'))
      return std::string();
    return "the title has " + std::to_string(title.size()) + " bytes: " + title.substr(0, 20);
  });
  EXPECT_EQ(complaint, "");
  close_window();
}

// Without a window manager another client can resize the host window: the resize is
// undone, and a click over a picture pixel reports that pixel.
TEST_F(PatternTest, HostResizeWithoutAWindowManagerIsUndone) {
  ASSERT_NO_FATAL_FAILURE(start_x(24, false));
  ASSERT_NO_FATAL_FAILURE(open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb32"}}));
  const int x = centred(kScreenWidth, kPatternWidth);
  const int y = centred(kScreenHeight, kPatternHeight);
  expect_window_at(x, y);
  ASSERT_TRUE(fX->xdotool({"windowsize", std::to_string(fWindow), std::to_string(2 * kPatternWidth),
                           std::to_string(2 * kPatternHeight)}));
  expect_window_at(x, y);
  expect_pattern_in_window({8, 8, 8});
  ASSERT_TRUE(
      fX->xdotool({"mousemove", "--window", std::to_string(fWindow), "50", "40", "click", "1"}));
  expect_lines({"press 50 40 1 1 1"});
  close_window();
}

// ---------------------------------------------------------------------------------------
// The window goes away from outside: destroyed by another client (xdotool windowclose), its
// connection killed (windowkill), or the X server ending. The program ends with status 0,
// whether or not it asked for close events (the paint sample does): it is no close request
// the program could refuse.

struct GoneCase {
  const char* name;
  const char* how;  // "windowclose", "windowkill" or "server"
  bool paint;       // the paint sample (close events on); else the pattern program
  bool close_events;
};

void PrintTo(const GoneCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowGone : public PatternTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(WindowGone, EndsTheProgramWithStatusZero) {
  const GoneCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_x());
  if (c.paint) {
    fProgram =
        std::make_unique<Process>(std::vector<std::string>{E2E_PAINT},
                                  std::map<std::string, std::string>{{"DISPLAY", fX->name()}});
    ASSERT_TRUE(fProgram->started());
    const std::optional<XWindow> window = fX->find_window("paint", Seconds(30), true);
    ASSERT_TRUE(window) << "no window; stderr:\n" << fProgram->error_output();
    fWindow = *window;
  } else {
    ASSERT_NO_FATAL_FAILURE(open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb32"}},
                                         c.close_events ? "close-events" : nullptr));
    expect_pattern_in_window({8, 8, 8});
  }
  if (std::string(c.how) == "server") {
    fX->kill_server();
  } else {
    ASSERT_TRUE(fX->xdotool({c.how, std::to_string(fWindow)}));
  }
  const std::optional<int> status = fProgram->wait_exit();
  ASSERT_TRUE(status) << (fProgram->signal()
                              ? "killed by signal " + std::to_string(fProgram->signal())
                              : std::string("still running"))
                      << "; stderr:\n"
                      << fProgram->error_output();
  EXPECT_EQ(*status, 0) << fProgram->error_output();
  EXPECT_EQ(fProgram->error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    , WindowGone,
    ::testing::Values(GoneCase{"windowclose", "windowclose", false, false},
                      GoneCase{"windowkill", "windowkill", false, false},
                      GoneCase{"server_ends", "server", false, false},
                      GoneCase{"windowclose_close_events", "windowclose", false, true},
                      GoneCase{"windowkill_close_events", "windowkill", false, true},
                      GoneCase{"server_ends_close_events", "server", false, true},
                      GoneCase{"paint_windowclose", "windowclose", true, true},
                      GoneCase{"paint_windowkill", "windowkill", true, true},
                      GoneCase{"paint_server_ends", "server", true, true}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

// The X server killed while the program opens its window, at a moment of each row (in
// milliseconds after the start). Either zelvo_open returns 0 after one line (the pattern
// program then ends with status 1), or the window was up and the program ends with status
// 0 and nothing printed; never a hang, a crash or Xlib's own fatal message.
class ServerKilledWhileOpening : public PatternTest, public ::testing::WithParamInterface<int> {};

TEST_P(ServerKilledWhileOpening, OpenFailsWithOneLineOrTheProgramEndsWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(start_x());
  fProgram = std::make_unique<Process>(
      std::vector<std::string>{E2E_PATTERN},
      std::map<std::string, std::string>{{"DISPLAY", fX->name()}, {"ZELVO_SCREEN", "rgb32"}});
  ASSERT_TRUE(fProgram->started());
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
  fX->kill_server();
  const std::optional<int> status = fProgram->wait_exit(Seconds(30));  // a watchdog, no speed bound
  ASSERT_TRUE(status) << (fProgram->signal()
                              ? "killed by signal " + std::to_string(fProgram->signal())
                              : std::string("still running"))
                      << "; stderr:\n"
                      << fProgram->error_output();
  const std::string errors = fProgram->error_output();
  if (*status == 0) {
    EXPECT_EQ(errors, "");
  } else {
    EXPECT_EQ(*status, 1) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
  EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("XIO"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(, ServerKilledWhileOpening, ::testing::Values(0, 15, 30, 50, 80, 120),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "after_" + std::to_string(info.param) + "ms";
                         });

// The sdl display's rate and retrace are the host's: a screen setting that names either is
// refused with one line naming the item, whether the display is named or chosen, and no
// window opens (never the headless screen instead).
struct HostTimingCase {
  const char* name;
  const char* item;
  bool named;  // ZELVO_DISPLAY=sdl; else the automatic choice
};

void PrintTo(const HostTimingCase& c, std::ostream* out) {
  *out << c.name;
}

class HostTiming : public PatternTest, public ::testing::WithParamInterface<HostTimingCase> {};

TEST_P(HostTiming, SettingsNamingTheRateOrRetraceAreRefused) {
  const HostTimingCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_x(24, false));
  std::map<std::string, std::string> env = {{"DISPLAY", fX->name()},
                                            {"ZELVO_SCREEN", std::string("rgb32,") + c.item}};
  if (c.named)
    env["ZELVO_DISPLAY"] = "sdl";
  Process program({E2E_PATTERN}, env);
  ASSERT_TRUE(program.started());
  const std::optional<int> status = program.wait_exit();
  ASSERT_TRUE(status) << "did not exit; stderr:\n" << program.error_output();
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(program.error_output(),
            std::string("zelvo: ZELVO_SCREEN: '") + c.item +
                "' is not taken by the sdl display, whose rate and retrace are the host's\n");
}

INSTANTIATE_TEST_SUITE_P(, HostTiming,
                         ::testing::Values(HostTimingCase{"rate", "144hz", true},
                                           HostTimingCase{"no_retrace", "no-retrace", true},
                                           HostTimingCase{"rate_chosen_display", "144hz", false}),
                         [](const ::testing::TestParamInfo<HostTimingCase>& info) {
                           return std::string(info.param.name);
                         });

// A server with no screen of the number DISPLAY names is told apart from no server.
TEST_F(PatternTest, AScreenTheXServerLacksIsNamed) {
  ASSERT_NO_FATAL_FAILURE(start_x(24, false));
  Process program({E2E_PATTERN}, {{"DISPLAY", fX->name() + ".5"}, {"SDL_VIDEODRIVER", "x11"}});
  ASSERT_TRUE(program.started());
  const std::optional<int> status = program.wait_exit();
  ASSERT_TRUE(status) << "did not exit; stderr:\n" << program.error_output();
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(program.error_output(), "zelvo: no display can be opened (DISPLAY=" + fX->name() +
                                        ".5: the X server at " + fX->name() +
                                        " has no screen 5, only screen 0); to run without one, "
                                        "set ZELVO_DISPLAY=headless\n");
}

// ZELVO_VERBOSE=1: the stand-in's own line names the display and how it reaches the host.
TEST_F(PatternTest, VerboseNamesTheSdlDisplayAndItsDriver) {
  ASSERT_NO_FATAL_FAILURE(start_x(24, false));
  ASSERT_NO_FATAL_FAILURE(open_pattern({{"ZELVO_SCREEN", "rgb32"}, {"ZELVO_VERBOSE", "1"}}));
  EXPECT_TRUE(
      starts_with(fProgram->error_output(), "zelvo: display sdl (SDL video driver x11, renderer "))
      << fProgram->error_output();
  close_window();
}

// The window manager's own full-screen request is refused in either mode: its state goes
// back to the platform's mode, and the window stays as it was. Command+F still switches.
TEST_F(PatternTest, WindowManagerFullScreenRequestIsRefused) {
  ASSERT_NO_FATAL_FAILURE(start_x());
  ASSERT_NO_FATAL_FAILURE(open_pattern({{"ZELVO_DISPLAY", "sdl"}, {"ZELVO_SCREEN", "rgb32"}}));
  const int x = centred(kScreenWidth, kPatternWidth);
  const int y = centred(kScreenHeight, kPatternHeight);
  expect_window_at(x, y);
  const auto state_is = [&](bool full_screen) {
    return eventually([&] {
      return fX->full_screen_state(fWindow) == full_screen
                 ? ""
                 : std::string("the window manager's state differs");
    });
  };

  fX->toggle_full_screen_state(fWindow);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(state_is(false), "") << "in window mode";
  expect_window_at(x, y);
  expect_pattern_in_window({8, 8, 8});

  ASSERT_NO_FATAL_FAILURE(press("alt+f"));
  wait_mode(true);
  EXPECT_EQ(state_is(true), "") << "after Command+F";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  fX->toggle_full_screen_state(fWindow);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(state_is(true), "") << "in full screen";
  expect_full_screen_picture({8, 8, 8}, 1);
  close_window();
}

// ---------------------------------------------------------------------------------------
// The noise sample, left to its defaults.

TEST(NoiseSample, ShowsChangingGreyNoiseInACentredWindowAndClosesWithStatusZero) {
  XSession x(kScreenWidth, kScreenHeight, 24);
  ASSERT_TRUE(x.ok()) << x.error();
  Process noise({E2E_NOISE}, {{"DISPLAY", x.name()}});
  ASSERT_TRUE(noise.started());
  const std::optional<XWindow> window = x.find_window(NOISE_TITLE);
  ASSERT_TRUE(window) << "no window; stderr:\n" << noise.error_output();
  std::optional<Placement> p;
  const std::string placed = eventually([&] {
    p = x.placement(*window);
    if (!p)
      return std::string("the window is gone");
    const bool centre = p->x == centred(kScreenWidth, 320) && p->y == centred(kScreenHeight, 200);
    return p->width == 320 && p->height == 200 && centre ? std::string()
                                                         : "the window is " + describe(*p);
  });
  ASSERT_EQ(placed, "");

  // Many grey levels, and a new picture each time.
  std::vector<Rgb> previous;
  const std::string complaint = eventually([&] {
    const Image shot = x.screenshot();
    std::vector<Rgb> inside;
    std::set<int> levels;
    for (int y = p->y; y < p->y + p->height; ++y) {
      for (int px = p->x; px < p->x + p->width; ++px) {
        const Rgb& c = shot.at(px, y);
        if (c.r != c.g || c.g != c.b)
          return "(" + std::to_string(px) + ", " + std::to_string(y) + ") is not grey";
        levels.insert(c.r);
        inside.push_back(c);
      }
    }
    const bool changed =
        !previous.empty() && !std::equal(inside.begin(), inside.end(), previous.begin(),
                                         [](const Rgb& a, const Rgb& b) { return a.r == b.r; });
    previous = std::move(inside);
    if (levels.size() < 200)
      return std::to_string(levels.size()) + " grey levels";
    return changed ? std::string() : std::string("the picture did not change");
  });
  EXPECT_EQ(complaint, "");

  x.request_close(*window);
  const std::optional<int> status = noise.wait_exit();
  ASSERT_TRUE(status) << "did not exit; stderr:\n" << noise.error_output();
  EXPECT_EQ(*status, 0) << noise.error_output();
}

// The window with this title (or title prefix) once the window manager has placed it at
// the centre with the picture's size.
std::optional<std::pair<XWindow, Placement>> placed_window(XSession& x, const Process& program,
                                                           const std::string& title, bool prefix,
                                                           int width, int height) {
  const std::optional<XWindow> window = x.find_window(title, Seconds(30), prefix);
  EXPECT_TRUE(window) << "no window; stderr:\n" << program.error_output();
  if (!window)
    return std::nullopt;
  std::optional<Placement> p;
  const std::string placed = eventually([&] {
    p = x.placement(*window);
    if (!p)
      return std::string("the window is gone");
    const bool centre =
        p->x == centred(kScreenWidth, width) && p->y == centred(kScreenHeight, height);
    return p->width == width && p->height == height && centre ? std::string()
                                                              : "the window is " + describe(*p);
  });
  EXPECT_EQ(placed, "");
  if (!placed.empty())
    return std::nullopt;
  return std::make_pair(*window, *p);
}

std::vector<Rgb> region(const Image& shot, const Placement& p) {
  std::vector<Rgb> pixels;
  for (int y = p.y; y < p.y + p.height; ++y) {
    for (int x = p.x; x < p.x + p.width; ++x)
      pixels.push_back(shot.at(x, y));
  }
  return pixels;
}

bool same(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const Rgb& l, const Rgb& r) {
           return l.r == r.r && l.g == r.g && l.b == r.b;
         });
}

// --scale 2: a 640 x 400 window, centred, whose every 2 x 2 block is one grey.
TEST(NoiseSample, ScaleTwoShowsTwoByTwoBlocksOfOneGrey) {
  XSession x(kScreenWidth, kScreenHeight, 24);
  ASSERT_TRUE(x.ok()) << x.error();
  Process noise({E2E_NOISE, "--scale", "2"}, {{"DISPLAY", x.name()}});
  ASSERT_TRUE(noise.started());
  const auto placed = placed_window(x, noise, NOISE_TITLE, false, 640, 400);
  ASSERT_TRUE(placed);
  const auto [window, p] = *placed;
  const std::string complaint = eventually([&, p = p] {
    const Image shot = x.screenshot();
    std::set<int> levels;
    for (int y = p.y; y < p.y + p.height; ++y) {
      for (int px = p.x; px < p.x + p.width; ++px) {
        const Rgb& c = shot.at(px, y);
        const Rgb& block = shot.at(p.x + (px - p.x) / 2 * 2, p.y + (y - p.y) / 2 * 2);
        if (c.r != c.g || c.g != c.b || c.r != block.r)
          return "(" + std::to_string(px) + ", " + std::to_string(y) +
                 ") is not the grey of its block";
        levels.insert(c.r);
      }
    }
    return levels.size() < 200 ? std::to_string(levels.size()) + " grey levels" : std::string();
  });
  EXPECT_EQ(complaint, "");
  x.request_close(window);
  const std::optional<int> status = noise.wait_exit();
  ASSERT_TRUE(status) << "did not exit; stderr:\n" << noise.error_output();
  EXPECT_EQ(*status, 0) << noise.error_output();
}

// Space stops the noise and starts it again; Escape ends the sample with status 0.
TEST(NoiseSample, SpacePausesAndResumesAndEscapeEndsWithStatusZero) {
  XSession x(kScreenWidth, kScreenHeight, 24);
  ASSERT_TRUE(x.ok()) << x.error();
  Process noise({E2E_NOISE}, {{"DISPLAY", x.name()}});
  ASSERT_TRUE(noise.started());
  const auto placed = placed_window(x, noise, NOISE_TITLE, false, 320, 200);
  ASSERT_TRUE(placed);
  const auto [window, p] = *placed;
  const auto still = [&](bool want_still) {
    return eventually([&] {
      const std::vector<Rgb> before = region(x.screenshot(), p);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const bool unchanged = same(before, region(x.screenshot(), p));
      if (unchanged == want_still)
        return std::string();
      return std::string(want_still ? "the picture still changes" : "the picture stays still");
    });
  };
  ASSERT_TRUE(x.xdotool({"windowactivate", "--sync", std::to_string(window)}));
  EXPECT_EQ(still(false), "");
  ASSERT_TRUE(x.xdotool({"key", "space"}));
  EXPECT_EQ(still(true), "") << "paused";
  ASSERT_TRUE(x.xdotool({"key", "space"}));
  EXPECT_EQ(still(false), "") << "resumed";

  ASSERT_TRUE(x.xdotool({"key", "Escape"}));
  const std::optional<int> status = noise.wait_exit();
  ASSERT_TRUE(status) << "did not exit; stderr:\n" << noise.error_output();
  EXPECT_EQ(*status, 0) << noise.error_output();
}

// The paint sample: draws where it is clicked, in the colour its keys choose; its title
// shows the refresh rate; a close asks first and a second one ends it with status 0.
// The canvas opens at twice its size, which fits the screen: a click lands on the canvas
// pixel under it, drawn as a 2 x 2 block.
TEST(PaintSample, DrawsWhereClickedInTheChosenColourAndAsksBeforeItCloses) {
  constexpr int kWidth = 400 * 2, kHeight = 300 * 2;
  XSession x(kScreenWidth, kScreenHeight, 24);
  ASSERT_TRUE(x.ok()) << x.error();
  Process paint({E2E_PAINT}, {{"DISPLAY", x.name()}});
  ASSERT_TRUE(paint.started());
  const auto placed = placed_window(x, paint, "paint", true, kWidth, kHeight);
  ASSERT_TRUE(placed);
  const auto [window, p] = *placed;
  const auto title_starts = [&](const std::string& prefix) {
    return eventually([&] {
      const std::string title = x.title_of(window).value_or("(none)");
      return starts_with(title, prefix) ? std::string() : "the title is \"" + title + "\"";
    });
  };
  EXPECT_EQ(title_starts("paint: white, brush 3, "), "");
  const std::string title = x.title_of(window).value_or("");
  double rate = 0;
  EXPECT_EQ(std::sscanf(title.c_str(), "paint: white, brush 3, %lf Hz", &rate), 1) << title;
  EXPECT_GT(rate, 0) << title;

  const auto pixel_is = [&](int px, int py, uint32_t color) {
    return eventually([&] {
      const Rgb c = x.screenshot().at(p.x + px, p.y + py);
      const uint32_t got = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
      return got == color
                 ? std::string()
                 : "(" + std::to_string(px) + ", " + std::to_string(py) + ") is " + hex(got);
    });
  };
  ASSERT_TRUE(x.xdotool({"windowactivate", "--sync", std::to_string(window)}));
  ASSERT_TRUE(
      x.xdotool({"mousemove", "--window", std::to_string(window), "50", "60", "click", "1"}));
  EXPECT_EQ(pixel_is(50, 60, 0xFFFFFF), "") << "white where clicked";
  EXPECT_EQ(pixel_is(80, 60, 0x000000), "") << "black elsewhere";
  ASSERT_TRUE(x.xdotool({"key", "2"}));
  EXPECT_EQ(title_starts("paint: red, "), "");
  ASSERT_TRUE(
      x.xdotool({"mousemove", "--window", std::to_string(window), "100", "70", "click", "1"}));
  EXPECT_EQ(pixel_is(100, 70, 0xFF0000), "") << "red after the key 2";

  x.request_close(window);
  EXPECT_EQ(title_starts("paint: close?"), "");
  EXPECT_FALSE(paint.wait_exit(Seconds(0.5))) << "the first close ended the program";
  x.request_close(window);
  const std::optional<int> status = paint.wait_exit();
  ASSERT_TRUE(status) << "did not exit; stderr:\n" << paint.error_output();
  EXPECT_EQ(*status, 0) << paint.error_output();
}

// ---------------------------------------------------------------------------------------
// Without a display: neither the automatic choice nor a forced sdl display opens, and each
// says why in one line; the headless screen opens only when asked for, silently.

struct ChoiceCase {
  const char* name;
  std::map<std::string, std::string> env;
  int status;
  const char* display;        // the display the program reports; null: it opens none
  const char* stderr_starts;  // the one line on stderr; null: nothing on stderr
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.name;
}

class DisplayChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DisplayChoice, WithoutADisplay) {
  const ChoiceCase& c = GetParam();
  std::map<std::string, std::string> env = c.env;
  env["SDL_VIDEODRIVER"] = "x11";  // never a console's display, whatever this machine has
  Process program({E2E_PATTERN}, env);
  ASSERT_TRUE(program.started());
  const std::optional<int> status = program.wait_exit();
  ASSERT_TRUE(status) << "did not exit; stderr:\n" << program.error_output();
  EXPECT_EQ(*status, c.status);
  const std::string errors = program.error_output();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), c.stderr_starts ? 1 : 0) << errors;
  if (c.stderr_starts) {
    EXPECT_TRUE(starts_with(errors, c.stderr_starts)) << errors;
  }
  const std::optional<std::string> open =
      program.wait_line([](const std::string& l) { return starts_with(l, "open "); });
  if (c.display) {
    ASSERT_TRUE(open);
    EXPECT_TRUE(starts_with(*open, std::string("open ") + c.display + " ")) << *open;
  } else {
    EXPECT_FALSE(open) << *open;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , DisplayChoice,
    ::testing::Values(ChoiceCase{"automatic_fails_and_says_how_to_run_headless",
                                 {{"ZELVO_QUIT_AFTER", "3"}},
                                 1,
                                 nullptr,
                                 "zelvo: no display can be opened ("},
                      ChoiceCase{"explicit_headless",
                                 {{"ZELVO_DISPLAY", "headless"}, {"ZELVO_QUIT_AFTER", "3"}},
                                 0,
                                 "headless",
                                 nullptr},
                      ChoiceCase{"named_x_server_absent",
                                 {{"DISPLAY", ":4077"}},
                                 1,
                                 nullptr,
                                 "zelvo: no display can be opened (DISPLAY=:4077: no X server "
                                 "answered); to run without one, set ZELVO_DISPLAY=headless\n"},
                      ChoiceCase{
                          "stale_wayland_display",
                          {{"WAYLAND_DISPLAY", "wayland-77"}, {"XDG_RUNTIME_DIR", "/nonexistent"}},
                          1,
                          nullptr,
                          "zelvo: no display can be opened (WAYLAND_DISPLAY=wayland-77: "},
                      ChoiceCase{"forced_sdl_fails",
                                 {{"ZELVO_DISPLAY", "sdl"}},
                                 1,
                                 nullptr,
                                 "zelvo: ZELVO_DISPLAY=sdl: cannot open the display: "}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

}  // namespace
