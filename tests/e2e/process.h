// A program run by an end-to-end test: its environment is the test's without the display
// settings, plus the ones given (tests/support/spawned.h does the rest). A platform rule that
// the program broke (the stand-in says so on its stderr) fails the test.
#pragma once

#include "spawned.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class Process : public Spawned {
 public:
  // Starts `argv[0]` (searched in PATH). `env` adds to or replaces the test's environment;
  // DISPLAY, WAYLAND_DISPLAY, the ZELVO_ settings and SDL's own are removed first.
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  ~Process();  // kills the program if it still runs, then checks its stderr for broken rules

 private:
  std::string fProgram;
};

// Runs a program to its end; its exit status, or none.
std::optional<int> run(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env,
                       Seconds timeout = Seconds(30));
