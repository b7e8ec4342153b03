// Helpers of the input tests: a window open on the headless screen, the events it reports
// in words, and input aimed at picture pixels.
#pragma once

#include <zelvo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child.h"

// The picture's size, and where a window of it sits on the 640 x 480 test screen.
inline constexpr int32 kWidth = 320;
inline constexpr int32 kHeight = 200;
inline constexpr int32 kLeft = 160;
inline constexpr int32 kTop = 140;

// An event as a line, with only the fields its type carries.
inline std::string describe(const zelvo_event& e) {
  char line[160];
  switch (e.type) {
    case ZELVO_KEY_DOWN:
    case ZELVO_KEY_UP: {
      std::string bytes;
      for (const char* c = e.bytes; *c != '\0'; c++) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", unsigned(uint8_t(*c)));
        bytes += hex;
      }
      std::snprintf(line, sizeof line, "%s key=%02x bytes=%s mods=%x%s",
                    e.type == ZELVO_KEY_DOWN ? "down" : "up", unsigned(e.key), bytes.c_str(),
                    unsigned(e.modifiers), e.repeat ? " repeat" : "");
      break;
    }
    case ZELVO_MOUSE_MOVE:
    case ZELVO_MOUSE_DOWN:
    case ZELVO_MOUSE_UP: {
      const char* name = e.type == ZELVO_MOUSE_MOVE   ? "move"
                         : e.type == ZELVO_MOUSE_DOWN ? "press"
                                                      : "release";
      std::snprintf(line, sizeof line, "%s %d,%d button=%x buttons=%x clicks=%d mods=%x", name,
                    int(e.x), int(e.y), unsigned(e.button), unsigned(e.buttons), int(e.clicks),
                    unsigned(e.modifiers));
      break;
    }
    case ZELVO_WHEEL:
      std::snprintf(line, sizeof line, "wheel %g,%g at %d,%d", double(e.wheel_x), double(e.wheel_y),
                    int(e.x), int(e.y));
      break;
    case ZELVO_FOCUS_GAINED:
      return "focus gained";
    case ZELVO_FOCUS_LOST:
      return "focus lost";
    case ZELVO_CLOSE_REQUESTED:
      return "close";
    default:
      std::snprintf(line, sizeof line, "type %d", int(e.type));
      break;
  }
  return line;
}

// Every event queued now, once the window has handled what was posted to it.
inline std::vector<zelvo_event> drain(int32 window) {
  require(standin::wait_idle(window), "the window handles its messages");
  std::vector<zelvo_event> events;
  zelvo_event e;
  while (zelvo_poll_event(&e) == 1)
    events.push_back(e);
  return events;
}

inline std::vector<std::string> describe_all(const std::vector<zelvo_event>& events) {
  std::vector<std::string> lines;
  for (const zelvo_event& e : events)
    lines.push_back(describe(e));
  return lines;
}

inline std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines)
    text += "\n  " + l;
  return text.empty() ? " (none)" : text;
}

// Opens the picture's window on a 640 x 480 screen and returns it.
inline int32 open_window(bool window_mode = true) {
  standin::configure_screen(screen_of(640, 480, B_RGB32, window_mode));
  require(zelvo_open("input", kWidth, kHeight) == 1, "zelvo_open returns 1");
  return the_window();
}

inline standin::MouseInput at(int32 x, int32 y, uint32 buttons = 0, int32 clicks = 1) {
  standin::MouseInput mouse;
  mouse.x = x;
  mouse.y = y;
  mouse.buttons = buttons;
  mouse.clicks = clicks;
  return mouse;
}

inline standin::KeyInput key(uint32 raw, std::string bytes, uint32 modifiers = 0,
                             bool repeat = false) {
  standin::KeyInput k;
  k.key = raw;
  k.bytes = std::move(bytes);
  k.modifiers = modifiers;
  k.repeat = repeat;
  return k;
}
