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
