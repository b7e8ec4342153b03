// The noise sample's --aspect and --full-screen: the line ZELVO_VERBOSE=1 prints at the
// opening names the pair and the mode the window opened with; a bad option is refused with
// the usage and status 1.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "rules.h"

namespace {

struct SampleRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

// The sample with these settings and arguments (single-quoted words of the shell); a platform
// rule it broke fails the test.
SampleRun run_noise(const std::string& settings, const std::string& arguments) {
  const std::string command = "env ZELVO_DISPLAY=headless " + settings + " '" +
                              ZELVO_NOISE_PROGRAM + "' " + arguments + " 2>&1";
  SampleRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr)
    run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_EQ(rules::reports_in(run.output), "") << "the sample broke a platform rule";
  return run;
}

// The window quits a second in, well after the opening even of an instrumented build.
TEST(NoiseOptions, OpenAtTheAspectAndInTheModeAsked) {
  struct Case {
    const char* screen;
    const char* arguments;
    const char* opened;
  };
  for (const Case& c : {
           Case{"1920x1080", "--aspect 5:6 --full-screen", "a 320x200 picture at x(4, 5) in full"},
           Case{"1610x1232", "--aspect 5:6", "a 320x200 picture at x(5, 6) in window mode"},
           Case{"1920x1080", "--full-screen --aspect 8:7 --scale 2", "at x2 in full screen"},
       }) {
    SCOPED_TRACE(std::string(c.arguments) + " on " + c.screen);
    const SampleRun run = run_noise(
        std::string("ZELVO_SCREEN=") + c.screen + ",rgb32,60hz ZELVO_QUIT_AFTER=60 ZELVO_VERBOSE=1",
        c.arguments);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.opened), std::string::npos) << run.output;
  }
}

TEST(NoiseOptions, RefuseABadAspectAndRepeatedOptions) {
  for (const char* arguments :
       {"--aspect", "--aspect 0:6", "--aspect 5:", "--aspect 5x6", "--aspect 5:6 --aspect 5:6",
        "--full-screen --full-screen", "--full-screen=1", "--aspect 5:6 fit"}) {
    SCOPED_TRACE(arguments);
    const SampleRun run = run_noise("", arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
  }
  const SampleRun help = run_noise("", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--aspect W:H"), std::string::npos) << help.output;
  EXPECT_NE(help.output.find("--full-screen"), std::string::npos) << help.output;
}

}  // namespace
