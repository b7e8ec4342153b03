// Threads of the stand-in: every one starts with the asynchronous signals blocked, so that
// a program's signal handlers run only on the program's own threads, as the platform's
// threads keep them away from its servers. The mask is set around the creation, so it holds
// from the thread's first instruction; threads it starts in turn (SDL's, the graphics
// driver's) inherit it. Blocking SIGPIPE also makes a write to a lost connection fail with
// an error instead of ending the process.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace standin {

// While it lives, the calling thread blocks every signal but the synchronous ones (a fault,
// a trap, an abort), which belong to the thread that causes them.
class AsyncSignalsBlocked {
 public:
  AsyncSignalsBlocked();
  ~AsyncSignalsBlocked();
  AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
  AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

 private:
  sigset_t fPrevious;
};

template <typename Function>
std::thread start_thread(Function&& function) {
  AsyncSignalsBlocked blocked;
  return std::thread(std::forward<Function>(function));
}

}  // namespace standin
