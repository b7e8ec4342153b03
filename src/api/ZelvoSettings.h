// The library's own settings, read from the environment by each opening (on the platform as
// on the stand-in): ZELVO_VERBOSE and ZELVO_OUTPUT.
#pragma once

#include <zelvo.h>

#include <cstddef>
#include <cstdint>

struct ZelvoSettings {
  bool verbose = false;  // ZELVO_VERBOSE=1: zelvo_open says in one line what opened
  // ZELVO_OUTPUT: the way to the screen the person fixes (ZELVO_OUTPUT_DIRECT or
  // ZELVO_OUTPUT_SERVER), or ZELVO_OUTPUT_AUTO for the program's choice.
  int32_t output = ZELVO_OUTPUT_AUTO;
};

// Reads the settings into *settings; false for a value that cannot be read, with the reason
// in `why` (the variable, its value quoted, what it takes).
bool ReadSettings(ZelvoSettings* settings, char* why, size_t size);
