// The noise sample as a program: it runs until its window is asked to quit, and exits
// with status 1 when the window cannot be opened.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the sample with these settings over the test's environment; returns its exit
// status, or -1 when it did not exit normally.
int run_sample(const std::map<std::string, std::string>& settings) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; e++) {
    const std::string entry = *e;
    if (settings.count(entry.substr(0, entry.find('='))) == 0)
      entries.push_back(entry);
  }
  for (const auto& [name, value] : settings)
    entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  char program[] = ZELVO_NOISE_PROGRAM;
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

std::string temporary_path(const char* name) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "-" +
         std::to_string(getpid()) + ".png";
}

TEST(NoiseSample, RunsUntilItsWindowIsAskedToQuit) {
  const std::string snapshot = temporary_path("zelvo-noise");
  remove(snapshot.c_str());
  EXPECT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"},
                        {"ZELVO_SCREEN", "640x480,rgb32,1000hz"},
                        {"ZELVO_QUIT_AFTER", "60"},
                        {"ZELVO_SNAPSHOT", snapshot}}),
            0);
  std::ifstream file(snapshot, std::ios::binary);
  const std::string head(std::istreambuf_iterator<char>(file), {});
  EXPECT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1a\n") << snapshot;
  remove(snapshot.c_str());
}

TEST(NoiseSample, ExitsWithStatusOneWhenTheWindowCannotBeOpened) {
  EXPECT_EQ(run_sample({{"ZELVO_DISPLAY", "headless"}, {"ZELVO_SCREEN", "640x480,rgb99"}}), 1);
}

}  // namespace
