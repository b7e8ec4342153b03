// A program a test runs in a process of its own: started with posix_spawn over the test's
// environment (names left out and settings added as asked), its stdout read by lines through
// a pipe, an optional report pipe at a descriptor of the program's, its stderr kept in a
// file; waited for within a bound, and killed when it outlives the test's interest in it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using Seconds = std::chrono::duration<double>;

class Spawned {
 public:
  struct Options {
    std::map<std::string, std::string> env;  // added to the test's environment, replacing
    std::function<bool(const std::string& name)> leave_out;  // of the test's environment
    bool search_path = false;                                // argv[0] is looked up in PATH
    int report_fd = -1;  // >= 0: the program's end of a pipe the test reads (wait_report)
  };

  Spawned(const std::vector<std::string>& argv, const Options& options) {
    std::vector<std::string> entries = environment(options);
    std::vector<std::string> args = argv;
    char error_path[] = "/tmp/zelvo-test-stderr-XXXXXX";
    const int error_fd = mkostemp(error_path, O_CLOEXEC);
    if (error_fd < 0)
      return;
    fErrorPath = error_path;
    int out[2] = {-1, -1};
    int report[2] = {-1, -1};
    const bool piped =
        pipe2(out, O_CLOEXEC) == 0 && (options.report_fd < 0 || pipe2(report, O_CLOEXEC) == 0);
    if (piped) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, error_fd, STDERR_FILENO);
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      if (options.report_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, report[1], options.report_fd);
      const std::vector<char*> argp = pointers(args);
      const std::vector<char*> envp = pointers(entries);
      auto* spawn = options.search_path ? posix_spawnp : posix_spawn;
      pid_t pid = -1;
      if (spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0)
        fPid = pid;
      posix_spawn_file_actions_destroy(&actions);
    }
    close(error_fd);
    close_fd(out[1]);
    close_fd(report[1]);
    fOut = out[0];
    fReport = report[0];
  }

  // Kills the program if it still runs. The report pipe stays open until here, so that a
  // report written late never meets a closed pipe.
  ~Spawned() {
    kill_now();
    close_fd(fOut);
    close_fd(fReport);
    if (!fErrorPath.empty())
      unlink(fErrorPath.c_str());
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  bool started() const { return fPid > 0; }
  pid_t pid() const { return fPid; }

  // The next line of stdout for which `accept` holds (earlier ones are skipped), or none
  // when the program ends or the time runs out first.
  std::optional<std::string> wait_line(const std::function<bool(const std::string&)>& accept,
                                       Seconds timeout = Seconds(30)) {
    const Clock::time_point deadline = deadline_after(timeout);
    for (;;) {
      for (size_t end; (end = fPending.find('\n')) != std::string::npos;) {
        const std::string line = fPending.substr(0, end);
        fPending.erase(0, end + 1);
        if (accept(line))
          return line;
      }
      if (fEnded || Clock::now() >= deadline)
        return std::nullopt;
      read_some(remaining_ms(deadline));
    }
  }

  // Reads the report pipe until the byte `wanted`; false when the pipe ended or the time ran
  // out first.
  bool wait_report(char wanted, Seconds timeout = Seconds(30)) {
    const Clock::time_point deadline = deadline_after(timeout);
    while (fReport >= 0 && Clock::now() < deadline) {
      pollfd p = {fReport, POLLIN, 0};
      if (poll(&p, 1, remaining_ms(deadline) + 1) <= 0)
        continue;
      char got = 0;
      if (read(fReport, &got, 1) != 1)
        return false;
      if (got == wanted)
        return true;
    }
    return false;
  }

  // The exit status, or none when the program did not exit in time (or died by a signal:
  // then the signal is in `signal`).
  std::optional<int> wait_exit(Seconds timeout = Seconds(30)) {
    if (ended() || fPid <= 0)
      return fStatus;
    const Clock::time_point deadline = deadline_after(timeout);
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(fPid, &status, WNOHANG);
      if (done == fPid) {
        if (WIFEXITED(status))
          fStatus = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
          fSignal = WTERMSIG(status);
        return fStatus;
      }
      if (done < 0 || Clock::now() >= deadline)
        return std::nullopt;
      // Keep the pipe drained so that a talkative program never blocks on it.
      if (!read_some(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int signal() const { return fSignal; }
  bool ended() const { return fStatus.has_value() || fSignal != 0; }

  // Asks the program to end (SIGTERM), and kills it if it has not within the timeout.
  void terminate(Seconds timeout = Seconds(5)) {
    if (fPid <= 0 || ended())
      return;
    ::kill(fPid, SIGTERM);
    if (!wait_exit(timeout))
      kill_now();
  }
  // Kills the program if it still runs, and reaps it.
  void kill_now() {
    if (fPid <= 0 || ended())
      return;
    ::kill(fPid, SIGKILL);
    int status = 0;
    if (waitpid(fPid, &status, 0) == fPid && WIFSIGNALED(status))
      fSignal = WTERMSIG(status);
    fSignal = fSignal != 0 ? fSignal : SIGKILL;
  }

  // What the program wrote on stderr so far.
  std::string error_output() const {
    std::ifstream in(fErrorPath);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  using Clock = std::chrono::steady_clock;

  static Clock::time_point deadline_after(Seconds timeout) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  }
  static int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }
  static void close_fd(int fd) {
    if (fd >= 0)
      close(fd);
  }
  static std::vector<std::string> environment(const Options& options) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (options.env.count(name) == 0 && !(options.leave_out && options.leave_out(name)))
        entries.push_back(entry);
    }
    for (const auto& [name, value] : options.env)
      entries.push_back(name + "=" + value);
    return entries;
  }
  // argv and envp as posix_spawn takes them, pointing into `strings`.
  static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings)
      p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  }

  bool read_some(int timeout_ms) {
    if (fEnded || fOut < 0)
      return false;
    pollfd p = {fOut, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0)
      return false;
    char buffer[4096];
    const ssize_t n = read(fOut, buffer, sizeof buffer);
    if (n <= 0) {
      fEnded = true;
      return false;
    }
    fPending.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t fPid = -1;
  int fOut = -1;
  int fReport = -1;
  std::string fPending;  // stdout not yet split into lines
  bool fEnded = false;   // stdout closed
  std::string fErrorPath;
  std::optional<int> fStatus;
  int fSignal = 0;
};
