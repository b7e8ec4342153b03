// The signal mask the stand-in's threads start with.
#include "server/server_threads.h"

#include <pthread.h>

namespace standin {

namespace {

constexpr int kSynchronous[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

}  // namespace

AsyncSignalsBlocked::AsyncSignalsBlocked() {
  sigset_t asynchronous;
  sigfillset(&asynchronous);
  for (const int signal : kSynchronous)
    sigdelset(&asynchronous, signal);
  pthread_sigmask(SIG_BLOCK, &asynchronous, &fPrevious);
}

AsyncSignalsBlocked::~AsyncSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &fPrevious, nullptr);
}

}  // namespace standin
