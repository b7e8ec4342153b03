// The headless display: the screen lives in memory; a steady clock gives the retrace.
#include "display.h"
#include "server.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace standin {

namespace {

class HeadlessDisplay : public Display {
 public:
  HeadlessDisplay(Server& server, int32 rate_hz) : fServer(server), fRate(rate_hz) {}

  const char* name() const override { return "headless"; }

  void start() override {
    // The clock thread runs until the process ends; it only touches the server.
    std::thread([this] { run(); }).detach();
  }

  void rate_changed(int32 rate_hz) override { fRate.store(rate_hz); }

 private:
  void run() {
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    for (;;) {
      const auto period = std::chrono::nanoseconds(1000000000LL / std::max<int32>(1, fRate.load()));
      next += period;
      const auto now = clock::now();
      if (next < now - period) next = now;  // fell behind (a loaded machine): skip, do not burst
      std::this_thread::sleep_until(next);
      fServer.retrace();
    }
  }

  Server& fServer;
  std::atomic<int32> fRate;
};

}  // namespace

const DisplayEntry kHeadlessDisplay = {
    "headless", false, [](std::string&) { return true; },
    [](Server& server, Settings& settings, std::string&) -> std::unique_ptr<Display> {
      return std::make_unique<HeadlessDisplay>(server, settings.screen.rate_hz);
    }};

}  // namespace standin
