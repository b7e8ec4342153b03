// A recursive lock: the thread that holds it may lock it again.
#pragma once

#include <SupportDefs.h>

#include <mutex>

class BLocker {
 public:
  BLocker();
  explicit BLocker(const char* name);
  virtual ~BLocker();
  BLocker(const BLocker&) = delete;
  BLocker& operator=(const BLocker&) = delete;

  bool Lock();
  void Unlock();

 private:
  std::recursive_mutex fMutex;
};
