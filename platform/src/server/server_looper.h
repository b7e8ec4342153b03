// The state a looper shares with the threads of the stand-in: its recursive lock (with its
// owner, so that Quit can tell whether the caller holds it) and whether its loop runs.
#pragma once

#include <OS.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace standin {

struct LooperCore {
  void lock() {
    mutex.lock();
    if (depth++ == 0)
      owner.store(std::this_thread::get_id());
  }
  void unlock() {
    if (--depth == 0)
      owner.store(std::thread::id());
    mutex.unlock();
  }
  bool locked_by_caller() const { return owner.load() == std::this_thread::get_id(); }
  // Releases every level the caller holds; returns how many.
  int unlock_all() {
    int levels = 0;
    while (locked_by_caller()) {
      unlock();
      ++levels;
    }
    return levels;
  }

  std::recursive_mutex mutex;
  std::atomic<std::thread::id> owner{};
  int depth = 0;  // touched only by the owner

  // The loop: started by the first Show (windows), ended by Quit.
  std::atomic<bool> running{false};
  std::atomic<thread_id> thread{-1};
  std::atomic<std::thread::id> loop_thread{};
  std::atomic<bool> quitting{false};  // Quit has begun: the deletion that follows is its own

  // Set when the loop's thread has finished; a Quit from another thread waits for it.
  std::mutex ended_mutex;
  std::condition_variable ended_cv;
  bool ended = false;
};

}  // namespace standin
