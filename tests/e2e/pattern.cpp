// Opens a window showing the pattern until the window is closed. It reports on stdout,
// one line each, what the display server says about it:
//   open <display> <screen width> <screen height> <format code, hex> <screen rate>
//        <zelvo_refresh_rate>
//   window <left> <top> <right> <bottom> <full screen 0 or 1>   (at start and on each change)
//   key_down|key_up <raw key> <bytes> <modifiers> [repeat]      (hex; bytes "-" for none)
//   press|release <x> <y> <button> <buttons> <clicks>           (picture pixels)
//   move <x> <y> <buttons>, wheel <dx> <dy>, focus <0 or 1>
//   mouse <x> <y> <buttons>             (zelvo_mouse on each change, with "scale-keys" only)
// Exit status 1 when the window cannot be opened. Arguments: "mmx" forces the converters to
// the MMX routines first; "close-events" turns a close into an event, which it ignores;
// "huge-titles" opens with a title of 16 MiB that starts with the usual one, and sets one of
// 16 MiB starting with "second" after the first frame; "scale-keys" opens at scale 1 in a
// window and 2 in full screen, and has the key 2 set the window's scale to 2; "cursor"
// reports the server's cursor after the open line:
//   cursor <width> <height> <hot x> <hot y> <rrggbbaa of each pixel, row after row>
// "hide-cursor" hides the cursor (be_app->HideCursor()) once the window is open. "blocks",
// on an 8-bit screen, reports after the tenth frame the colour the screen holds at the
// middle of each block, read from the frame buffer through the screen's colours:
//   blocks <rrggbb of each block, row after row>
// "indexed" shows the pattern as an indexed picture, each block an index into a palette that
// holds the block colours (and 0x5A5A5A in the entries no block uses).
#include "pattern.h"

#include <Application.h>
#include <Screen.h>
#include <standin/Control.h>
#include <zelvo.h>

#include "convert_routines.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

void report_window(std::string& last) {
  const std::vector<int32> windows = standin::app_windows();
  if (windows.empty())
    return;
  const std::optional<standin::WindowInfo> info = standin::window_info(windows.back());
  if (!info)
    return;
  char line[128];
  std::snprintf(line, sizeof line, "window %d %d %d %d %d", static_cast<int>(info->frame.left),
                static_cast<int>(info->frame.top), static_cast<int>(info->frame.right),
                static_cast<int>(info->frame.bottom), info->full_screen ? 1 : 0);
  if (last == line)
    return;
  last = line;
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void report_event(const zelvo_event& e) {
  char line[160] = "";
  std::string bytes;
  for (const char* c = e.bytes; *c != '\0'; ++c) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(static_cast<unsigned char>(*c)));
    bytes += hex;
  }
  if (bytes.empty())
    bytes = "-";
  switch (e.type) {
    case ZELVO_KEY_DOWN:
    case ZELVO_KEY_UP:
      std::snprintf(line, sizeof line, "%s %02x %s %x%s",
                    e.type == ZELVO_KEY_DOWN ? "key_down" : "key_up", static_cast<unsigned>(e.key),
                    bytes.c_str(), static_cast<unsigned>(e.modifiers), e.repeat ? " repeat" : "");
      break;
    case ZELVO_MOUSE_DOWN:
    case ZELVO_MOUSE_UP:
      std::snprintf(line, sizeof line, "%s %d %d %x %x %d",
                    e.type == ZELVO_MOUSE_DOWN ? "press" : "release", static_cast<int>(e.x),
                    static_cast<int>(e.y), static_cast<unsigned>(e.button),
                    static_cast<unsigned>(e.buttons), static_cast<int>(e.clicks));
      break;
    case ZELVO_MOUSE_MOVE:
      std::snprintf(line, sizeof line, "move %d %d %x", static_cast<int>(e.x),
                    static_cast<int>(e.y), static_cast<unsigned>(e.buttons));
      break;
    case ZELVO_WHEEL:
      std::snprintf(line, sizeof line, "wheel %g %g", static_cast<double>(e.wheel_x),
                    static_cast<double>(e.wheel_y));
      break;
    case ZELVO_FOCUS_GAINED:
    case ZELVO_FOCUS_LOST:
      std::snprintf(line, sizeof line, "focus %d", e.type == ZELVO_FOCUS_GAINED ? 1 : 0);
      break;
    default:
      return;
  }
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

void report_cursor() {
  const standin::CursorImage cursor = standin::cursor_image();
  std::string line = "cursor " + std::to_string(cursor.width) + " " +
                     std::to_string(cursor.height) + " " + std::to_string(cursor.hot_x) + " " +
                     std::to_string(cursor.hot_y) + " ";
  for (const rgb_color& c : cursor.pixels) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", c.red, c.green, c.blue, c.alpha);
    line += hex;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void report_blocks() {
  const std::vector<int32> windows = standin::app_windows();
  const std::optional<standin::WindowInfo> info =
      windows.empty() ? std::nullopt : standin::window_info(windows.back());
  if (!info)
    return;
  const standin::FrameBufferCopy screen = standin::read_frame_buffer();
  BScreen host;
  const color_map* colors = host.ColorMap();
  std::string line = "blocks ";
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 8; ++column) {
      const int x = info->frame.left + column * kBlockWidth + kBlockWidth / 2;
      const int y = info->frame.top + row * kBlockHeight + kBlockHeight / 2;
      const uint8 byte = screen.bytes[size_t(y) * screen.bytes_per_row + x];
      const rgb_color c =
          screen.format == B_CMAP8 ? colors->color_list[byte] : rgb_color{byte, byte, byte, 255};
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", c.red, c.green, c.blue);
      line += hex;
    }
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// With "scale-keys": the key 2 scales the window by 2.
void scale_on_key(const zelvo_event& e) {
  if (e.type == ZELVO_KEY_DOWN && e.key == ZELVO_KEY_2)
    zelvo_set_scale(2, 2);
}

void report_mouse(std::string& last) {
  int32_t x = 0, y = 0;
  const uint32_t buttons = zelvo_mouse(&x, &y);
  char line[64];
  std::snprintf(line, sizeof line, "mouse %d %d %x", static_cast<int>(x), static_cast<int>(y),
                static_cast<unsigned>(buttons));
  if (last == line)
    return;
  last = line;
  std::printf("%s\n", line);
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  bool huge_titles = false;
  bool scale_keys = false;
  bool cursor = false;
  bool hide_cursor = false;
  bool blocks = false;
  bool indexed = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "mmx") == 0)
      zelvo_convert_force_level(ZELVO_LEVEL_MMX);
    if (std::strcmp(argv[i], "close-events") == 0)
      zelvo_close_events(1);
    huge_titles |= std::strcmp(argv[i], "huge-titles") == 0;
    scale_keys |= std::strcmp(argv[i], "scale-keys") == 0;
    cursor |= std::strcmp(argv[i], "cursor") == 0;
    hide_cursor |= std::strcmp(argv[i], "hide-cursor") == 0;
    blocks |= std::strcmp(argv[i], "blocks") == 0;
    indexed |= std::strcmp(argv[i], "indexed") == 0;
  }
  if (scale_keys)
    zelvo_set_scale(1, 2);
  const std::string filler(16 << 20, '.');
  const std::string title = huge_titles ? kPatternTitle + filler : kPatternTitle;
  if (zelvo_open(title.c_str(), kPatternWidth, kPatternHeight) == 0)
    return 1;
  const standin::ScreenSettings screen = standin::screen();
  std::printf("open %s %d %d %x %d %g\n", standin::display_name().c_str(),
              static_cast<int>(screen.width), static_cast<int>(screen.height),
              static_cast<unsigned>(screen.format), static_cast<int>(screen.rate_hz),
              zelvo_refresh_rate());
  std::fflush(stdout);
  if (cursor)
    report_cursor();
  if (hide_cursor)
    be_app->HideCursor();

  // Byte 3 of a picture word is not a colour: set it, and it must not show.
  std::vector<uint32_t> picture(kPatternWidth * kPatternHeight);
  std::vector<uint8_t> indices(picture.size());
  for (int y = 0; y < kPatternHeight; ++y) {
    for (int x = 0; x < kPatternWidth; ++x) {
      picture[y * kPatternWidth + x] = 0xA5000000u | pattern_color(x, y);
      indices[y * kPatternWidth + x] = uint8_t(y / kBlockHeight * 8 + x / kBlockWidth);
    }
  }
  if (indexed) {
    std::vector<uint32_t> palette(256, 0x5A5A5A);
    for (int block = 0; block < 16; ++block)
      palette[block] = kPatternColors[block / 8][block % 8];
    zelvo_set_palette(palette.data());
  }
  std::string last;
  std::string last_mouse;
  int frames_before_blocks = blocks ? 10 : 0;
  for (;;) {
    if (indexed)
      zelvo_update_indexed(indices.data());
    else
      zelvo_update(picture.data());
    if (frames_before_blocks > 0 && --frames_before_blocks == 0)
      report_blocks();
    if (huge_titles)
      zelvo_set_title(("second" + filler).c_str());
    huge_titles = false;
    report_window(last);
    zelvo_event event;
    while (zelvo_poll_event(&event) == 1) {
      report_event(event);
      if (scale_keys)
        scale_on_key(event);
    }
    if (scale_keys)
      report_mouse(last_mouse);
  }
}
