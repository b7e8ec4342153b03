// A looper: an object with a recursive lock and a message loop on its own thread.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include <memory>

namespace standin {
struct LooperCore;
}

class BLooper {
 public:
  // Never delete a looper whose loop runs: end it with Quit().
  virtual ~BLooper();
  BLooper(const BLooper&) = delete;
  BLooper& operator=(const BLooper&) = delete;

  bool Lock();
  // B_OK once locked; B_TIMED_OUT when the timeout passes first (B_WOULD_BLOCK at once for 0).
  // A negative timeout or B_INFINITE_TIMEOUT waits for good.
  status_t LockWithTimeout(bigtime_t timeout);
  void Unlock();
  // Whether the calling thread holds the lock.
  bool IsLocked() const;

  // Ends the looper; call it with the looper locked. Where the loop never ran, or on the
  // looper's own thread, the object is deleted at once; from another thread Quit waits
  // until the looper's thread has deleted the object and ended.
  virtual void Quit();

  // The looper's thread, or a negative value while its loop does not run.
  thread_id Thread() const;

 protected:
  BLooper();
  standin::LooperCore& LooperState() const { return *fLooper; }
  const std::shared_ptr<standin::LooperCore>& SharedLooperState() const { return fLooper; }

 private:
  std::shared_ptr<standin::LooperCore> fLooper;
};
