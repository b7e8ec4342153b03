// A program run by a test: its environment is the test's without the display settings,
// plus the ones given; its stdout is read line by line, its stderr kept for the report. A
// platform rule that the program broke (the stand-in says so on its stderr) fails the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using Seconds = std::chrono::duration<double>;

class Process {
 public:
  // Starts `argv[0]` (searched in PATH). `env` adds to or replaces the test's environment;
  // DISPLAY, WAYLAND_DISPLAY, the ZELVO_ settings and SDL's own are removed first.
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  ~Process();  // kills the program if it still runs, then checks its stderr for broken rules
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return fPid > 0; }
  pid_t pid() const { return fPid; }

  // The next line of stdout for which `accept` holds (earlier ones are skipped), or none
  // when the program ends or the time runs out first.
  std::optional<std::string> wait_line(const std::function<bool(const std::string&)>& accept,
                                       Seconds timeout = Seconds(30));
  // The exit status, or none when the program did not exit in time (or died by a signal:
  // then the signal is in `signal`).
  std::optional<int> wait_exit(Seconds timeout = Seconds(30));
  int signal() const { return fSignal; }
  // Asks the program to end (SIGTERM), and kills it if it has not within the timeout.
  void terminate(Seconds timeout = Seconds(5));

  // What the program wrote on stderr so far.
  std::string error_output() const;

 private:
  bool read_some(int timeout_ms);

  std::string fProgram;
  pid_t fPid = -1;
  int fOut = -1;
  std::string fPending;  // stdout not yet split into lines
  bool fEnded = false;   // stdout closed
  std::string fErrorPath;
  std::optional<int> fStatus;
  int fSignal = 0;
};

// Runs a program to its end; its exit status, or none.
std::optional<int> run(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env,
                       Seconds timeout = Seconds(30));
