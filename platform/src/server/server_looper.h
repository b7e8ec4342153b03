// The state a looper shares with the threads of the stand-in: its recursive lock (with its
// owner, so that Quit can tell whether the caller holds it; a mutex and a condition, so that
// it can be waited for with a timeout) and whether its loop runs.
#pragma once

#include <OS.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace standin {

struct LooperCore {
  void lock() {
    std::unique_lock<std::mutex> guard(state);
    free.wait(guard, [&] { return takeable(); });
    take();
  }
  // False when the lock was not had within the timeout.
  bool try_lock_for(std::chrono::microseconds timeout) {
    std::unique_lock<std::mutex> guard(state);
    if (!free.wait_for(guard, timeout, [&] { return takeable(); }))
      return false;
    take();
    return true;
  }
  void unlock() {
    std::lock_guard<std::mutex> guard(state);
    if (--depth > 0)
      return;
    owner.store(std::thread::id());
    free.notify_one();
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

  // The lock: its owner and how many times the owner holds it, guarded by `state`.
  std::mutex state;
  std::condition_variable free;
  std::atomic<std::thread::id> owner{};
  int depth = 0;

  // The loop: started by the first Show (windows), ended by Quit.
  std::atomic<bool> running{false};
  std::atomic<thread_id> thread{-1};
  std::atomic<std::thread::id> loop_thread{};
  std::atomic<bool> quitting{false};  // Quit has begun: the deletion that follows is its own

  // Set when the loop's thread has finished; a Quit from another thread waits for it.
  std::mutex ended_mutex;
  std::condition_variable ended_cv;
  bool ended = false;

 private:
  bool takeable() const { return depth == 0 || owner.load() == std::this_thread::get_id(); }
  void take() {
    if (depth++ == 0)
      owner.store(std::this_thread::get_id());
  }
};

}  // namespace standin
