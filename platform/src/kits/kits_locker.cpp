// The locker: a plain mutex.
#include <Locker.h>

BLocker::BLocker() = default;
BLocker::BLocker(const char*) {}
BLocker::~BLocker() = default;

bool BLocker::Lock() {
  fMutex.lock();
  return true;
}

void BLocker::Unlock() {
  fMutex.unlock();
}
