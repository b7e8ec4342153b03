// The clock. Running, it is the host's steady clock plus an offset (which keeps it
// continuous after a stepped stretch); stepped, it is a time that only clock_step_to moves.
// The stand-in's own waits (semaphore timeouts, deadlines) are measured in host time.
#include "server/server_clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace standin {

namespace {

constexpr int64_t kRunning = -1;

// Constant-initialised, read without a lock.
std::atomic<int64_t> gSteppedNs{kRunning};  // the stepped clock's time; kRunning: not stepped
std::atomic<int64_t> gOffsetNs{0};          // the running clock: host time + this

// Threads in clock_sleep_until on the stepped clock, by the time each waits for.
struct Sleepers {
  std::mutex mutex;
  std::condition_variable cv;
  std::multiset<int64_t> until;
  int64_t released = 0;  // the stepped time that sleepers have been woken for
};

// Never destroyed: sleepers may still wait while the process exits.
Sleepers& sleepers() {
  static Sleepers* s = new Sleepers;
  return *s;
}

}  // namespace

int64_t host_clock_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t clock_now_ns() {
  const int64_t stepped = gSteppedNs.load();
  return stepped != kRunning ? stepped : host_clock_ns() + gOffsetNs.load();
}

std::chrono::steady_clock::time_point clock_host_time(int64_t ns) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns - gOffsetNs.load()));
}

void clock_sleep_until(int64_t ns) {
  Sleepers& s = sleepers();
  std::unique_lock<std::mutex> lock(s.mutex);
  const auto waiting = s.until.insert(ns);
  s.cv.notify_all();
  for (;;) {
    const int64_t stepped = gSteppedNs.load();
    if (stepped == kRunning) {
      // The running clock: a host sleep, woken early should the clock be stopped meanwhile.
      if (host_clock_ns() + gOffsetNs.load() >= ns)
        break;
      s.cv.wait_until(lock, clock_host_time(ns));
    } else {
      if (s.released >= ns)
        break;
      s.cv.wait(lock);
    }
  }
  s.until.erase(waiting);
}

void clock_set_stepped(bool stepped) {
  Sleepers& s = sleepers();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int64_t now = clock_now_ns();
  if (stepped) {
    gSteppedNs.store(now);
    s.released = now;
  } else if (gSteppedNs.load() != kRunning) {
    gOffsetNs.store(now - host_clock_ns());
    gSteppedNs.store(kRunning);
  }
  s.cv.notify_all();
}

void clock_step_to(int64_t ns) {
  Sleepers& s = sleepers();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int64_t stepped = gSteppedNs.load();
  if (stepped == kRunning || ns <= stepped)
    return;
  gSteppedNs.store(ns);
}

void clock_wake_sleepers() {
  Sleepers& s = sleepers();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int64_t stepped = gSteppedNs.load();
  if (stepped == kRunning)
    return;
  s.released = stepped;
  s.cv.notify_all();
}

bool clock_wait_for_sleeper(std::chrono::milliseconds timeout) {
  Sleepers& s = sleepers();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.cv.wait_for(lock, timeout, [&] {
    return gSteppedNs.load() != kRunning && !s.until.empty() && *s.until.rbegin() > s.released;
  });
}

}  // namespace standin
