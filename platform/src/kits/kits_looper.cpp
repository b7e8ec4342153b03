// The looper: its recursive lock, and Quit, which deletes it.
#include "server/server_looper.h"
#include "server/server_rules.h"

#include <Looper.h>

BLooper::BLooper() : fLooper(std::make_shared<standin::LooperCore>()) {}

// A window's deletion is checked by BWindow, which knows whether its loop runs; the
// application's loop never runs here.
BLooper::~BLooper() = default;

bool BLooper::Lock() {
  fLooper->lock();
  return true;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout) {
  // A wait longer than a year is a wait for good (and beyond what the clock can add).
  constexpr bigtime_t kForGood = bigtime_t{365} * 24 * 3600 * 1000000;
  if (timeout < 0 || timeout >= kForGood) {
    fLooper->lock();
    return B_OK;
  }
  if (fLooper->try_lock_for(std::chrono::microseconds(timeout)))
    return B_OK;
  return timeout == 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
}

void BLooper::Unlock() {
  if (fLooper->locked_by_caller())
    fLooper->unlock();
}

bool BLooper::IsLocked() const {
  return fLooper->locked_by_caller();
}

void BLooper::Quit() {
  if (!IsLocked()) {
    standin::report_rule(standin::Rule::quit_without_lock, "BLooper::Quit");
    Lock();
  }
  fLooper->quitting.store(true);
  const std::shared_ptr<standin::LooperCore> looper = fLooper;
  delete this;
  looper->unlock_all();
}

thread_id BLooper::Thread() const {
  return fLooper->thread.load();
}
