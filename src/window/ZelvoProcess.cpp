/*
 * Starts threads under a temporarily widened signal mask, and records the ending thread in an
 * atomic before exit runs.
 */
#include "window/ZelvoProcess.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>

thread_id SpawnQuietThread(thread_func func, const char* name, int32 priority, void* data) {
  sigset_t asynchronous;
  sigfillset(&asynchronous);
  static const int kRaised[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};
  for (const int raised : kRaised)
    sigdelset(&asynchronous, raised);
  sigset_t previous;
  // Adds to the caller's mask, so a signal the caller had already blocked stays blocked in the new
  // thread too.
  pthread_sigmask(SIG_BLOCK, &asynchronous, &previous);
  const thread_id thread = spawn_thread(func, name, priority, data);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

std::atomic<thread_id> gEndingThread(0);

std::atomic<bool> gInherited(false);

void MarkProcessEnding() {
  thread_id none = 0;
  // Swaps only while the value is 0, so a later call from any thread keeps the first id.
  gEndingThread.compare_exchange_strong(none, find_thread(nullptr));
}

void EndProcess() {
  MarkProcessEnding();
  exit(0);
}
