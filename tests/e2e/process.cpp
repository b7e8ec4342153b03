/*
 * Spawns a child program with a filtered environment and follows it until it has been reaped. The
 * child's stdout arrives through a pipe: read_some() moves bytes into fPending, and wait_line()
 * cuts them into lines. Its stderr goes to a temporary file, which can be read at any time and is
 * searched for rule reports on destruction. wait_exit() records either fStatus or fSignal, and the
 * other methods take one of these being set as proof that the pid must no longer be signalled or
 * waited for.
 */
#include "process.h"

#include "rules.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool removed_setting(const std::string& name) {
  // rfind with position 0 matches at the very start or nowhere, so it is a prefix test.
  return name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name.rfind("ZELVO_", 0) == 0 ||
         name.rfind("SDL_", 0) == 0;
}

int remaining_ms(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // poll() takes a negative timeout as "wait forever", so a deadline already passed must become 0.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env)
    : fProgram(argv.at(0)) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Dropping the inherited entry keeps each given name single: with DISPLAY=":5" in `env`, the
    // child sees just that one.
    if (!removed_setting(name) && env.count(name) == 0)
      entries.push_back(entry);
  }
  for (const auto& [name, value] : env)
    entries.push_back(name + "=" + value);
  // The pointers are taken once `entries` is complete, since a later push_back could move the
  // strings they point into.
  std::vector<char*> envp;
  for (std::string& entry : entries)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args)
    argp.push_back(arg.data());
  argp.push_back(nullptr);

  // mkostemp writes the chosen name over the X's, so this has to be a writable array.
  char error_path[] = "/tmp/zelvo-e2e-stderr-XXXXXX";
  const int error_fd = mkostemp(error_path, O_CLOEXEC);
  fErrorPath = error_path;
  int out[2];
  if (error_fd < 0 || pipe2(out, O_CLOEXEC) != 0)
    return;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 copies lose close-on-exec, while the original descriptors keep it and vanish in the
  // child.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error_fd, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0)
    fPid = pid;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, read() on the pipe would never report the end of the
  // output.
  close(out[1]);
  close(error_fd);
  fOut = out[0];
}

Process::~Process() {
  if (fPid > 0 && !fStatus && fSignal == 0) {
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
  }
  // By now the program has ended, so its stderr is complete; the file must be read before the
  // unlink below.
  if (fPid > 0) {
    EXPECT_EQ(rules::reports_in(error_output()), "") << fProgram << " broke a platform rule";
  }
  if (fOut >= 0)
    close(fOut);
  if (!fErrorPath.empty())
    unlink(fErrorPath.c_str());
}

bool Process::read_some(int timeout_ms) {
  if (fEnded || fOut < 0)
    return false;
  pollfd p = {fOut, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0)
    return false;
  char buffer[4096];
  const ssize_t n = read(fOut, buffer, sizeof buffer);
  // A read error counts as the end of the output, just like the 0 of a closed pipe.
  if (n <= 0) {
    fEnded = true;
    return false;
  }
  fPending.append(buffer, static_cast<size_t>(n));
  return true;
}

std::optional<std::string> Process::wait_line(const std::function<bool(const std::string&)>& accept,
                                              Seconds timeout) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  for (;;) {
    // Buffered lines are tried before the clock is checked, so even a zero timeout can find one.
    // Rejected lines are consumed too, and later calls won't see them.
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

std::optional<int> Process::wait_exit(Seconds timeout) {
  if (fStatus || fSignal != 0 || fPid <= 0)
    return fStatus;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(fPid, &status, WNOHANG);
    if (done == fPid) {
      if (WIFEXITED(status))
        fStatus = WEXITSTATUS(status);
      else if (WIFSIGNALED(status))
        fSignal = WTERMSIG(status);
      // Empty after death by a signal; fSignal then tells this case from a timeout.
      return fStatus;
    }
    if (done < 0 || Clock::now() >= deadline)
      return std::nullopt;
    // Keep the pipe drained so that a talkative program never blocks on it.
    if (!read_some(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Process::terminate(Seconds timeout) {
  if (fPid <= 0 || fStatus || fSignal != 0)
    return;
  kill(fPid, SIGTERM);
  // No status can also mean that SIGTERM itself ended the program, in which case fSignal is set
  // and no SIGKILL is due.
  if (!wait_exit(timeout) && fSignal == 0) {
    kill(fPid, SIGKILL);
    wait_exit(timeout);
  }
}

std::string Process::error_output() const {
  std::ifstream in(fErrorPath);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<int> run(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env, Seconds timeout) {
  // After a timeout, the destructor of this local kills and reaps the program.
  Process process(argv, env);
  if (!process.started())
    return std::nullopt;
  return process.wait_exit(timeout);
}
