// What a test reads of its own process, and the limit it may put on it. Either fails the
// process (status 1, with a line on stderr) when /proc cannot tell or the limit cannot be set.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace process_state {

[[noreturn]] inline void fail(const char* what) {
  fprintf(stderr, "process state: %s\n", what);
  fflush(stderr);
  _exit(1);
}

// The threads the process has now.
inline int thread_count() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr)
    fail("/proc/self/task cannot be read");
  int count = 0;
  while (const dirent* entry = readdir(tasks))
    count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

// Whether a limit on the address space is applied: the soft limit lowered by a byte reads back
// so, and is then put back (an emulator of user space may accept the call and apply nothing).
inline bool address_space_limit_applies() {
  rlimit old;
  if (getrlimit(RLIMIT_AS, &old) != 0 || old.rlim_cur == 0)
    return false;
  rlimit probe = old, seen;
  probe.rlim_cur = old.rlim_cur - 1;
  const bool applied = setrlimit(RLIMIT_AS, &probe) == 0 && getrlimit(RLIMIT_AS, &seen) == 0 &&
                       seen.rlim_cur == probe.rlim_cur;
  setrlimit(RLIMIT_AS, &old);
  return applied;
}

// Why this build cannot limit its address space, or null when it can: the sanitizers reserve
// address space of their own and cannot run under a limit on it, and an emulator may not apply
// one.
inline const char* address_space_limit_unavailable() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return "a sanitizer's own reservations do not fit under a limit on the address space";
#else
  return address_space_limit_applies() ? nullptr
                                       : "a limit on the address space is not applied here";
#endif
}

// Lets the process map at most `room` bytes more than it has mapped now.
inline void leave_address_space(size_t room) {
  long pages = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1)
    fail("/proc/self/statm cannot be read");
  fclose(statm);
  const rlim_t total = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(room);
  const rlimit limit = {total, total};
  if (setrlimit(RLIMIT_AS, &limit) != 0)
    fail("the address space cannot be limited");
}

}  // namespace process_state
