// The headless display: the screen lives in memory and the platform's clock gives the
// retrace. Retrace k comes at open + k periods, each time computed from k in nanoseconds, so
// that no rounding of a period adds up. In the stepped mode the clock thread rests and each
// retrace comes from step(), which moves the platform's clock to its time.
#include "server/server.h"
#include "server/server_clock.h"
#include "server/server_display.h"
#include "server/server_threads.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace standin {

namespace {

class HeadlessDisplay : public Display {
 public:
  HeadlessDisplay(Server& server, double rate_hz, bool stepped)
      : fServer(server), fRate(std::max(1.0, rate_hz)), fStepped(stepped) {}

  const char* name() const override { return "headless"; }

  void start() override {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (fStepped)
        clock_set_stepped(true);
      restart_locked();
    }
    // The clock thread runs until the process ends; it only touches the server.
    start_thread([this] { run(); }).detach();
  }

  void rate_changed(double rate_hz) override {
    std::lock_guard<std::mutex> lock(fMutex);
    fRate = std::max(1.0, rate_hz);
    restart_locked();
  }

  bool steps() const override { return true; }

  void set_stepped(bool stepped) override {
    std::lock_guard<std::mutex> lock(fMutex);
    if (stepped == fStepped)
      return;
    fStepped = stepped;
    clock_set_stepped(stepped);
    restart_locked();
  }

  bool step(uint32 n) override {
    for (uint32 i = 0; i < n; ++i) {
      {
        std::lock_guard<std::mutex> lock(fMutex);
        if (!fStepped)
          return false;
        clock_step_to(time_of_locked(++fCount));
      }
      // Those waiting for the retrace wake to its time; those asleep on the clock, only once
      // it is counted.
      fServer.retrace().signal();
      clock_wake_sleepers();
    }
    return true;
  }

 private:
  // The schedule starts over at the clock's present time; the clock thread looks again.
  void restart_locked() {
    fOpen = clock_now_ns();
    fCount = 0;
    ++fSchedule;
    fCv.notify_all();
  }

  int64_t time_of_locked(uint64_t k) const {
    return fOpen + std::llround(static_cast<double>(k) * 1e9 / fRate);
  }

  void run() {
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;) {
      if (fStepped) {
        fCv.wait(lock);
        continue;
      }
      const uint64_t schedule = fSchedule;
      const int64_t due = time_of_locked(fCount + 1);
      if (fCv.wait_until(lock, clock_host_time(due), [&] { return fSchedule != schedule; }))
        continue;
      // Fell behind (a loaded machine): on to the latest retrace due, without a burst.
      const double passed = static_cast<double>(clock_now_ns() - fOpen) * fRate / 1e9;
      fCount = std::max(fCount + 1, static_cast<uint64_t>(std::max(0.0, passed)));
      lock.unlock();
      fServer.retrace().signal();
      lock.lock();
    }
  }

  Server& fServer;
  std::mutex fMutex;
  std::condition_variable fCv;
  // Guarded by fMutex.
  double fRate;
  bool fStepped;
  int64_t fOpen = 0;    // the platform clock's time of retrace 0, ns
  uint64_t fCount = 0;  // the latest retrace given
  uint64_t fSchedule = 0;
};

}  // namespace

const DisplayEntry kHeadlessDisplay = {
    "headless", false, [](std::string&) { return true; },
    [](Server& server, Settings& settings, std::string&) -> std::unique_ptr<Display> {
      return std::make_unique<HeadlessDisplay>(server, settings.screen.rate_hz,
                                               settings.screen.stepped);
    }};

}  // namespace standin
