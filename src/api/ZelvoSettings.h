// The library's own settings, read from the environment by each opening (on the platform as
// on the stand-in): ZELVO_VERBOSE.
#pragma once

#include <cstddef>

struct ZelvoSettings {
  bool verbose = false;  // ZELVO_VERBOSE=1: zelvo_open says in one line what opened
};

// Reads the settings into *settings; false for a value that cannot be read, with the reason
// in `why` (the variable, its value quoted, what it takes).
bool ReadSettings(ZelvoSettings* settings, char* why, size_t size);
