// The end-to-end tests' programs: the display settings left out, broken rules checked.
#include "process.h"

#include "rules.h"

#include <gtest/gtest.h>

namespace {

// rfind with position 0 can match only at the very start, so this is a prefix test: ZELVO_X is
// removed, MY_ZELVO_X stays.
bool removed_setting(const std::string& name) {
  return name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name.rfind("ZELVO_", 0) == 0 ||
         name.rfind("SDL_", 0) == 0;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env)
    : Spawned(argv, {env, removed_setting, true}), fProgram(argv.at(0)) {}

Process::~Process() {
  kill_now();
  // The kill comes first, so the stderr checked below is that of a program that can write no more.
  if (started()) {
    EXPECT_EQ(rules::reports_in(error_output()), "") << fProgram << " broke a platform rule";
  }
}

std::optional<int> run(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env, Seconds timeout) {
  Process process(argv, env);
  if (!process.started())
    return std::nullopt;
  return process.wait_exit(timeout);
}
