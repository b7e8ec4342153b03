// The stand-in's settings, read from the environment when the display is opened.
#pragma once

#include <standin/Control.h>

#include <string>

namespace standin {

struct Settings {
  std::string display;  // the display ZELVO_DISPLAY names; empty: an automatic one
  ScreenSettings screen;
  bool screen_given = false;  // ZELVO_SCREEN named a size or format
  bool size_given = false;
  bool format_given = false;
  bool rate_given = false;
  std::string timing_item;        // the last NNhz or no-retrace item, as written; empty: none
  uint64_t quit_after = 0;        // retraces; 0: never
  std::string snapshot;           // PNG path; empty: none
  int64_t hook_deadline_us = -1;  // ZELVO_HOOK_DEADLINE; -1: the server's default
  bool verbose = false;           // ZELVO_VERBOSE=1: the display opened is named in a line
  // Set by a display that could open but does not take an item of these settings: the
  // line that says which. The opening then fails as for any bad setting.
  std::string refused;
};

// Reads ZELVO_DISPLAY, ZELVO_SCREEN, ZELVO_QUIT_AFTER, ZELVO_SNAPSHOT, ZELVO_HOOK_DEADLINE and
// ZELVO_VERBOSE. On failure returns false with one line naming the variable and what it
// expects. ZELVO_VERBOSE is the library's to refuse: any value but 1 is read as 0 here.
bool read_settings(Settings& settings, std::string& error);

// A value as an error line quotes it: in single quotes, its first 60 bytes at most (cut
// where a UTF-8 character begins, then "..."), control characters shown as '?' so that
// the line stays one line.
std::string quoted(const std::string& value);

}  // namespace standin
