// What the system does to its process: the threads it starts, and how it ends the process.
#pragma once

#include <OS.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>

// spawn_thread for the system's own threads, with every asynchronous signal (SIGINT,
// SIGTERM, SIGUSR1, SIGPIPE, SIGCHLD ...) blocked from the thread's first instruction: the
// creating thread blocks them around the spawn, and the new thread starts with its mask. So
// a program's handlers, which may call zelvo_close and zelvo_update, run only on the
// program's own threads and never park a thread the teardown needs. The signals an
// instruction raises (a fault, a trap, abort) stay open, so that a crash still shows.
inline thread_id SpawnQuietThread(thread_func func, const char* name, int32 priority, void* data) {
  sigset_t asynchronous;
  sigfillset(&asynchronous);
  for (const int raised : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
    sigdelset(&asynchronous, raised);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &asynchronous, &previous);
  const thread_id thread = spawn_thread(func, name, priority, data);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

// Set once the process is ending: before the system's own exit(0), and by the exit handler
// the first opening registers. A zelvo_close that exit's handlers run (atexit, static
// destructors) then returns at once instead of waiting for an end that is under way.
inline std::atomic<bool> gProcessEnding(false);

// Ends the process with status 0, marked as ending first.
[[noreturn]] inline void EndProcess() {
  gProcessEnding.store(true);
  exit(0);
}
